// A line that dies, or carries only damaged answers, in each phase of a whole-node flash with
// reset, on the serial line and through the gateway, driven tick by tick: the window and the
// progress line say so from 2 s of silence on with the right seconds, the log once and every 30 s,
// and the run ends within the time-outs of its phase with the request that went unanswered as its
// cause, the same on the bar, in the log and in the reason, and with exit class 3.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <string>

#include "cli_exit.h"
#include "cli_link.h"
#include "cycle/mcycle_line_watch.h"
#include "support/flash_bench.h"
#include "support/gateway_bench.h"

namespace {

constexpr uint16_t CONNECT_APP_VERSION_SERIAL = 0x0214;  // CPU 0's connect reads its version
constexpr uint16_t CONNECT_APP_VERSION_GATEWAY = 0x0F14;
constexpr uint16_t ERASE_SIZE = 0x0D01;
constexpr uint16_t FLASH_PROG = 0x070B;
constexpr uint16_t CRC_PREPARE = 0x0501;
constexpr uint16_t RESET_CPU = 0x0C01;
constexpr uint32_t ERASE_TIMEOUT_MS = 10'000;
constexpr uint32_t CHECKSUM_TIMEOUT_MS = 12'000;  // the flash run's wait for the target's CRC-32

enum DeadLinePhase { PHASE_CONNECT, PHASE_FLASH, PHASE_RESET };

struct DeadLineCase {
    const char* name;
    bool gateway;
    DeadLinePhase phase;  // the run the cut falls in
    uint16_t cutAt;       // the line dies after the answer to this step's request
    bool damaged;         // from then on every answer comes damaged, instead of none
    const char* cause;    // the reason's start (a connect or reset adds its own words before)
    // The longest the phase may take from the cut to its end, by the settings' waits and tries.
    std::function<uint32_t(const UserDataRecord&)> boundMs;
};

uint32_t Tries(const UserDataRecord& s) {
    return s.udRetries + 1;
}

class DeadLine : public FlashBench, public ::testing::WithParamInterface<DeadLineCase> {
protected:
    void TearDown() override {
        if (gateway_.socket) {
            SimGatewayClose(gateway_);
            node_.reset();
        }
        FlashBench::TearDown();
    }

