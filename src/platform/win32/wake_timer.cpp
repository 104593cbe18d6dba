#include "platform/wake_timer.h"

// Windows has no timer an event loop watches as a descriptor: the caller's own timer serves.

int PlatformWakeTimerOpen() {
    return -1;
}

bool PlatformWakeTimerArm(int /*timer*/, int /*periodMs*/, bool /*on*/) {
    return false;
}

bool PlatformWakeTimerTake(int /*timer*/) {
    return false;
}

void PlatformWakeTimerClose(int /*timer*/) {}
