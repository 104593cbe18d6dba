// The tick-loop benchmark's system calls on Linux: clock_gettime, getrusage (voluntary context
// switches are the sleeps), getloadavg, clock_nanosleep to an absolute deadline.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tick_bench_system.h"

namespace {

// Keeps times as double microseconds on CLOCK_MONOTONIC, so a caller can add a period to a
// TickBenchNowUs reading and hand the sum to TickBenchSleepUntil, which converts it back to a
// timespec here. CPU time and sleep counts are running totals, so a caller subtracts two readings.
timespec TickBenchTimespec(double us) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(us / 1e6);
    // For 2500000.5 us, tv_sec is 2 and the remaining 500000.5 us become 500000500 ns.
    ts.tv_nsec = static_cast<long>((us - static_cast<double>(ts.tv_sec) * 1e6) * 1e3);
    return ts;
}

}  // namespace

double TickBenchNowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double TickBenchCpuUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) * 1e6 + static_cast<double>(tv.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

double TickBenchSleeps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw);
}

std::string TickBenchLoad() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) {
        return "?";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

void TickBenchSleepUntil(double deadlineUs) {
    const timespec deadline = TickBenchTimespec(deadlineUs);
    // A deadline already past returns at once, so a late loop catches up instead of drifting.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

void TickBenchDefaultEnv(const char* name, const char* value) {
    // The zero forbids overwriting, so a value from the user's environment wins.
    setenv(name, value, 0);
}
