#pragma once
// What the tick-loop benchmark asks of the system it runs on: the monotonic clock, the process's
// CPU time and sleeps, the load, and a sleep to an absolute deadline (the reference loop). One
// file per system: tick_bench_posix.cpp, tick_bench_win32.cpp.

#include <string>

// Microseconds on the monotonic clock.
double TickBenchNowUs();
// User and system time of the process, in microseconds.
double TickBenchCpuUs();
// Voluntary sleeps of the process so far (their rate is the rate of wake-ups); negative where the
// system does not count them.
double TickBenchSleeps();
// The load average ("0.52 0.61 0.70"), "?" where the system has none.
std::string TickBenchLoad();
// Sleeps until deadlineUs on the monotonic clock (TickBenchNowUs).
void TickBenchSleepUntil(double deadlineUs);
// Sets an environment variable unless it is set already.
void TickBenchDefaultEnv(const char* name, const char* value);