    void StartCase(bool gateway) {
        if (gateway) {
            ASSERT_TRUE(GatewayBenchStart(gateway_, node_, SimBenchThreeCpuConfig())) << gateway_.error;
        } else {
            StartNode(SimBenchThreeCpuConfig());
        }
        for (int cpu = 0; cpu < 3; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, 281, 3));
        }
        UserDataRecord settings = RecSettings();
        settings.udEraseTimeoutMs = ERASE_TIMEOUT_MS;
        RecSettingsSet(settings);
    }

    // One tick of each timer, as the program's timers give them; the gateway served around it.
    void StepTick() {
        GatewayBenchPoll(gateway_, node_.get());
        McycleTick();
        UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
        GatewayBenchPoll(gateway_, node_.get());
    }

    // The cut: after the next answer the line is dead, or every answer from now on is damaged.
    void Cut(const DeadLineCase& c) {
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        SimFaults faults;
        if (c.damaged) {
            faults.uwCorruptPermille = 1000;
        } else {
            faults.udLineMuteAfter = dump.udTelegramsOut + 1;
        }
        SimNodeSetFaults(*node_, faults);
        cutAt_ = CqTimerGetCurrentTime();
    }

    // Runs the cycle until it rests, cutting the line at the case's step of the run that is
    // cutRun; notes every notice of the status line with its time, and the compact one of the
    // progress line.
    bool RunNoting(const DeadLineCase& c, bool cutRun) {
        StepTick();
        for (int i = 0; i < 1'000'000; ++i) {
            if (cutRun && cutAt_ == 0 && McycleState() == c.cutAt) {
                Cut(c);
            }
            const std::string notice = McycleLineNotice();
            if (!notice.empty() &&
                UiGetCtrlString(ShellPanelMain(), STATUS_LINE).find(notice) != std::string::npos &&
                notices_.count(notice) == 0) {
                notices_[notice] = CqTimerGetCurrentTime();
                compact_.push_back(McycleLineNotice(true));
            }
            if (!Busy()) {
                TestDrainLineQueue();
                UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
                return true;
            }
            StepTick();
        }
        return false;
    }

    bool Press(int command, const DeadLineCase& c, bool cutRun) {
        UiHeadlessSetConfirmAnswer(1);
        McycleRunResultClear();
        UiFireCtrlEvent(ShellPanelMain(), command, EVENT_COMMIT);
        return RunNoting(c, cutRun);
    }

    // The whole-node flash with reset, as "tessaron-cli --node 17 flash FILE --reset" runs it, up
    // to the run the case cuts; its outcome as the command line takes it.
    CliOutcome FlashWithReset(const DeadLineCase& c) {
        OpenImages(FlashBenchThreeImages());
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, c.gateway ? RING_CONNECT_UDP : 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        EXPECT_TRUE(RunNoting(c, c.phase == PHASE_CONNECT));
        if (c.phase == PHASE_CONNECT) {
            CliOptions options;
            options.port = "sim";
            return McycleIsConnected() ? CliOutcome{} : CliConnectFailure(options);
        }
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_TRUE(Press(CMD_FLASH_ALL, c, c.phase == PHASE_FLASH));
        const CliOutcome flash = CliRunOutcome(false);
        if (c.phase == PHASE_FLASH) {
            return flash;
        }
        EXPECT_EQ(flash.cause, CLI_CAUSE_NONE) << TestLogText();
        EXPECT_TRUE(Press(CMD_TARGET_RESET, c, true));
        return CliRunOutcome(false);
    }

    SimGateway gateway_;
    uint32_t cutAt_ = 0;
    std::map<std::string, uint32_t> notices_;  // each notice shown, and when it came up
    std::vector<std::string> compact_;         // the progress line's at the same times
};

