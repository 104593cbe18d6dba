// Timer controls. Each running timer is a periodic waitable timer, started on a multiple of its
// period on the monotonic clock, so that timers of commensurate periods (the main timer's 2 ms,
// the text timer's 4 ms) expire together; the loop (ui_win32_app.cpp) waits for them and for
// messages at once. A window timer (SetTimer) could not serve: the system rounds it to its tick,
// about 15.6 ms (64 wake-ups a second). A high-resolution waitable timer (Windows 10 1803 and
// later) expires to the tenth of a millisecond; elsewhere a normal one does, with the system's
// tick set to 1 ms while the program runs.
//
// A timer with catch-up (the main timer) keeps its nominal rate on average: a late wake-up runs
// the ticks it owes, as the tick pacer counts them. Any other timer runs one callback per wake-up.

#include "ui/ui_tick_clock.h"
#include "ui/win32/ui_win32_internal.h"
// After windows.h, which they need.
#include <mmsystem.h>

namespace {

constexpr DWORD UI_WIN32_HIGH_RESOLUTION = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr UINT UI_WIN32_MODAL_TICK_MS = USER_TIMER_MINIMUM;

HANDLE UiWin32NewTimer();

}  // namespace

void UiWin32TimerMake(UiWin32Ctrl& ctrl, const UiCtrlResource& resource) {
    ctrl.timer = std::make_unique<UiWin32Timer>();
    ctrl.timer->intervalMs = resource.intervalMs > 0 ? resource.intervalMs : 1;
    ctrl.timer->catchUp = resource.catchUp;
    ctrl.timer->handle = UiWin32NewTimer();
}

void UiWin32TimerStart(UiWin32Ctrl& ctrl) {
    UiWin32Timer* timer = ctrl.timer.get();
    if (timer == nullptr || timer->handle == nullptr || ctrl.dimmed) {
        return;
    }
    const uint64_t periodUs = static_cast<uint64_t>(timer->intervalMs) * 1000u;
    const uint64_t nowUs = UiTickSourceNowUs();
    const uint64_t firstUs = (nowUs / periodUs + 1) * periodUs - nowUs;  // to the next grid point
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(firstUs * 10);  // relative, in 100 ns
    timer->started = false;
    timer->active = SetWaitableTimer(timer->handle, &due, timer->intervalMs, nullptr, nullptr, FALSE) != 0;
}

void UiWin32TimerStop(UiWin32Ctrl& ctrl) {
    if (ctrl.timer && ctrl.timer->active) {
        CancelWaitableTimer(ctrl.timer->handle);
        ctrl.timer->active = false;
    }
}

void UiWin32TimerFree(UiWin32Ctrl& ctrl) {
    UiWin32TimerStop(ctrl);
    if (ctrl.timer && ctrl.timer->handle != nullptr) {
        CloseHandle(ctrl.timer->handle);
        ctrl.timer->handle = nullptr;
    }
}

// The first wake-up after a start is tick 0 and sets the pacer's origin, so the time spent
// between loading the panel and starting the loop is not owed. The origin lies half a period
// before the grid point of that wake-up: later wake-ups fall in the middle of the pacer's periods,
// and a little lateness neither skips a tick nor runs two. A callback that opens a modal pop-up
// runs the pop-up's loop, in which this timer expires again; those wake-ups are skipped, and the
// pacer settles the backlog once the callback has returned.
void UiWin32TimerWake(int panel, int control, uint64_t nowUs) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->timer || ctrl->timer->inTick || ctrl->dimmed || ctrl->callback == nullptr) {
        return;
    }
    UiWin32Timer& timer = *ctrl->timer;
    uint32_t due = 1;
    if (timer.catchUp) {
        if (!timer.started) {
            timer.started = true;
            timer.pacer = UiTickPacer{};
            timer.pacer.uqPeriodUs = static_cast<uint64_t>(timer.intervalMs) * 1000u;
            timer.originUs = UiTickSourcePacerOrigin(nowUs, timer.intervalMs);
        } else {
            due = UiPacerDue(timer.pacer, nowUs - timer.originUs);
        }
    }
    for (uint32_t tick = 0; tick < due; ++tick) {
        // Looked up again on every tick: a callback may discard the panel or dim the timer.
        ctrl = UiWin32CtrlFind(panel, control);
        if (ctrl == nullptr || ctrl->dimmed || ctrl->callback == nullptr) {
            return;
        }
        UiCtrlCallback callback = ctrl->callback;
        ctrl->timer->inTick = true;
        callback(panel, control, EVENT_TIMER_TICK, nullptr, 0, 0);
        ctrl = UiWin32CtrlFind(panel, control);
        if (ctrl == nullptr) {
            return;
        }
        ctrl->timer->inTick = false;
    }
}

void UiWin32TimerHandles(std::vector<HANDLE>& handles, std::vector<std::pair<int, int>>& owners) {
    handles.clear();
    owners.clear();
    for (auto& [handle, panel] : UiWin32().panels) {
        for (auto& ctrl : panel->ctrls) {
            if (ctrl->timer && ctrl->timer->active) {
                handles.push_back(ctrl->timer->handle);
                owners.emplace_back(handle, ctrl->id);
            }
        }
    }
}

// Each expired timer once, in load order; a timer its own callback runs (a modal loop inside a
// tick) keeps its expiry for the pacer to settle later.
void UiWin32TimersPoll() {
    std::vector<HANDLE> handles;
    std::vector<std::pair<int, int>> owners;
    UiWin32TimerHandles(handles, owners);
    for (const auto& [panel, control] : owners) {
        UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
        if (ctrl == nullptr || !ctrl->timer || !ctrl->timer->active || ctrl->timer->inTick) {
            continue;
        }
        if (WaitForSingleObject(ctrl->timer->handle, 0) == WAIT_OBJECT_0) {
            UiWin32TimerWake(panel, control, UiTickSourceNowUs());
        }
    }
}

void UiWin32ModalTicksOn() {
    UiWin32State& s = UiWin32();
    if (s.modalTimerUsers++ == 0 && s.loop != nullptr) {
        SetTimer(s.loop, UI_WIN32_MODAL_TIMER, UI_WIN32_MODAL_TICK_MS, nullptr);
    }
}

void UiWin32ModalTicksOff() {
    UiWin32State& s = UiWin32();
    if (s.modalTimerUsers > 0 && --s.modalTimerUsers == 0 && s.loop != nullptr) {
        KillTimer(s.loop, UI_WIN32_MODAL_TIMER);
    }
}

namespace {

HANDLE UiWin32NewTimer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, UI_WIN32_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer != nullptr) {
        return timer;
    }
    UiWin32State& s = UiWin32();
    if (!s.timerPeriodSet) {
        s.timerPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;  // ended by the system at exit
    }
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

}  // namespace

void UiTimerWakeAt(int panel, int control, uint64_t nowUs) {
    UiWin32TimerWake(panel, control, nowUs);
}
