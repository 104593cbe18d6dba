#pragma once
// The monotonic clock that timer wake-ups keep to, for whoever needs real time next to the ticks
// (the cycle's tick counter in a real-time run). Free of toolkit types.

#include <cstdint>

// Microseconds on the monotonic clock; its zero is arbitrary.
uint64_t UiTickSourceNowUs();
