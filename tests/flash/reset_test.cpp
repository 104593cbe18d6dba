/*
 * Runs the target reset on a simulated node with three CPUs, started by its own command or by the
 * question asked at exit, and compares the log, the panel, the run result and the requests the
 * node counted. CPUs are reset from the highest index down to 0, so a failure at one CPU leaves
 * those with lower indexes unreset. A reset that succeeds keeps the CPU rows and the opened file,
 * while one that fails clears both and cancels a pending quit.
 */
#include <gtest/gtest.h>

#include "cycle/mcycle_internal.h"
#include "support/flash_bench.h"
#include "ui/headless/ui_headless.h"

namespace {

using Reset = FlashBench;

TEST_F(Reset, ThreeCpusAreResetLastFoundFirst) {
    StartThreeCpus();
    ASSERT_TRUE(Run(CMD_TARGET_RESET));

    const std::vector<std::string> lines = TestLogLines();
    // The empty last entry demands that nothing is logged after the line of the CPU found first.
    const std::vector<std::string> expected = {"VY5_M060: target reset ...  Done",
                                               "ZQ1_N060: target reset ...  Done",
                                               "ZQ1-M300: target reset ...  Done", ""};
    // With fewer than four lines, end() - 4 below would point before the start of the vector.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), expected) << TestLogText();
    const SimNodeDump dump = Dump();
    for (int cpu = 0; cpu < 3; ++cpu) {
        // Exactly one request per CPU: a CPU left out gives 0, one reset twice gives 2.
        EXPECT_EQ(dump.cpu[cpu].udRequests[0x01], 1u) << cpu;
        // Table rows count from 1 and CPU indexes from 0, so CPU 0 stands in row 1.
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, cpu + 1), "Reset");
        EXPECT_EQ(McRunResult.cpu[cpu].ubResult, MC_CPU_RESET);
    }
    // The walk goes 2, 1, 0 and stops on the CPU found first.
    EXPECT_EQ(ubMcCpuNumber, 0);
    EXPECT_TRUE(ubMcFlag[0] & MCF_TARGET_RESET);
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_TARGET_RESET));
    EXPECT_EQ(ubMcConnectedCpuCnt, 3) << "the rows stay until the next connect";
    EXPECT_EQ(McRunResult.ubKind, MC_RUN_KIND_RESET);
    EXPECT_TRUE(McycleRunSucceeded());
    EXPECT_FALSE(UiHeadlessQuitRequested());
}

TEST_F(Reset, ResetBeforeQuitQuitsOnlyOnceEveryCpuIsReset) {
    StartThreeCpus();
    // Has to be set before the event, since the question is asked and answered while the exit
    // callback runs.
    UiHeadlessSetConfirmAnswer(1);
    UiFireCtrlEvent(ShellPanelMain(), CMD_EXIT, EVENT_COMMIT);
    ASSERT_FALSE(UiHeadlessPopups().empty());
    EXPECT_EQ(UiHeadlessPopups().back().text, "Reset before Quit?");
    // Saying yes merely starts the reset; the quit has to wait for its end.
    EXPECT_FALSE(UiHeadlessQuitRequested());

    int ticks = 0;
    // Stops at the first tick that asks to quit, so the counts read below prove the resets came
    // before it; the limit keeps a run that never quits from hanging the test.
    while (!UiHeadlessQuitRequested() && ticks < 200000) {
        Tick();
        ++ticks;
    }
    ASSERT_TRUE(UiHeadlessQuitRequested());
    const SimNodeDump dump = Dump();
    for (int cpu = 0; cpu < 3; ++cpu) {
        EXPECT_EQ(dump.cpu[cpu].udRequests[0x01], 1u) << cpu;
    }
    EXPECT_EQ(McRunResult.ubResult, MC_RUN_OK);
    EXPECT_EQ(uwMcycleState, MC_STATE_IDLE);
    TestDrainLineQueue();
    EXPECT_TRUE(LogHas("ZQ1-M300: target reset ...  Done"));
}

TEST_F(Reset, AFailedResetEndsTheConnectionAndDoesNotQuit) {
    StartThreeCpus();
    SimFaults faults;
    // CPU 2 comes first and still answers, CPU 1 then fails, and CPU 0 is never asked, hence its
    // count of 0 below.
    faults.cpu[1].udMuteAfter = 1;  // answers nothing from now on
    SimNodeSetFaults(*node_, faults);
    UiHeadlessSetConfirmAnswer(1);
    UiFireCtrlEvent(ShellPanelMain(), CMD_EXIT, EVENT_COMMIT);
    ASSERT_TRUE(RunUntilIdle());

    EXPECT_TRUE(LogHas("ZQ1_N060: target reset ...  ERROR"));
    EXPECT_FALSE(LogHas("ZQ1-M300: target reset ...  Done"));
    EXPECT_EQ(Dump().cpu[0].udRequests[0x01], 0u);
    EXPECT_FALSE(UiHeadlessQuitRequested());
    EXPECT_EQ(CpuData[0].chCpuName[0], '\0') << "the cycle was reset";
    EXPECT_EQ(McRunResult.ubResult, MC_RUN_FAILED);
    EXPECT_FALSE(McycleRunSucceeded());
}

