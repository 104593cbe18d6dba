// The headless backend's own event loop, in real time (a few tens of milliseconds): timer
// controls wake on the multiples of their period, commensurate ones together, and a quit from a
// callback ends the loop.

#include <gtest/gtest.h>

#include <vector>

#include "ui/headless/ui_headless.h"
#include "ui/ui.h"
#include "ui/ui_tick_clock.h"

namespace {

constexpr int LOOP_MAIN_TIMER = 2;
constexpr int LOOP_TEXT_TIMER = 3;

struct LoopTrace {
    std::vector<uint64_t> mainUs;
    std::vector<uint64_t> textUs;
    int quitAfter = 20;  // main-timer ticks
};
LoopTrace loopTrace;

int LoopTimerCallback(int, int control, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    std::vector<uint64_t>& times = control == LOOP_MAIN_TIMER ? loopTrace.mainUs : loopTrace.textUs;
    times.push_back(UiTickSourceNowUs());
    if (control == LOOP_MAIN_TIMER && static_cast<int>(loopTrace.mainUs.size()) == loopTrace.quitAfter) {
        UiQuitUserInterface();
    }
    return 0;
}

UiPanelResource LoopPanel() {
    UiPanelResource panel;
    panel.resourceId = 9001;
    for (const auto& [id, period] : {std::pair{LOOP_MAIN_TIMER, 2}, std::pair{LOOP_TEXT_TIMER, 4}}) {
        UiCtrlResource timer;
        timer.id = id;
        timer.kind = UI_CTRL_TIMER;
        timer.intervalMs = period;
        timer.callback = LoopTimerCallback;
        panel.controls.push_back(timer);
    }
    return panel;
}

class HeadlessLoop : public ::testing::Test {
protected:
    void SetUp() override {
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        ASSERT_EQ(UiInit(argc, argv), 0);
        loopTrace = LoopTrace{};
    }
    void TearDown() override { UiHeadlessReset(); }
};

TEST_F(HeadlessLoop, TimersWakeOnTheirGridUntilACallbackQuits) {
    const int panel = UiLoadPanel(LoopPanel());
    EXPECT_EQ(UiRunUserInterface(), 0);
    ASSERT_EQ(loopTrace.mainUs.size(), 20u);
    EXPECT_FALSE(UiHeadlessQuitRequested());  // the next run starts afresh
    // The 4 ms timer runs too, never more often than the 2 ms one (on a quiet machine half as
    // often; a loaded one that wakes late runs both at each wake-up), and no timer runs faster
    // than its period.
    EXPECT_GE(loopTrace.textUs.size(), 1u);
    EXPECT_LE(loopTrace.textUs.size(), loopTrace.mainUs.size());
    EXPECT_GE(loopTrace.mainUs.back() - loopTrace.mainUs.front(), 19u * 2000u - 2000u);

    // A second run of the same loop goes on from where the first stopped.
    loopTrace.quitAfter = 25;
    EXPECT_EQ(UiRunUserInterface(), 0);
    EXPECT_EQ(loopTrace.mainUs.size(), 25u);
    UiDiscardPanel(panel);
}

TEST_F(HeadlessLoop, AQuitBeforeTheRunEndsItAtOnceAndADiscardedTimerStops) {
    const int panel = UiLoadPanel(LoopPanel());
    UiQuitUserInterface();
    EXPECT_EQ(UiRunUserInterface(), 0);
    EXPECT_TRUE(loopTrace.mainUs.empty());
    UiDiscardPanel(panel);

    // Only the second panel's timers run; the first panel's are gone with it.
    const int second = UiLoadPanel(LoopPanel());
    loopTrace.quitAfter = 3;
    EXPECT_EQ(UiRunUserInterface(), 0);
    EXPECT_EQ(loopTrace.mainUs.size(), 3u);
    UiDiscardPanel(second);
}

}  // namespace
