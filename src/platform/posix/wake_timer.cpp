#include "platform/wake_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

int PlatformWakeTimerOpen() {
    return timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

// The first expiry is the next multiple of the period on the clock.
bool PlatformWakeTimerArm(int timer, int periodMs, bool on) {
    itimerspec spec{};
    if (on) {
        const uint64_t periodNs = static_cast<uint64_t>(periodMs > 0 ? periodMs : 1) * 1'000'000u;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const uint64_t nowNs =
            static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
        const uint64_t firstNs = (nowNs / periodNs + 1) * periodNs;
        spec.it_value.tv_sec = static_cast<time_t>(firstNs / 1'000'000'000u);
        spec.it_value.tv_nsec = static_cast<long>(firstNs % 1'000'000'000u);
        spec.it_interval.tv_sec = static_cast<time_t>(periodNs / 1'000'000'000u);
        spec.it_interval.tv_nsec = static_cast<long>(periodNs % 1'000'000'000u);
    }
    return timerfd_settime(timer, on ? TFD_TIMER_ABSTIME : 0, &spec, nullptr) == 0;
}

bool PlatformWakeTimerTake(int timer) {
    uint64_t expirations = 0;
    return read(timer, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations);
}

void PlatformWakeTimerClose(int timer) {
    if (timer >= 0) {
        close(timer);
    }
}
