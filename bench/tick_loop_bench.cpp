// The real-time loop of one UI backend (chosen at link time: the headless backend on its own
// loop of Asio timers, or Qt Widgets, by default on the offscreen platform): the program's main
// panel is loaded through the UI services with its two timers, the main timer's callback notes
// the time of every tick before it runs the idle cycle's tick, and after a short warm-up the
// loop is watched for a measuring window (10 s unless --seconds says otherwise):
//
//   ticks/s         ticks delivered per second of the window (nominal 500)
//   interval        median and 99th percentile of the time between consecutive ticks
//   jitter p99      99th percentile of |interval - 2 ms| (with its median and 90th percentile)
//   behind p99      99th percentile of how far each tick is behind its place on the 2 ms grid
//   idle CPU        user + system time of the process (getrusage) over the window, in percent
//                   of one core, and the wake-ups per second (voluntary context switches)
//
// With --reference the program runs no toolkit at all: a bare loop that sleeps to the next 2 ms
// deadline (clock_nanosleep, absolute) and notes its wake-ups, measured the same way. It shows
// what the machine itself allows; whatever the backends add on top of it is theirs. --dump lists
// every interval more than 0.5 ms off.
//
// This is a real-time measurement: run it on a quiet machine (the load average is printed).

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "hmi/hmi_panels.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"

#ifndef TICK_BENCH_BACKEND
#define TICK_BENCH_BACKEND "?"
#endif

namespace {

constexpr double kWarmUpS = 1.0;
constexpr double kPeriodUs = 2000.0;

struct TickBench {
    double windowS = 10.0;
    double startUs = -1;  // first tick of the window
    double endUs = 0;
    double cpuStartUs = 0;
    double cpuEndUs = 0;
    double sleepsStart = 0;
    double sleepsEnd = 0;
    double firstTickUs = -1;
    std::vector<double> ticksUs;
    bool done = false;
};

TickBench bench;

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

// Voluntary context switches: each is a sleep of some thread of the process, so their rate is
// the rate of wake-ups.
double TickBenchSleeps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw);
}

// The main timer's callback in this program: note the tick, then the cycle's own tick.
int TickBenchMainTimer(int panel, int control, int event, void* data, int eventData1, int eventData2) {
    if (event == EVENT_TIMER_TICK && !bench.done) {
        const double now = TickBenchNowUs();
        if (bench.firstTickUs < 0) {
            bench.firstTickUs = now;
        }
        if (bench.startUs < 0) {
            if (now - bench.firstTickUs >= kWarmUpS * 1e6) {
                bench.startUs = now;
                bench.cpuStartUs = TickBenchCpuUs();
                bench.sleepsStart = TickBenchSleeps();
                bench.ticksUs.push_back(now);
            }
        } else if (now - bench.startUs >= bench.windowS * 1e6) {
            bench.endUs = now;
            bench.cpuEndUs = TickBenchCpuUs();
            bench.sleepsEnd = TickBenchSleeps();
            bench.done = true;
            UiQuitUserInterface();
        } else {
            bench.ticksUs.push_back(now);
        }
    }
    return MAIN_TIMER_Callback(panel, control, event, data, eventData1, eventData2);
}

double TickBenchPercentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(std::ceil(p * values.size())) - 1);
    return values[at];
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

// The machine's own floor: a thread that sleeps to absolute 2 ms deadlines and runs the same idle
// cycle tick, without a toolkit or an event loop.
void TickBenchReference() {
    McycleStateMachine(MC_SIGNAL_INIT);
    CqComQueueInit();
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!bench.done) {
        next.tv_nsec += static_cast<long>(kPeriodUs) * 1000;
        if (next.tv_nsec >= 1'000'000'000L) {
            next.tv_nsec -= 1'000'000'000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        TickBenchMainTimer(0, 0, EVENT_TIMER_TICK, nullptr, 0, 0);
    }
}

