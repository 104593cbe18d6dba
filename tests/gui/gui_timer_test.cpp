// Timer controls on the toolkit backend, woken with invented times: the main timer runs the ticks
// it owes after a late wake-up, within bounds; other timers run once per wake-up.

#include "gui/gui_panel_fixture.h"
#include "ui/ui_tick_pacer.h"

namespace {

constexpr uint64_t MS = 1000;  // microseconds

size_t GuiTicks(int control) {
    size_t n = 0;
    for (const GuiEvent& e : GuiEventsOf(EVENT_TIMER_TICK)) {
        n += e.control == control ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST_F(GuiPanelTest, MainTimerCatchesUpOnLateWakeUps) {
    const uint64_t origin = 5000 * MS;  // the clock's origin is not the pacer's
    struct Step {
        uint64_t atUs;
        size_t ticksSoFar;
    };
    // The first wake-up is tick 0 in the middle of its period: tick n is owed from 2n - 1 ms on.
    const Step steps[] = {
        {0, 1},
        {900, 1},   // more than half a period early: nothing owed
        {1000, 2},  // up to half a period early: the tick runs
        {2900, 2},  // up to half a period late: no second tick
        {4000, 3},
        {10000, 6},  // 6 ms late: the three ticks owed
        {10000, 6},
        {100000, 6 + UI_PACER_MAX_BURST},  // a long stall: one bounded burst per wake-up
        {100000, 6 + 2 * UI_PACER_MAX_BURST},
    };
    for (const Step& s : steps) {
        UiTimerWakeAt(panel, GUI_MAIN_TIMER, origin + s.atUs);
        EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), s.ticksSoFar) << "at " << s.atUs << " us";
    }
    // Caught up after the stall: ticks 0..50 for 100 ms.
    for (int i = 0; i < 10; ++i) {
        UiTimerWakeAt(panel, GUI_MAIN_TIMER, origin + 100 * MS);
    }
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), 51u);

    // A stall beyond the backlog limit is forgiven, not replayed.
    GuiEvents().clear();
    for (int i = 0; i < 100; ++i) {
        UiTimerWakeAt(panel, GUI_MAIN_TIMER, origin + 10100 * MS);
    }
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), UI_PACER_MAX_BACKLOG);
    EXPECT_EQ(GuiTicks(GUI_TEXT_TIMER), 0u);
}

TEST_F(GuiPanelTest, OtherTimersRunOncePerWakeUp) {
    UiTimerWakeAt(panel, GUI_TEXT_TIMER, 0);
    UiTimerWakeAt(panel, GUI_TEXT_TIMER, 500 * MS);
    UiTimerWakeAt(panel, GUI_TEXT_TIMER, 500 * MS);
    EXPECT_EQ(GuiTicks(GUI_TEXT_TIMER), 3u);
}

namespace {

int guiNestedWakes = 0;

// Stands for a tick that opens a modal pop-up: its nested event loop wakes the same timer.
void GuiWakeAgainInsideTick(int panel, int control) {
    ++guiNestedWakes;
    UiTimerWakeAt(panel, control, 1000 * MS);
}

}  // namespace

TEST_F(GuiPanelTest, TimerTicksDoNotNest) {
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 0);
    guiTickHook = GuiWakeAgainInsideTick;
    guiNestedWakes = 0;
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 4 * MS);
    EXPECT_EQ(guiNestedWakes, 2);
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), 3u);
    UiTimerWakeAt(panel, GUI_TEXT_TIMER, 0);
    EXPECT_EQ(GuiTicks(GUI_TEXT_TIMER), 1u);
}

namespace {

void GuiDimInsideTick(int panel, int control) {
    UiSetCtrlDimmed(panel, control, true);
}
void GuiDiscardInsideTick(int panel, int) {
    UiDiscardPanel(panel);
}

}  // namespace

TEST_F(GuiPanelTest, DimmedOrDiscardedTimerStopsAtOnce) {
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 0);
    guiTickHook = GuiDimInsideTick;
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 20 * MS);  // ten ticks owed, the first one dims
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), 2u);
    EXPECT_TRUE(UiIsCtrlDimmed(panel, GUI_MAIN_TIMER));
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 40 * MS);
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), 2u);

    // Undimmed, the timer starts afresh instead of owing the time it was off.
    guiTickHook = nullptr;
    UiSetCtrlDimmed(panel, GUI_MAIN_TIMER, false);
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 60 * MS);
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 62 * MS);
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), 4u);

    guiTickHook = GuiDiscardInsideTick;
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 80 * MS);
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), 5u);
    EXPECT_EQ(UiGetPanelTitle(panel), "") << "discarded";
    UiTimerWakeAt(panel, GUI_MAIN_TIMER, 100 * MS);
    EXPECT_EQ(GuiTicks(GUI_MAIN_TIMER), 5u);
}
