#pragma once
// The monotonic clock that timer wake-ups keep to, for whoever needs real time next to the ticks
// (the cycle's tick counter in a real-time run, the UI backends' timers). Free of toolkit types.

#include <cstdint>

// Microseconds on the monotonic clock; its zero is arbitrary.
uint64_t UiTickSourceNowUs();

// An origin for a tick pacer of this period that puts wake-ups on the grid in the middle of the
// pacer's periods: half a period before the grid point at or before nowUs. A wake-up a little
// late (or, from a coarse timer, early) then neither skips a tick nor runs two.
uint64_t UiTickSourcePacerOrigin(uint64_t nowUs, int periodMs);
