#pragma once
// Keeps a periodic timer at its nominal rate on average. A toolkit timer wakes late now and
// then; the main timer runs one cycle step per tick, so the ticks missed by a late wake-up are
// run at once (at most UI_PACER_MAX_BURST per wake-up) and a run keeps its pace. Ticks run back
// to back take next to no time: the owner of the tick counter must not count them as periods
// (in a real-time run the counter follows the monotonic clock instead). A stall longer than the
// backlog limit (a blocked event loop, a suspended laptop) is forgiven instead of replayed as a
// long burst.

#include <cstdint>

constexpr uint32_t UI_PACER_MAX_BURST = 16;
constexpr uint64_t UI_PACER_MAX_BACKLOG = 250;

struct UiTickPacer {
    uint64_t uqPeriodUs = 2000;
    uint64_t uqTicksRun = 0;  // ticks accounted for since the start
};

// Number of ticks to run now, given the microseconds elapsed since the pacer started.
uint32_t UiPacerDue(UiTickPacer& pacer, uint64_t elapsedUs);
