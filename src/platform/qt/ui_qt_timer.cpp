// Timer controls. A timer with catch-up (the main timer) keeps its nominal rate on average: a
// late wake-up runs the ticks it owes, as the tick pacer counts them. Any other timer runs one
// callback per wake-up.

#include <QElapsedTimer>
#include <QTimer>

#include "platform/qt/ui_qt_internal.h"

void UiQtTimerStart(UiQtCtrl& ctrl) {
    if (ctrl.timer == nullptr || ctrl.dimmed) {
        return;
    }
    ctrl.started = false;
    ctrl.timer->start();
}

void UiQtTimerStop(UiQtCtrl& ctrl) {
    if (ctrl.timer != nullptr) {
        ctrl.timer->stop();
    }
}

// The first wake-up after a start is tick 0 and sets the pacer's origin, so the time spent
// between loading the panel and starting the event loop is not owed. A callback that opens a
// modal pop-up runs a nested event loop in which this timer fires again; those wake-ups are
// skipped, and the pacer settles the backlog once the callback has returned.
void UiQtTimerWake(int panel, int control, uint64_t nowUs) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->inTick || ctrl->dimmed || ctrl->callback == nullptr) {
        return;
    }
    uint32_t due = 1;
    if (ctrl->catchUp) {
        if (!ctrl->started) {
            ctrl->started = true;
            ctrl->originUs = nowUs;
            ctrl->pacer = UiTickPacer{};
            ctrl->pacer.uqPeriodUs = static_cast<uint64_t>(ctrl->intervalMs) * 1000u;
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
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return static_cast<uint64_t>(clock.nsecsElapsed() / 1000);
}
