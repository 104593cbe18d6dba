#include <gtest/gtest.h>

#include "platform/headless/ui_headless.h"
#include "support/flash_bench.h"

namespace {

using Reset = FlashBench;

TEST_F(Reset, ThreeCpusAreResetLastFoundFirst) {
    StartThreeCpus();
    ASSERT_TRUE(Run(CMD_TARGET_RESET));

    const std::vector<std::string> lines = TestLogLines();
    const std::vector<std::string> expected = {"VY5_M060: target reset ...  Done",
                                               "ZQ1_N060: target reset ...  Done",
                                               "ZQ1-M300: target reset ...  Done", ""};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), expected) << TestLogText();
    const SimNodeDump dump = Dump();
    for (int cpu = 0; cpu < 3; ++cpu) {
        EXPECT_EQ(dump.cpu[cpu].udRequests[0x01], 1u) << cpu;
        EXPECT_EQ(UiTableGetCell(panelMain, TABLE_CPU, 2, cpu + 1), "Reset");
        EXPECT_EQ(McRunResult.cpu[cpu].ubResult, MC_CPU_RESET);
    }
    EXPECT_EQ(ubMcCpuNumber, 0);
    EXPECT_TRUE(ubMcFlag[0] & MCF_TARGET_RESET);
    EXPECT_TRUE(UiIsCtrlDimmed(panelMain, CMD_TARGET_RESET));
    EXPECT_EQ(ubMcConnectedCpuCnt, 3) << "the rows stay until the next connect";
    EXPECT_EQ(McRunResult.ubKind, MC_RUN_KIND_RESET);
    EXPECT_TRUE(McycleRunSucceeded());
    EXPECT_FALSE(UiHeadlessQuitRequested());
}

TEST_F(Reset, ResetBeforeQuitQuitsOnlyOnceEveryCpuIsReset) {
    StartThreeCpus();
    UiHeadlessSetConfirmAnswer(1);
    UiFireCtrlEvent(panelMain, CMD_EXIT, EVENT_COMMIT);
    ASSERT_FALSE(UiHeadlessPopups().empty());
    EXPECT_EQ(UiHeadlessPopups().back().text, "Reset before Quit?");
    EXPECT_FALSE(UiHeadlessQuitRequested());

    int ticks = 0;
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
    faults.cpu[1].udMuteAfter = 1;   // answers nothing from now on
    SimNodeSetFaults(*node_, faults);
    UiHeadlessSetConfirmAnswer(1);
    UiFireCtrlEvent(panelMain, CMD_EXIT, EVENT_COMMIT);
    ASSERT_TRUE(RunUntilIdle());

    EXPECT_TRUE(LogHas("ZQ1_N060: target reset ...  ERROR"));
    EXPECT_FALSE(LogHas("ZQ1-M300: target reset ...  Done"));
    EXPECT_EQ(Dump().cpu[0].udRequests[0x01], 0u);
    EXPECT_FALSE(UiHeadlessQuitRequested());
    EXPECT_EQ(CpuData[0].chCpuName[0], '\0') << "the cycle was reset";
    EXPECT_EQ(McRunResult.ubResult, MC_RUN_FAILED);
    EXPECT_FALSE(McycleRunSucceeded());
}

}  // namespace
