// What the command-line front end meets within one session, tick by tick against the simulated
// node: Ctrl-C while a CPU erases (the front end's watch asks the cycle to stop, as here) ends
// the wait within a second and the record says the erase was not confirmed; connects one after
// another through the gateway, as a station's script runs them, each as quick as a fresh one.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_exit.h"
#include "cli_link.h"
#include "cli_options.h"
#include "cli_report.h"
#include "cli_run_collect.h"
#include "records/rec_user_data.h"
#include "shell/shell_command_layer.h"
#include "support/flash_bench.h"
#include "support/gateway_bench.h"

namespace {

constexpr uint16_t ERASE_RANGE = 0x0D02;
constexpr uint16_t ERASE_POLL = 0x0D06;
constexpr int TICKS_PER_SECOND = 500;

class CliSession : public FlashBench {
protected:
    void TearDown() override {
        if (gateway_.socket) {
            ShellConnectChoice none{};
            ShellCmdConnect(none);
            SimGatewayClose(gateway_);
            node_.reset();
        }
        FlashBench::TearDown();
    }

    void GatewayTick() {
        GatewayBenchPoll(gateway_, node_.get());
        Tick();
        GatewayBenchPoll(gateway_, node_.get());
    }

    // The connect as tessaron-cli --udp 127.0.0.1 --node 17 makes it; the ticks until it ends.
    int ConnectTicks() {
        ShellConnectChoice choice{};
        choice.ring = RING_CONNECT_UDP;
        choice.ubNodeNo = 17;
        const uint8_t gateway[4] = {127, 0, 0, 1};
        std::copy(gateway, gateway + 4, choice.ubGatewayIp);
        ShellCmdConnect(choice);
        int ticks = 0;
        GatewayTick();
        while (Busy() && ticks < 1'000'000) {
            GatewayTick();
            ++ticks;
        }
        TestDrainLineQueue();
        return ticks;
    }

    SimGateway gateway_;
};

TEST_F(CliSession, CtrlCDuringAnEraseWaitEndsItWithinASecond) {
    StartThreeCpus();
    ASSERT_FALSE(HasFatalFailure());
    SimFaults faults;
    faults.cpu[0].udEraseExtraMs = 120'000;  // a CPU that erases for two minutes
    SimNodeSetFaults(*node_, faults);
    OpenImages(FlashBenchThreeImages());
    CliOptions options;
    options.command = "flash";
    options.port = "sim";
    options.node = "17";
    options.reports = {(dir_ / "runs.jsonl").string()};
    CliRecordBegin(options);
    McycleRunResultClear();
    UiHeadlessSetConfirmAnswer(1);
    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    ASSERT_TRUE(RunUntilState(ERASE_RANGE)) << TestLogText();
    for (int i = 0; i < 10 * TICKS_PER_SECOND; ++i) {
        Tick();
    }
    ASSERT_TRUE(McycleState() == ERASE_RANGE || McycleState() == ERASE_POLL) << std::hex << McycleState();

    McycleRequestStop();  // what the front end's watch does on the first Ctrl-C
    int ticks = 0;
    while (Busy() && ticks < 10 * TICKS_PER_SECOND) {
        Tick();
        ++ticks;
    }
    EXPECT_LE(ticks, TICKS_PER_SECOND);
    TestDrainLineQueue();
    EXPECT_TRUE(LogHas("FW FLASH: CPU 0: erase not confirmed: stopped by the operator")) << TestLogText();
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "erase not confirmed");
    const CliOutcome outcome = CliRunOutcome(false);
    EXPECT_EQ(CliExitClass(outcome.cause), CLI_EXIT_INTERRUPTED);
    CliRecordTakeRun();
    EXPECT_EQ(CliRecordFinish(outcome), CLI_EXIT_INTERRUPTED);
    std::ifstream in(dir_ / "runs.jsonl");
    std::string line;
    std::getline(in, line);
    const nlohmann::json record = nlohmann::json::parse(line);
    EXPECT_EQ(record["cpus"][0]["application_after"], "erase not confirmed") << record["cpus"][0];
    EXPECT_EQ(record["cpus"][1]["application_after"], "P0281-03") << "never reached";
}

// The first connect meets late answers (a loaded gateway); the two after it take the ticks of a
// connect in a program started afresh.
TEST_F(CliSession, ConnectsOneAfterAnotherTakeTheTicksOfAFreshOne) {
    ASSERT_TRUE(GatewayBenchStart(gateway_, node_, SimBenchThreeCpuConfig())) << gateway_.error;
    SimFaults late;
    late.udSeed = 3;
    late.ubLatePercent = 20;
    late.udLateMs = 400;
    SimNodeSetFaults(*node_, late);
    ConnectTicks();
    ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    SimNodeSetFaults(*node_, SimFaults{});
    std::vector<int> again;
    for (int i = 0; i < 2; ++i) {
        again.push_back(ConnectTicks());
        ASSERT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_EQ(CliTransferLine(), "Transfer: block mode, gateway");
    }

    ShellConnectChoice none{};
    ShellCmdConnect(none);
    SimNodePtr node = std::move(node_);  // the same node, as the connects left it
    SimGatewayClose(gateway_);
    ASSERT_TRUE(GatewayBenchStart(gateway_, node_, SimBenchThreeCpuConfig())) << gateway_.error;
    node_ = std::move(node);
    const int fresh = ConnectTicks();
    ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    EXPECT_EQ(again[0], fresh);
    EXPECT_EQ(again[1], fresh);
}

}  // namespace
