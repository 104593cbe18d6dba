// The real-time loop of one UI backend (chosen at link time: the headless backend on its own
// loop of Asio timers, Qt Widgets, by default on the offscreen platform, or on Windows the Win32
// backend): the program's main panel is loaded through the UI services with its two timers, the
// main timer's callback notes the time of every tick before it runs the idle cycle's tick, and
// after a short warm-up the loop is watched for a measuring window (10 s unless --seconds says
// otherwise):
//
//   ticks/s         ticks delivered per second of the window (nominal 500)
//   interval        median and 99th percentile of the time between consecutive ticks
//   jitter p99      99th percentile of |interval - 2 ms| (with its median and 90th percentile)
//   behind p99      99th percentile of how far each tick is behind its place on the 2 ms grid
//   idle CPU        user + system time of the process over the window, in percent of one core,
//                   and the wake-ups per second (voluntary context switches; Linux only)
//
// With --reference the program runs no toolkit at all: a bare loop that sleeps to the next 2 ms
// deadline and notes its wake-ups, measured the same way. It shows what the machine itself
// allows; whatever the backends add on top of it is theirs. --dump lists every interval more than
// 0.5 ms off. With --log-lines N the log holds N lines before the loop starts (the time until
// they show is printed) and gets a line every other tick while it is measured: the loop with a
// long, growing log.
//
// This is a real-time measurement: run it on a quiet machine (the load average is printed).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "hmi/hmi_panels.h"
#include "shell/shell_panels.h"
#include "tick_bench_system.h"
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
    int panel = 0;
    long logLines = 0;       // --log-lines: lines in the log before the loop starts
    double loopStartUs = 0;  // the loop was entered
    double logShownUs = -1;  // the first tick after it: the preloaded lines are in the control
    long ticks = 0;
};

TickBench bench;

// The main timer's callback in this program: note the tick, then the cycle's own tick.
int TickBenchMainTimer(int panel, int control, int event, void* data, int eventData1, int eventData2) {
    if (event == EVENT_TIMER_TICK && !bench.done) {
        const double now = TickBenchNowUs();
        if (bench.firstTickUs < 0) {
            bench.firstTickUs = now;
            bench.logShownUs = now;
        }
        if (bench.logLines > 0 && ++bench.ticks % 2 == 0) {
            UiTextBoxAppend(bench.panel, TXT_LOG,
                            "FW FLASH: Block " + std::to_string(bench.ticks) + " written\n");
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

// The machine's own floor: a thread that sleeps to absolute 2 ms deadlines and runs the same idle
// cycle tick, without a toolkit or an event loop.
void TickBenchReference() {
    McycleStateMachine(MC_SIGNAL_INIT);
    CqComQueueInit();
    double next = TickBenchNowUs();
    while (!bench.done) {
        next += kPeriodUs;
        TickBenchSleepUntil(next);
        TickBenchMainTimer(0, 0, EVENT_TIMER_TICK, nullptr, 0, 0);
    }
}

// The program's main panel with its two timers; the main timer's callback notes each tick.
bool TickBenchBackend(int argc, char** argv) {
#ifdef TICK_BENCH_WIDGETS
    TickBenchDefaultEnv("QT_QPA_PLATFORM", "offscreen");  // a display of its own only when asked for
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
    bench.panel = panel;
    for (long line = 0; line < bench.logLines; ++line) {
        UiTextBoxAppend(panel, TXT_LOG, "FW FLASH: Block " + std::to_string(line) + ": ................\n");
    }
    bench.loopStartUs = TickBenchNowUs();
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
    if (bench.sleepsStart >= 0) {
        std::printf("idle CPU         %.2f %% of one core, %.0f wake-ups/s\n", cpu,
                    (bench.sleepsEnd - bench.sleepsStart) / (windowUs / 1e6));
    } else {
        std::printf("idle CPU         %.2f %% of one core\n", cpu);
    }
    if (bench.logLines > 0) {
        std::printf(
            "log              %ld lines shown %.0f ms after the loop started, a line every 4 ms after\n",
            bench.logLines, (bench.logShownUs - bench.loopStartUs) / 1e3);
    }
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
        } else if (std::strcmp(argv[i], "--log-lines") == 0 && i + 1 < argc) {
            bench.logLines = std::max(0L, std::atol(argv[++i]));
        }
    }
    bench.ticksUs.reserve(static_cast<size_t>(bench.windowS * 1100) + 64);
    const std::string loadBefore = TickBenchLoad();
    std::string what;
    if (reference) {
        TickBenchReference();
        what = "reference: sleeps to absolute 2 ms deadlines, no toolkit";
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