TEST_P(DeadLine, SaidWithin2sWithItsSecondsAndEndsOnItsCauseWithinItsTimeOuts) {
    const DeadLineCase& c = GetParam();
    StartCase(c.gateway);
    ASSERT_FALSE(HasFatalFailure());
    const CliOutcome outcome = FlashWithReset(c);
    ASSERT_NE(cutAt_, 0u) << "the run never reached the cut";
    const uint32_t heard = CqLastAnswerAt();  // the node's last valid answer: the cut
    const uint32_t endedMs = CqTimerGetCurrentTime() - heard;
    // The last valid answer is the one the cut let through, or (damaged answers) the one before it.
    EXPECT_LT(c.damaged ? cutAt_ - heard : heard - cutAt_, 100u) << heard << " " << cutAt_;

    // The notice: up 2 s after the last valid answer, never before, and every second it shows is
    // counted from that answer, on the window and (compact, within 79 columns) the progress line.
    // While the CPU erases, the erase's own words; after it, as in every other phase.
    const std::regex said(c.cutAt == ERASE_SIZE
                              ? "(?:CPU 0: no answer for ([0-9]+) s: erasing, or the line is dead "
                                "\\(its erase may take up to 10 s, try [1-6] of 6\\)|"
                                "no answer from node 17 since ([0-9]+) s)"
                              : "no answer from node 17 since ([0-9]+) s()");
    if (endedMs < MC_LINE_SILENT_SHOWN_MS) {
        EXPECT_TRUE(notices_.empty()) << notices_.begin()->first;
    } else {
        ASSERT_FALSE(notices_.empty()) << TestLogText();
        uint32_t first = UINT32_MAX;
        for (const auto& [notice, at] : notices_) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(notice, m, said)) << notice;
            EXPECT_EQ(std::stoul(m[1].matched ? m[1].str() : m[2].str()), (at - heard) / 1000) << notice;
            first = std::min(first, at);
        }
        EXPECT_GE(first - heard, MC_LINE_SILENT_SHOWN_MS);
        EXPECT_LT(first - heard, MC_LINE_SILENT_SHOWN_MS + 20);
        for (const std::string& line : compact_) {
            EXPECT_LE(line.size(), 79u) << line;
            EXPECT_TRUE(line.rfind("no answer from node 17 since", 0) == 0 ||
                        (c.cutAt == ERASE_SIZE && line.rfind("CPU 0: no answer ", 0) == 0))
                << line;
        }
        // The log: once as it starts, then every 30 s.
        const std::regex logged(".*: (no answer from node 17 since|CPU 0: no answer for) [0-9]+ s.*");
        int lines = 0;
        for (const std::string& line : TestLogLines()) {
            lines += std::regex_match(line, logged) ? 1 : 0;
        }
        EXPECT_EQ(lines, 1 + static_cast<int>((endedMs - MC_LINE_SILENT_SHOWN_MS) / MC_LINE_SILENT_LOG_MS))
            << TestLogText();
    }

    // The end: the request that went unanswered, the same everywhere, class 3, within the phase's
    // waits and tries; nothing claimed that the node did not say.
    EXPECT_EQ(CliExitClass(outcome.cause), CLI_EXIT_NO_CONNECTION) << outcome.reason;
    const std::string cause = outcome.reason.substr(outcome.reason.find("CPU "));
    EXPECT_EQ(cause.rfind(c.cause, 0), 0u) << outcome.reason;
    const std::string ending = ": line or node dead?";
    EXPECT_EQ(cause.substr(cause.size() - std::min(cause.size(), ending.size())), ending) << cause;
    const std::string prefix = c.phase == PHASE_CONNECT ? (c.gateway ? "CONNECT UDP: " : "CONNECT: COM 1: ")
                               : c.phase == PHASE_RESET ? "TARGET RESET: "
                                                        : "FW FLASH: ";
    EXPECT_TRUE(LogHas(prefix + cause)) << TestLogText();
    if (c.phase == PHASE_FLASH) {
        EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), PROGRESS_RUN), "Failed: " + cause);
        EXPECT_FALSE(LogHas("FW FLASH: Target CRC32 = 0x00000000")) << TestLogText();
        EXPECT_FALSE(LogHas("FW FLASH: CRC verification ERROR"));
        EXPECT_FALSE(LogHas("FW FLASH: Block trans ERROR"));
    }
    if (c.cutAt == ERASE_SIZE) {
        EXPECT_EQ(
            LogCount("FW FLASH: CPU 0: no answer for a whole erase time-out (10 s), not even to a status "
                     "request (try 1 of 6)"),
            1)
            << TestLogText();
        EXPECT_TRUE(
            LogHas("FW FLASH: CPU 0: no answer for a whole erase time-out (10 s), not even to a status "
                   "request (try 6 of 6)"));
    }
    if (c.phase == PHASE_RESET) {
        // The failed reset forgot the CPU rows, not the mode the flash used.
        EXPECT_EQ(CliTransferLine(),
                  c.gateway ? "Transfer: block mode, gateway" : "Transfer: block mode, 38400 Bd");
    }
    EXPECT_LE(CqTimerGetCurrentTime() - cutAt_, c.boundMs(RecSettings())) << outcome.reason;
    uint32_t firstAt = 0;
    for (const auto& [notice, at] : notices_) {
        firstAt = firstAt == 0 || at < firstAt ? at : firstAt;
    }
    std::printf("%s: the notice after %.3f s, the end after %.3f s: %s\n", c.name,
                firstAt == 0 ? -1.0 : (firstAt - heard) / 1000.0, endedMs / 1000.0, outcome.reason.c_str());
}

