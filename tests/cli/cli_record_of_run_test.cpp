// The record of a flash run as the front end writes it, against the simulated node driven tick
// by tick: a CPU's application after a run that ended early, the time a failed CPU took, the
// run's reason and the reset asked for after it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_exit.h"
#include "cli_options.h"
#include "cli_run_collect.h"
#include "records/rec_user_data.h"
#include "support/flash_bench.h"

namespace {

using nlohmann::json;

struct RunCase {
    const char* name;
    void (*faults)(SimFaults&);
    uint32_t eraseTimeoutMs;  // 0: the default
    bool reset;               // --reset: a reset run after a good flash
    void (*beforeReset)(SimFaults&);
    int exitCode;
    const char* cpu0After;   // application_after of CPU 0
    const char* cpu0Result;  // the start of its result
    uint32_t cpu0MinSeconds;
    const char* reason;     // the start of the run's reason
    const char* resetText;  // the record's reset; nullptr: none
};

class CliRecordOfRun : public FlashBench, public ::testing::WithParamInterface<RunCase> {
protected:
    // A flash (and the reset after it) with the record begun and finished as the front end does.
    json FlashRecorded(const RunCase& c) {
        CliOptions options;
        options.command = "flash";
        options.port = "sim";
        options.node = "17";
        options.reports = {(dir_ / "runs.jsonl").string()};
        CliRecordBegin(options);
        McycleRunResultClear();
        EXPECT_TRUE(Run(CMD_FLASH_ALL));
        CliOutcome outcome = CliRunOutcome(false);
        CliRecordTakeRun();
        if (outcome.cause == CLI_CAUSE_NONE && c.reset) {
            SimFaults faults;
            c.beforeReset(faults);
            SimNodeSetFaults(*node_, faults);
            McycleRunResultClear();
            EXPECT_TRUE(Run(CMD_TARGET_RESET));
            outcome = CliRunOutcome(false);
            CliRecordTakeReset();
        }
        EXPECT_EQ(CliRecordFinish(outcome), c.exitCode) << TestLogText();
        std::ifstream in(dir_ / "runs.jsonl");
        std::string line;
        std::getline(in, line);
        return json::parse(line);
    }
};

TEST_P(CliRecordOfRun, TellsWhatTheNodeHolds) {
    const RunCase& c = GetParam();
    StartThreeCpus();
    if (c.eraseTimeoutMs != 0) {
        UserDataRecord settings = RecSettings();
        settings.udEraseTimeoutMs = c.eraseTimeoutMs;
        RecSettingsSet(settings);
    }
    SimFaults faults;
    c.faults(faults);
    SimNodeSetFaults(*node_, faults);
    OpenImages(FlashBenchThreeImages());
    const json record = FlashRecorded(c);
    EXPECT_EQ(record["exit_code"], c.exitCode);
    EXPECT_EQ(record["reason"].get<std::string>().rfind(c.reason, 0), 0u) << record["reason"];
    if (c.resetText == nullptr) {
        EXPECT_TRUE(record["reset"].is_null());
    } else {
        EXPECT_EQ(record["reset"].get<std::string>().rfind(c.resetText, 0), 0u) << record["reset"];
    }
    EXPECT_EQ(record["connect_seconds"], 0.0) << "a number once the connect ran";
    ASSERT_EQ(record["cpus"].size(), 3u);
    const json& cpu0 = record["cpus"][0];
    EXPECT_EQ(cpu0["application_before"], "P0281-03");
    EXPECT_EQ(cpu0["application_after"], c.cpu0After) << cpu0;
    EXPECT_EQ(cpu0["result"].get<std::string>().rfind(c.cpu0Result, 0), 0u) << cpu0;
    EXPECT_GE(cpu0["seconds"].get<double>(), c.cpu0MinSeconds) << cpu0;
    // Two decimals, not whole seconds: a CPU that took a fraction of a second does not show 0.
    const double seconds = cpu0["seconds"].get<double>();
    EXPECT_GT(seconds, 0.0) << cpu0;
    EXPECT_NEAR(seconds * 100.0, std::round(seconds * 100.0), 1e-6) << cpu0;
    EXPECT_TRUE(record["seconds"].is_number()) << "the run's own, on the wall clock";
    if (c.exitCode != CLI_EXIT_OK && c.resetText == nullptr) {
        // The run ended at CPU 0: the others hold what they held.
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(record["cpus"][i]["result"], "not-reached");
            EXPECT_EQ(record["cpus"][i]["application_after"], "P0281-03");
        }
        EXPECT_NE(record["reason"].get<std::string>().find(cpu0["result"].get<std::string>().substr(8)),
                  std::string::npos)
            << "the run's reason names the CPU's";
    }
}

void NoFaults(SimFaults&) {}
void ProgrammingRefusedAfterTwoBlocks(SimFaults& f) {
    f.cpu[0].udEraseExtraMs = 1500;  // a CPU time that shows in whole seconds
    f.cpu[0].udProgFailAt = 3;
    f.cpu[0].udProgFailTimes = 1000;
}
void EraseNeverEnds(SimFaults& f) {
    f.cpu[0].udEraseExtraMs = 60'000;
}
void Cpu18Silent(SimFaults& f) {
    f.cpu[1].udMuteAfter = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliRecordOfRun,
    ::testing::Values(
        RunCase{"Programmed", NoFaults, 0, false, NoFaults, 0, "P0281-04", "programmed", 0, "", nullptr},
        RunCase{"ProgrammedAndReset", NoFaults, 0, true, NoFaults, 0, "P0281-04", "programmed", 0, "", "ok"},
        RunCase{"ResetFailed", NoFaults, 0, true, Cpu18Silent, 3, "P0281-04", "programmed", 0,
                "reset failed: CPU 18 (ZQ1_N060): no answer to the reset request: line or node dead?",
                "failed: CPU 18 (ZQ1_N060): no answer to the reset request"},
        RunCase{"PartlyWritten", ProgrammingRefusedAfterTwoBlocks, 0, false, NoFaults, 1, "partly written",
                "failed: ", 1, "CPU 0 (ZQ1-M300) failed: ", nullptr},
        RunCase{"EraseNotConfirmed", EraseNeverEnds, 1000, false, NoFaults, 3, "erase not confirmed",
                "failed: no answer to the erase request (6 tries of 1 s)", 1,
                "CPU 0 (ZQ1-M300): no answer to the erase request (6 tries of 1 s): line or node dead?",
                nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A blank node names no device at the connect; after its flash the firmware it runs and its CPUs
// do, and the record says so.
TEST_F(CliRecordOfRun, ABlankNodesDeviceIsNamedAfterItsFlash) {
    StartNode(SimBenchThreeCpuConfig());
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    OpenImages(FlashBenchThreeImages());
    const RunCase c{"Blank", NoFaults, 0, false, NoFaults, 0, "P0281-04", "programmed", 0, "", nullptr};
    const json record = FlashRecorded(c);
    ASSERT_EQ(record["cpus"].size(), 3u);
    for (const json& cpu : record["cpus"]) {
        EXPECT_TRUE(cpu["application_before"].is_null()) << cpu;
        EXPECT_EQ(cpu["device"], "KVU7-M-OPAL-XS") << cpu;
    }
}

}  // namespace
