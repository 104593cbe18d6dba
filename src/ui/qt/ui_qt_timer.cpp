// Timer controls, woken by tick sources on the multiples of their periods. A timer with catch-up
// (the main timer) keeps its nominal rate on average: a late wake-up runs the ticks it owes, as
// the tick pacer counts them. Any other timer runs one callback per wake-up.

#include "ui/qt/ui_qt_internal.h"
#include "ui/qt/ui_qt_tick_source.h"

void UiQtTimerStart(UiQtCtrl& ctrl) {
    if (ctrl.ticks == nullptr || ctrl.dimmed) {
        return;
    }
    ctrl.started = false;
    UiTickSourceStart(ctrl.ticks);
}

void UiQtTimerStop(UiQtCtrl& ctrl) {
    UiTickSourceStop(ctrl.ticks);
}

// The first wake-up after a start is tick 0 and sets the pacer's origin, so the time spent
// between loading the panel and starting the event loop is not owed. The origin lies half a
// period before the grid point of that wake-up: later wake-ups fall in the middle of the pacer's
// periods, and a little lateness neither skips a tick nor runs two. A callback that opens a modal
// pop-up runs a nested event loop in which this timer fires again; those wake-ups are skipped,
// and the pacer settles the backlog once the callback has returned.
void UiQtTimerWake(int panel, int control, uint64_t nowUs) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->inTick || ctrl->dimmed || ctrl->callback == nullptr) {
        return;
    }
    uint32_t due = 1;
    if (ctrl->catchUp) {
        if (!ctrl->started) {
            ctrl->started = true;
            ctrl->pacer = UiTickPacer{};
            ctrl->pacer.uqPeriodUs = static_cast<uint64_t>(ctrl->intervalMs) * 1000u;
            ctrl->originUs = UiTickSourcePacerOrigin(nowUs, ctrl->intervalMs);
        } else {
            due = UiPacerDue(ctrl->pacer, nowUs - ctrl->originUs);
        }
    }
    for (uint32_t tick = 0; tick < due; ++tick) {
        // Looked up again on every tick: a callback may discard the panel or dim the timer.
        ctrl = UiQtCtrlFind(panel, control);
        if (ctrl == nullptr || ctrl->dimmed || ctrl->callback == nullptr) {
            return;
        }
        UiCtrlCallback callback = ctrl->callback;
        ctrl->inTick = true;
        callback(panel, control, EVENT_TIMER_TICK, nullptr, 0, 0);
        ctrl = UiQtCtrlFind(panel, control);
        if (ctrl == nullptr) {
            return;
        }
        ctrl->inTick = false;
    }
}

uint64_t UiQtNowUs() {
    return UiTickSourceNowUs();
}
