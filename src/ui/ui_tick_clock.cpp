#include "ui/ui_tick_clock.h"

#include <chrono>

// steady_clock is the monotonic clock that timerfd and Asio's timers use on Linux.
uint64_t UiTickSourceNowUs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

uint64_t UiTickSourcePacerOrigin(uint64_t nowUs, int periodMs) {
    const uint64_t periodUs = static_cast<uint64_t>(periodMs > 0 ? periodMs : 1) * 1000u;
    return nowUs / periodUs * periodUs - periodUs / 2;  // unsigned: wraps consistently near zero
}