// The program's main panel with its two timers; the main timer's callback notes each tick.
bool TickBenchBackend(int argc, char** argv) {
#ifdef TICK_BENCH_WIDGETS
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display of its own only when asked for
#endif
    if (UiInit(argc, argv) != 0) {
        std::fprintf(stderr, "the UI toolkit did not start\n");
        return false;
    }
    UiPanelResource resource = ShellMainPanelResource();
    for (UiCtrlResource& control : resource.controls) {
        if (control.id == MAIN_TIMER) {
            control.callback = TickBenchMainTimer;
        }
    }
    McycleStateMachine(MC_SIGNAL_INIT);
    CqComQueueInit();
    const int panel = UiLoadPanel(resource);
    if (panel < 0) {
        std::fprintf(stderr, "the main panel did not load\n");
        return false;
    }
    HmiSetPanels(HmiPanelIds{panel, TABLE_CPU, TABLE_FILE, TXT_LOG, PROGRESS_RUN, RING_CONNECT, CMD_FLASH_ALL,
                             CMD_ERASE_ALL, CMD_TARGET_RESET});
    UiDisplayPanel(panel);
    UiRunUserInterface();
    UiDiscardPanel(panel);
    return true;
}

void TickBenchReport(const std::string& what, const std::string& loadBefore, bool dump) {
    const std::vector<double>& t = bench.ticksUs;
    const double windowUs = bench.endUs - bench.startUs;
    std::vector<double> intervals, jitter, behind;
    size_t offByMs = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        intervals.push_back(t[i] - t[i - 1]);
        jitter.push_back(std::fabs(t[i] - t[i - 1] - kPeriodUs));
        offByMs += jitter.back() > 1000 ? 1 : 0;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        behind.push_back(std::max(0.0, t[i] - (t[0] + static_cast<double>(i) * kPeriodUs)));
    }
    const double rate = static_cast<double>(t.size()) / (windowUs / 1e6);
    const double cpu = 100.0 * (bench.cpuEndUs - bench.cpuStartUs) / windowUs;
    std::printf("loop             %s\n", what.c_str());
    std::printf("window           %.2f s, load average before %s, after %s\n", windowUs / 1e6,
                loadBefore.c_str(), TickBenchLoad().c_str());
    std::printf("ticks/s          %.2f (%+.3f %% of 500)\n", rate, (rate / 500.0 - 1.0) * 100.0);
    std::printf("interval         median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                TickBenchPercentile(intervals, 0.5) / 1e3, TickBenchPercentile(intervals, 0.99) / 1e3,
                TickBenchPercentile(intervals, 1.0) / 1e3);
    std::printf(
        "jitter p99       %.3f ms (|interval - 2 ms|; p50 %.3f, p90 %.3f); %zu of %zu intervals off by more "
        "than 1 ms\n",
        TickBenchPercentile(jitter, 0.99) / 1e3, TickBenchPercentile(jitter, 0.5) / 1e3,
        TickBenchPercentile(jitter, 0.9) / 1e3, offByMs, intervals.size());
    std::printf("behind p99       %.3f ms (behind the 2 ms grid), max %.3f ms\n",
                TickBenchPercentile(behind, 0.99) / 1e3, TickBenchPercentile(behind, 1.0) / 1e3);
    std::printf("idle CPU         %.2f %% of one core, %.0f wake-ups/s\n", cpu,
                (bench.sleepsEnd - bench.sleepsStart) / (windowUs / 1e6));
    if (dump) {
        for (size_t i = 1; i < t.size(); ++i) {
            if (std::fabs(t[i] - t[i - 1] - kPeriodUs) > 500) {
                std::printf("%10.3f ms  interval %.3f ms\n", (t[i] - t[0]) / 1e3, (t[i] - t[i - 1]) / 1e3);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool reference = false;
    bool dump = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            bench.windowS = std::max(1.0, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--reference") == 0) {
            reference = true;
        } else if (std::strcmp(argv[i], "--dump") == 0) {
            dump = true;
        }
    }
    bench.ticksUs.reserve(static_cast<size_t>(bench.windowS * 1100) + 64);
    const std::string loadBefore = TickBenchLoad();
    std::string what;
    if (reference) {
        TickBenchReference();
        what = "reference: clock_nanosleep to absolute 2 ms deadlines, no toolkit";
    } else {
        if (!TickBenchBackend(argc, argv)) {
            return 1;
        }
        what = TICK_BENCH_BACKEND;
#ifdef TICK_BENCH_WIDGETS
        what += std::string(" (QT_QPA_PLATFORM=") + std::getenv("QT_QPA_PLATFORM") + ")";
#endif
    }
    if (!bench.done || bench.ticksUs.size() < 2) {
        std::fprintf(stderr, "the loop delivered too few ticks\n");
        return 1;
    }
    TickBenchReport(what, loadBefore, dump);
    return 0;
}