// A failed reset leaves the cycle without CPU rows and without the opened file; the screen shows
// just that: no file rows, no ready mark, no CPU rows, no target commands.
TEST_F(Reset, AFailedResetClearsTheFileAndTheTables) {
    StartThreeCpus();
    OpenImages(FlashBenchThreeImages());
    // Proves the row was filled before the run, so that the empty cells later mean it was cleared.
    ASSERT_EQ(UiTableGetRowLabel(ShellPanelMain(), TABLE_FILE, 1), "ZQ1-M300");
    SimFaults faults;
    // CPU 2 is the first to be reset, so this run fails at its first CPU.
    faults.cpu[2].udMuteAfter = 1;
    SimNodeSetFaults(*node_, faults);
    ASSERT_TRUE(Run(CMD_TARGET_RESET));

    EXPECT_TRUE(LogHas("VY5_M060: target reset ...  ERROR")) << TestLogText();
    EXPECT_FALSE(ubMcFlag1 & MCF_FW_READY);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_FILE, 1, row), "") << row;
        EXPECT_EQ(UiTableGetRowLabel(ShellPanelMain(), TABLE_FILE, row), "") << row;
        EXPECT_EQ(UiTableGetRowLabel(ShellPanelMain(), TABLE_CPU, row), "") << row;
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 1, row), "") << row;
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, row), "") << row;
    }
    for (int control : {CMD_FLASH_ALL, CMD_ERASE_ALL, CMD_TARGET_RESET}) {
        EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), control)) << control;
    }
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0);
    EXPECT_FALSE(UiGetWaitCursor());
    // Emptied so that the comparison below can take the whole log text.
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    // The event is fired straight at the callback although the control is dimmed, so the
    // callback's own check for an opened file has to answer.
    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    EXPECT_EQ(TestLogText(), "FW FLASH: ERROR, no firmware opened\n");
}

// While the CPUs are reset the program is busy, from the moment the reset is asked for: every
// command is refused with a line in the log instead of being swallowed by the run, the ring
// keeps the port, and the reset goes on undisturbed.
TEST_F(Reset, CommandsDuringTheResetAreRefusedAloud) {
    StartThreeCpus();
    OpenImages(FlashBenchThreeImages());
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    // Fired without running on, which leaves the reset waiting as a signal until the first tick.
    UiFireCtrlEvent(ShellPanelMain(), CMD_TARGET_RESET, EVENT_COMMIT);
    EXPECT_TRUE(UiGetWaitCursor());

    const struct {
        const char* name;
        int control;
        int event;
        int ringChoice;  // for the ring: the entry chosen, else -1
    } commands[] = {
        {"flash before the first tick", CMD_FLASH_ALL, EVENT_COMMIT, -1},
        {"flash", CMD_FLASH_ALL, EVENT_COMMIT, -1},
        {"erase", CMD_ERASE_ALL, EVENT_COMMIT, -1},
        {"reset", CMD_TARGET_RESET, EVENT_COMMIT, -1},
        {"log clear", CMD_LOG_CLR, EVENT_COMMIT, -1},
        {"log save", CMD_LOG_SAVE, EVENT_COMMIT, -1},
        {"ring to COM2", RING_CONNECT, EVENT_COMMIT, 2},
        {"ring to not connected", RING_CONNECT, EVENT_COMMIT, 0},
        {"node number changed", STR_NODE_NO, EVENT_COMMIT, -1},
    };
    int refused = 0;
    for (const auto& c : commands) {
        // The first command meets the reset still queued. Before the second the run is moved on to
        // its working state, and the remaining commands are all fired there with no tick between
        // them.
        if (refused == 1) {
            ASSERT_TRUE(RunUntilState(0x0C01));
        }
        if (c.ringChoice >= 0) {
            // The ring already shows the new choice when its callback runs, as after an operator's
            // pick; the callback has to put it back to 1.
            UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, c.ringChoice);
        }
        if (c.control == STR_NODE_NO) {
            UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "18");
        }
        UiFireCtrlEvent(ShellPanelMain(), c.control, c.event);
        ++refused;
        // One more line per command: after the third the count must be 3. A log clear that got
        // through would drop it to 0.
        EXPECT_EQ(LogCount("TARGET RESET: running, command refused"), refused) << c.name << "\n"
                                                                               << TestLogText();
        EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 1) << c.name;
        EXPECT_TRUE(SerIsOpen(1)) << c.name;
        EXPECT_TRUE(UiGetWaitCursor()) << c.name;
        // One signal before the first tick, none once the run has taken it: a refused command that
        // still queued something would raise the number.
        EXPECT_EQ(ubMcSignalQueueCounter, refused == 1 ? 1 : 0) << c.name << ": only the reset's own signal";
    }
    ASSERT_TRUE(RunUntilIdle());

    const SimNodeDump dump = Dump();
    for (int cpu = 0; cpu < 3; ++cpu) {
        // Still 1, so the second reset command added no request of its own.
        EXPECT_EQ(dump.cpu[cpu].udRequests[0x01], 1u) << cpu;
        EXPECT_EQ(dump.cpu[cpu].udProgramCount, 0u) << "the refused flash never ran";
    }
    EXPECT_TRUE(McycleRunSucceeded());
    EXPECT_TRUE(ubMcFlag[0] & MCF_TARGET_RESET);
    EXPECT_FALSE(UiGetWaitCursor());
    // The ring goes to not connected through the finished reset, not through the refused choice of
    // that entry, which left it at 1.
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0);
    // The opened file outlives a reset that succeeds, unlike one that fails.
    EXPECT_TRUE(ubMcFlag1 & MCF_FW_READY);
}

}  // namespace
