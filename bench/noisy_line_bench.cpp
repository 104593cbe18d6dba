// Whole-node flashes over a noisy line in simulated time: the three-CPU demo node (8 KiB per CPU),
// connect and flash, with lost and damaged answers at 1, 3 and 10 % each, in block mode and in
// four-byte mode, over the serial line and through the Ethernet gateway. For each case SEEDS runs
// with seeds 1..SEEDS; reported are the share of runs that verified every CPU and the mean
// simulated time of those runs against the clean line of the same transport and mode.
//
// Serial: the in-process line, clocked by the tick counter. Gateway: the simulated gateway on a
// loopback UDP socket, served before and after every tick at the tick counter's time, so the
// datagrams pass at once and only the ticks count (simulated time, as for the serial line).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "firmware/fw_writer.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "sim/sim_gateway.h"
#include "sim/sim_node.h"
#include "support/headless_program.h"
#include "uart/uart.h"

namespace {

constexpr int kSeeds = 20;
constexpr int64_t kMaxTicks = 1'000'000;
constexpr uint32_t kAppStart = 0x4000;

struct NoisyCase {
    bool bGateway;
    bool bBlockMode;
    uint16_t uwPermille;  // lost and damaged, each
};

std::string NoisyContainer() {
    FwContainerSpec container;
    container.version = "P0281-03";
    const char* names[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};
    for (int cpu = 0; cpu < 3; ++cpu) {
        FwImageSpec image;
        image.ubImageType = IMG_TYPE_APPLICATION;
        image.uwFirmwareMajor = 281;
        image.uwFirmwareMinor = 3;
        image.cpuName = names[cpu];
        FwSectionSpec erase;
        erase.udAddress = kAppStart;
        erase.udType = FwMakeSectionType(SECTION_ERASE, 0);
        erase.udSize = 0x10000;
        image.sections.push_back(erase);
        FwSectionSpec program;
        program.udAddress = kAppStart;
        program.udType = FwMakeSectionType(SECTION_PROGRAM, 0);
        program.ubData = FwMakeDemoApp(0x2000, static_cast<uint32_t>(cpu + 1), 281, 3);
        image.sections.push_back(std::move(program));
        container.images.push_back(FwWriteImage(image));
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tessaron-noisy-bench-" + std::to_string(getpid()) + ".fct"))
                                 .string();
    const std::vector<uint8_t> bytes = FwWriteContainer(container);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

bool NoisyBusy() {
    return !McycleIsIdle() || UiGetWaitCursor();
}

struct NoisyRun {
    bool bVerified = false;
    int64_t ticks = 0;
};

// One connect and flash; verified when the run said "FINISHED O.K." and every CPU holds its image.
NoisyRun NoisyFlashOnce(const NoisyCase& c, uint32_t seed, const std::string& container) {
    NoisyRun run;
    SimNodeConfig config = SimDefaultConfig(3);
    config.ubNodeNo = 17;
    SimCpuSetName(config.cpu[0], "ZQ1-M300");
    SimCpuSetName(config.cpu[1], "ZQ1_N060");
    SimCpuSetName(config.cpu[2], "VY5_M060");
    SimNodePtr node = SimNodeCreate(config);
    SimFaults faults;
    faults.udSeed = seed;
    faults.uwDropPermille = c.uwPermille;
    faults.uwCorruptPermille = c.uwPermille;
    SimNodeSetFaults(*node, faults);

    SimGateway gateway;
    SerLink link;
    std::vector<std::string> options;
    if (c.bGateway) {
        if (SimGatewayOpen(gateway, "127.0.0.1", 0) != 0) {
            return run;
        }
        options.push_back("-udpportdest:" + std::to_string(gateway.uwPort));
    }
    if (!TestStartProgram(options)) {
        return run;
    }
    UiFireCtrlEvent(ShellPanelMain(), CMD_SETTINGS, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelSettings(), CHK_BLOCK_TEST, c.bBlockMode ? 1 : 0);
    UiFireCtrlEvent(ShellPanelSettings(), CMD_SETT_OK, EVENT_COMMIT);
    if (c.bGateway) {
        const int fields[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
        const int octets[4] = {127, 0, 0, 1};
        for (int i = 0; i < 4; ++i) {
            UiSetCtrlInt(ShellPanelMain(), fields[i], octets[i]);
        }
    } else {
        SerLinkInit(link, CqTimerGetCurrentTime);
        SimNodeAttachLink(*node, link);
        SerAttachLink(1, &link);
    }
    UiHeadlessSetFileSelection(1, container);
    UiFireCtrlEvent(ShellPanelMain(), CMD_OPEN_FW, EVENT_COMMIT);

    auto tick = [&] {
        if (c.bGateway) {
            SimGatewayPoll(*node, gateway, CqTimerGetCurrentTime());
        }
        McycleTick();
        if (c.bGateway) {
            SimGatewayPoll(*node, gateway, CqTimerGetCurrentTime());
        }
        HmiGetQueue();
        ++run.ticks;
    };
    auto runUntilIdle = [&] {
        tick();
        while (NoisyBusy() && run.ticks < kMaxTicks) {
            tick();
        }
        TestDrainLineQueue();
    };
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, c.bGateway ? RING_CONNECT_UDP : 1);
    UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
    runUntilIdle();
    if (McycleIsConnected()) {
        UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
        runUntilIdle();
    }
    bool finished = false;
    for (const std::string& line : TestLogLines()) {
        finished = finished || line == "FW FLASH: FINISHED O.K.";
    }
    SimNodeDump dump;
    SimNodeGetDump(*node, dump);
    bool held = true;
    for (int cpu = 0; cpu < 3; ++cpu) {
        held = held && dump.cpu[cpu].bAppCrcMatch && dump.cpu[cpu].uwFirmwareMinor == 3;
    }
    run.bVerified = finished && held;
    if (finished && !held) {
        // A run that lied: everything needed to follow it, the tool's log and the node's state.
        std::fprintf(stderr,
                     "%s %s, lost %u and damaged %u per mille, seed %u: \"FINISHED O.K.\" but not every CPU "
                     "holds its image\n",
                     c.bGateway ? "gateway" : "serial", c.bBlockMode ? "block" : "four-byte", c.uwPermille,
                     c.uwPermille, seed);
        std::fprintf(stderr, "--- log\n%s--- node\n%s---\n", TestLogText().c_str(),
                     SimNodeDumpText(dump).c_str());
    }
    if (!finished) {
        // A run that failed and said so: its first error line says where.
        std::string why = "no error line";
        for (const std::string& line : TestLogLines()) {
            if (line.find("ERROR") != std::string::npos || line.find("cannot") != std::string::npos ||
                line.find("failed") != std::string::npos) {
                why = line;
                break;
            }
        }
        std::fprintf(stderr, "%s %s, lost %u and damaged %u per mille, seed %u: failed after %.1f s: %s\n",
                     c.bGateway ? "gateway" : "serial", c.bBlockMode ? "block" : "four-byte", c.uwPermille,
                     c.uwPermille, seed, static_cast<double>(run.ticks) * 2 / 1000.0, why.c_str());
    }
    if (c.bGateway) {
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 0);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        SimGatewayClose(gateway);
    } else {
        UartCloseCom(1);
        SerAttachLink(1, nullptr);
        SimNodeDetachLink(*node, link);
    }
    return run;
}

double NoisySeconds(int64_t ticks) {
    return static_cast<double>(ticks) * 2 / 1000.0;
}

// Mean ticks of the clean line, per transport and mode.
std::map<int, double> noisyClean;

void BM_NoisyLine(benchmark::State& state, NoisyCase c) {
    const std::string container = NoisyContainer();
    int verified = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        verified = 0;
        ticks = 0;
        const int seeds = c.uwPermille == 0 ? 1 : kSeeds;
        for (int seed = 1; seed <= seeds; ++seed) {
            const NoisyRun run = NoisyFlashOnce(c, static_cast<uint32_t>(seed), container);
            if (run.bVerified) {
                ++verified;
                ticks += run.ticks;
            }
        }
        const double mean = verified > 0 ? static_cast<double>(ticks) / verified : 0.0;
        state.SetIterationTime(NoisySeconds(static_cast<int64_t>(mean)));
        const int key = (c.bGateway ? 2 : 0) + (c.bBlockMode ? 1 : 0);
        if (c.uwPermille == 0) {
            noisyClean[key] = mean;
        }
        const int seedsRun = c.uwPermille == 0 ? 1 : kSeeds;
        state.counters["verified%"] = 100.0 * verified / seedsRun;
        state.counters["mean_s"] = NoisySeconds(static_cast<int64_t>(mean));
        const double clean = noisyClean.count(key) != 0 ? noisyClean[key] : 0.0;
        state.counters["overhead%"] = clean > 0 && mean > 0 ? 100.0 * (mean - clean) / clean : 0.0;
    }
    std::filesystem::remove(container);
}

[[maybe_unused]] const bool registered = [] {
    for (bool gateway : {false, true}) {
        for (bool block : {true, false}) {
            for (uint16_t permille : {0, 10, 30, 100}) {
                const std::string name = std::string("BM_NoisyLine/") + (gateway ? "gateway" : "serial") +
                                         "/" + (block ? "block" : "four-byte") + "/" +
                                         std::to_string(permille / 10) + "%+" +
                                         std::to_string(permille / 10) + "%";
                benchmark::RegisterBenchmark(name.c_str(), BM_NoisyLine, NoisyCase{gateway, block, permille})
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond);
            }
        }
    }
    return true;
}();

}  // namespace
