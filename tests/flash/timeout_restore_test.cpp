// Flash control and reset control start with the answer time-out back at Time2: an erase leaves
// its 200 s behind, and a target that stopped answering must not hold the next run that long.

#include <gtest/gtest.h>

#include "m16flash/m16flash.h"
#include "support/flash_bench.h"

namespace {

constexpr uint32_t ERASE_LEFT_TIMEOUT_MS = 200000;  // what an erase leaves behind
constexpr uint32_t TIME2_MS = 345;

struct RestoreCase {
    const char* name;
    int command;
    uint16_t startState;
    bool muteTarget;  // the node stops answering before the run: it must fail on Time2
};

class TimeoutRestore : public FlashBench, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(TimeoutRestore, TheRunStartsWithTime2) {
    StartThreeCpus();
    OpenImages(FlashBenchThreeImages());
    UserDataRecord settings = RecSettings();
    settings.udTime2 = TIME2_MS;
    RecSettingsSet(settings);
    M16FlashSetComTimeout(ERASE_LEFT_TIMEOUT_MS);
    if (GetParam().muteTarget) {
        SimFaults faults;
        for (SimCpuFaults& cpu : faults.cpu) {
            cpu.udMuteAfter = 1;  // long past: from now on no CPU answers
        }
        SimNodeSetFaults(*node_, faults);
    }

    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    UiFireCtrlEvent(ShellPanelMain(), GetParam().command, EVENT_COMMIT);
    ASSERT_TRUE(RunUntilState(GetParam().startState, 10));
    Tick();  // the start step
    EXPECT_EQ(M16FlashComTimeout(), TIME2_MS);

    // A silent target costs Time2 per try, not 200 s: the run is over well within one erase
    // time-out.
    const uint32_t started = CqTimerGetCurrentTime();
    ASSERT_TRUE(RunUntilIdle(ERASE_LEFT_TIMEOUT_MS / 2));
    if (GetParam().muteTarget) {
        EXPECT_LT(CqTimerGetCurrentTime() - started, ERASE_LEFT_TIMEOUT_MS / 10) << TestLogText();
        EXPECT_FALSE(McycleRunSucceeded());
    } else {
        EXPECT_TRUE(McycleRunSucceeded()) << TestLogText();
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, TimeoutRestore,
                         ::testing::Values(RestoreCase{"Flash", CMD_FLASH_ALL, 0x0E00, false},
                                           RestoreCase{"Reset", CMD_TARGET_RESET, 0x0C00, false},
                                           RestoreCase{"ResetOfASilentTarget", CMD_TARGET_RESET, 0x0C00,
                                                       true}),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.name; });

}  // namespace
