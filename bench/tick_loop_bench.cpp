// The real-time loop of one UI backend (chosen at link time: the headless backend on
// QCoreApplication, or Qt Widgets, by default on the offscreen platform): the program's main
// panel is loaded through the UI services with its two timers, the main timer's callback notes
// the time of every tick before it runs the idle cycle's tick, and after a short warm-up the
// loop is watched for a measuring window (10 s unless --seconds says otherwise):
//
//   ticks/s         ticks delivered per second of the window (nominal 500)
//   interval        median and 99th percentile of the time between consecutive ticks
//   jitter p99      99th percentile of |interval - 2 ms|
//   behind p99      99th percentile of how far each tick is behind its place on the 2 ms grid
//   idle CPU        user + system time of the process (getrusage) over the window, in percent
//                   of one core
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
#include "platform/ui.h"
#include "shell/shell_panels.h"
#include "shell/shell_state.h"

#ifndef TICK_BENCH_BACKEND
#define TICK_BENCH_BACKEND "?"
#endif

namespace {

constexpr double kWarmUpS = 1.0;
constexpr double kPeriodUs = 2000.0;

struct TickBench {
    double windowS = 10.0;
    double startUs = -1;     // first tick of the window
    double endUs = 0;
    double cpuStartUs = 0;
    double cpuEndUs = 0;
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
    auto us = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) * 1e6 + static_cast<double>(tv.tv_usec); };
    return us(usage.ru_utime) + us(usage.ru_stime);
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
                bench.ticksUs.push_back(now);
            }
        } else if (now - bench.startUs >= bench.windowS * 1e6) {
            bench.endUs = now;
            bench.cpuEndUs = TickBenchCpuUs();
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

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            bench.windowS = std::max(1.0, std::atof(argv[i + 1]));
        }
    }
#ifdef TICK_BENCH_WIDGETS
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a display of its own only when asked for
#endif
    const std::string loadBefore = TickBenchLoad();
    if (UiInit(argc, argv) != 0) {
        std::fprintf(stderr, "the UI toolkit did not start\n");
        return 1;
    }
    UiPanelResource resource = ShellMainPanelResource();
    for (UiCtrlResource& control : resource.controls) {
        if (control.id == MAIN_TIMER) {
            control.callback = TickBenchMainTimer;
        }
    }
    bench.ticksUs.reserve(static_cast<size_t>(bench.windowS * 1100) + 64);
    McycleStateMachine(MC_SIGNAL_INIT);
    CqComQueueInit();
    panelMain = UiLoadPanel(resource);
    if (panelMain < 0) {
        std::fprintf(stderr, "the main panel did not load\n");
        return 1;
    }
    UiDisplayPanel(panelMain);
    UiRunUserInterface();
    UiDiscardPanel(panelMain);

    const std::vector<double>& t = bench.ticksUs;
    if (!bench.done || t.size() < 2) {
        std::fprintf(stderr, "the loop delivered too few ticks\n");
        return 1;
    }
    const double windowUs = bench.endUs - bench.startUs;
    std::vector<double> intervals, jitter, behind;
    for (size_t i = 1; i < t.size(); ++i) {
        intervals.push_back(t[i] - t[i - 1]);
        jitter.push_back(std::fabs(t[i] - t[i - 1] - kPeriodUs));
    }
    for (size_t i = 0; i < t.size(); ++i) {
        behind.push_back(std::max(0.0, t[i] - (t[0] + static_cast<double>(i) * kPeriodUs)));
    }
    const double rate = static_cast<double>(t.size()) / (windowUs / 1e6);
    const double cpu = 100.0 * (bench.cpuEndUs - bench.cpuStartUs) / windowUs;
    std::string backend = TICK_BENCH_BACKEND;
#ifdef TICK_BENCH_WIDGETS
    backend += std::string(" (QT_QPA_PLATFORM=") + std::getenv("QT_QPA_PLATFORM") + ")";
#endif
    std::printf("backend          %s\n", backend.c_str());
    std::printf("window           %.2f s, load average before %s, after %s\n", windowUs / 1e6, loadBefore.c_str(),
                TickBenchLoad().c_str());
    std::printf("ticks/s          %.2f (%+.3f %% of 500)\n", rate, (rate / 500.0 - 1.0) * 100.0);
    std::printf("interval         median %.3f ms, p99 %.3f ms, max %.3f ms\n", TickBenchPercentile(intervals, 0.5) / 1e3,
                TickBenchPercentile(intervals, 0.99) / 1e3, TickBenchPercentile(intervals, 1.0) / 1e3);
    std::printf("jitter p99       %.3f ms (|interval - 2 ms|)\n", TickBenchPercentile(jitter, 0.99) / 1e3);
    std::printf("behind p99       %.3f ms (behind the 2 ms grid), max %.3f ms\n", TickBenchPercentile(behind, 0.99) / 1e3,
                TickBenchPercentile(behind, 1.0) / 1e3);
    std::printf("idle CPU         %.2f %% of one core\n", cpu);
    return 0;
}