// The connect's bound: three passes of a CPU's connect, each with the bootloader switch (the
// application's four rows), the probes at three speeds, the firmware-load request with its wait,
// and a request of the reading with its tries.
uint32_t ConnectBoundMs(const UserDataRecord& s) {
    const uint32_t pass = 4 * s.udSdoTimeout + 5000 + 4 * (s.udTime2 + 500) + Tries(s) * (s.udTime2 + 200) +
                          4000 + Tries(s) * (s.udTime2 + 12'000);
    return 3 * pass;
}

// Programming: a block's two rounds of block writes, each write cleared again as often as it has
// tries, each clear with its tries.
uint32_t ProgrammingBoundMs(const UserDataRecord& s) {
    return 2 * Tries(s) * Tries(s) * s.udTime2 + 2 * Tries(s) * s.udTime5;
}

INSTANTIATE_TEST_SUITE_P(
    Phases, DeadLine,
    ::testing::Values(
        DeadLineCase{"SerialConnect", false, PHASE_CONNECT, CONNECT_APP_VERSION_SERIAL, false,
                     "CPU 0 (ZQ1-M300): no answer to ", ConnectBoundMs},
        DeadLineCase{"GatewayConnect", true, PHASE_CONNECT, CONNECT_APP_VERSION_GATEWAY, false,
                     "CPU 0 (ZQ1-M300): no answer to ", ConnectBoundMs},
        DeadLineCase{"SerialErase", false, PHASE_FLASH, ERASE_SIZE, false,
                     "CPU 0 (ZQ1-M300): no answer to the erase request (6 tries of 10 s)",
                     [](const UserDataRecord& s) { return Tries(s) * (ERASE_TIMEOUT_MS + s.udTime2); }},
        DeadLineCase{"GatewayErase", true, PHASE_FLASH, ERASE_SIZE, false,
                     "CPU 0 (ZQ1-M300): no answer to the erase request (6 tries of 10 s)",
                     [](const UserDataRecord& s) { return Tries(s) * (ERASE_TIMEOUT_MS + s.udTime2); }},
        DeadLineCase{"SerialProgramming", false, PHASE_FLASH, FLASH_PROG, false,
                     "CPU 0 (ZQ1-M300): no answer to the buffer clear request", ProgrammingBoundMs},
        DeadLineCase{"GatewayProgramming", true, PHASE_FLASH, FLASH_PROG, false,
                     "CPU 0 (ZQ1-M300): no answer to the buffer clear request", ProgrammingBoundMs},
        DeadLineCase{"SerialProgrammingDamaged", false, PHASE_FLASH, FLASH_PROG, true,
                     "CPU 0 (ZQ1-M300): no valid answer to the ", ProgrammingBoundMs},
        DeadLineCase{"GatewayProgrammingDamaged", true, PHASE_FLASH, FLASH_PROG, true,
                     "CPU 0 (ZQ1-M300): no valid answer to the ", ProgrammingBoundMs},
        DeadLineCase{"SerialChecksum", false, PHASE_FLASH, CRC_PREPARE, false,
                     "CPU 0 (ZQ1-M300): no answer to the target checksum request",
                     [](const UserDataRecord& s) { return Tries(s) * CHECKSUM_TIMEOUT_MS + s.udTime2; }},
        DeadLineCase{"GatewayChecksum", true, PHASE_FLASH, CRC_PREPARE, false,
                     "CPU 0 (ZQ1-M300): no answer to the target checksum request",
                     [](const UserDataRecord& s) { return Tries(s) * CHECKSUM_TIMEOUT_MS + s.udTime2; }},
        DeadLineCase{"SerialReset", false, PHASE_RESET, RESET_CPU, false,
                     "CPU 18 (ZQ1_N060): no answer to the reset request",
                     [](const UserDataRecord& s) { return 3 * s.udTime2 + 100; }},
        DeadLineCase{"GatewayReset", true, PHASE_RESET, RESET_CPU, false,
                     "CPU 18 (ZQ1_N060): no answer to the reset request",
                     [](const UserDataRecord& s) { return 3 * s.udTime2 + 100; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
