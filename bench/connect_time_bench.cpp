// Connect time in simulated time: a three-CPU node 17 (CPUs at 0, 18 and 19) connected over the
// in-process serial line at the default settings, tick by tick (every tick stands for 2 ms;
// nothing sleeps). The node either runs its applications (the connect first switches the first
// CPU to its bootloader) or is blank and waits in its bootloaders. Without a list of expected CPUs the
// connect also probes the five empty addresses 20..24, each until its time-out (Time2 + 500 ms); with the
// list 0,18,19 (tessaron-cli --cpus 0,18,19 or --expect-device KVU7-M-OPAL-XS) it probes only the two CPUs
// that are there. The reported time is the simulated seconds from the connect command to the idle cycle.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "shell/shell_command_layer.h"
#include "sim/sim_node.h"
#include "support/headless_program.h"
#include "support/sim_app.h"
#include "support/sim_line.h"
#include "uart/uart.h"

namespace {

constexpr int64_t kMaxTicks = 2'000'000;
constexpr uint8_t kNodeNo = 17;

struct ConnectCase {
    bool bApplications;         // applications in place, the first CPU running its own
    std::vector<uint8_t> cpus;  // the expected CPUs; empty = every index searched
};

SimNodeConfig BenchThreeCpuNode(bool applications) {
    SimNodeConfig config = SimDefaultConfig(3);
    if (!applications) {
        config.bStartInBoot = true;
        config.ubSdoVariant = SIM_SDO_NONE;
    }
    config.ubNodeNo = kNodeNo;
    SimCpuSetName(config.cpu[0], "ZQ1-M300");
    SimCpuSetName(config.cpu[1], "ZQ1_N060");
    SimCpuSetName(config.cpu[2], "VY5_M060");
    return config;
}

// Connects and returns the ticks to the idle cycle, or -1 (with the reason) when it failed.
int64_t BenchConnectOnce(const ConnectCase& c, std::string& failure) {
    if (!TestStartProgram()) {
        failure = "program did not start";
        return -1;
    }
    SimNodePtr node = SimNodeCreate(BenchThreeCpuNode(c.bApplications));
    for (int cpu = 0; cpu < 3 && c.bApplications; ++cpu) {
        SimLoadApp(*node, cpu, 0x4000, 281, 3);
    }
    const SimLineOnCom1 line(*node);

    ShellConnectChoice choice{};
    choice.ring = 1;
    choice.ubNodeNo = kNodeNo;
    choice.expectedCpus = c.cpus;
    ShellCmdConnect(choice);
    int64_t ticks = 0;
    do {
        McycleTick();
        HmiGetQueue();
        ++ticks;
    } while ((!McycleIsIdle() || UiGetWaitCursor()) && ticks < kMaxTicks);
    if (!McycleIsConnected() || McycleConnectedCpuCount() != 3) {
        failure = "the three CPUs were not connected";
        return -1;
    }
    return ticks;
}

void BM_ConnectSimulated(benchmark::State& state, ConnectCase c) {
    int64_t ticks = 0;
    for (auto _ : state) {
        std::string failure;
        ticks = BenchConnectOnce(c, failure);
        if (ticks < 0) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetIterationTime(static_cast<double>(ticks) * MC_TICK_MS / 1000.0);
    }
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["connect_s"] = static_cast<double>(ticks) * MC_TICK_MS / 1000.0;
}

BENCHMARK_CAPTURE(BM_ConnectSimulated, apps_all_indices, ConnectCase{true, {}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ConnectSimulated, apps_cpus_0_18_19, ConnectCase{true, {0, 18, 19}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ConnectSimulated, blank_all_indices, ConnectCase{false, {}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ConnectSimulated, blank_cpus_0_18_19, ConnectCase{false, {0, 18, 19}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
