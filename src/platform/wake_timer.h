#pragma once
// A system timer that an event loop can watch as a descriptor: readable on every multiple of its
// period on the monotonic clock, to the microsecond, so that timers of commensurate periods wake
// the loop together. Where the system has none (Windows), opening fails and the caller keeps its
// own timer.

// A descriptor to watch for reading, or -1 when the system has no such timer.
int PlatformWakeTimerOpen();
// Starts the wake-ups on the multiples of periodMs (on) or stops them.
bool PlatformWakeTimerArm(int timer, int periodMs, bool on);
// Takes the expiries that made the descriptor readable; false when none had come (a stale
// readiness).
bool PlatformWakeTimerTake(int timer);
void PlatformWakeTimerClose(int timer);
