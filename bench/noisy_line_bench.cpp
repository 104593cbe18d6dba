// Whole-node flashes over a noisy line in simulated time: the three-CPU demo node (8 KiB per CPU),
// connect and flash, with lost and damaged answers at 1, 3 and 10 % each, and 3 % of the answers
// 300 ms late on top of 3 % + 3 %, in block mode and in four-byte mode, over the serial line and
// through the Ethernet gateway. For each case 200 runs with seeds 1..200; reported are the share
// of runs that verified every CPU, runs that claimed a success that did not happen (must be 0),
// the mean and 95th-percentile simulated time of the verified runs against the clean line of the
// same transport and mode, and where the extra time went: the connect, and the requests of the
// flash by kind (erase: size, erase and status; block: announcement, check and programming;
// buffer: clear and fill; checksum: the target's CRC-32), each as the mean over the verified runs
// less the clean run's. The remainder (steps, raw blocks, the version read-back) is "other".
//
// Serial: the in-process line, clocked by the tick counter. Gateway: the simulated gateway on a
// loopback UDP socket, served before and after every tick at the tick counter's time, so the
// datagrams pass at once and only the ticks count (simulated time, as for the serial line).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#include "m16flash/m16flash.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "sim/sim_gateway.h"
#include "sim/sim_node.h"
#include "support/headless_program.h"
#include "uart/uart.h"

namespace {

constexpr int kSeeds = 200;  // TESSARON_NOISY_SEEDS=N for a quicker look, TESSARON_NOISY_SEED=N for one

int NoisySeedCount() {
    const char* text = std::getenv("TESSARON_NOISY_SEEDS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : kSeeds;
}
constexpr int64_t kMaxTicks = 1'000'000;
constexpr uint32_t kAppStart = 0x4000;

struct NoisyCase {
    bool bGateway;
    bool bBlockMode;
    uint16_t uwPermille;  // lost and damaged, each
    uint8_t ubLatePercent = 0;
    uint32_t udLateMs = 0;
};

// Where a run's time went, ms of simulated time.
constexpr int kParts = 6;  // connect, erase, block, buffer, checksum, other
const char* const kPartNames[kParts] = {"connect", "erase", "block", "buffer", "checksum", "other"};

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
    bool bLied = false;
    int64_t ticks = 0;
    double partMs[kParts] = {};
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
    faults.ubLatePercent = c.ubLatePercent;
    faults.udLateMs = c.udLateMs;
    SimNodeSetFaults(*node, faults);
    if (std::getenv("TESSARON_NOISY_TRACE") != nullptr) {
        SimNodeSetTrace(
            *node, true, [](void*, const char* line) { std::fprintf(stderr, "%s\n", line); }, nullptr);
        CqSetTraceSink([](const char* line) { std::fprintf(stderr, "queue: %s\n", line); });
    }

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
            UiFireCtrlEvent(ShellPanelMain(), fields[i], EVENT_COMMIT);  // the operator's entry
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
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);  // the operator's entry
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, c.bGateway ? RING_CONNECT_UDP : 1);
    UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
    runUntilIdle();
    run.partMs[0] = static_cast<double>(run.ticks) * 2;
    if (McycleIsConnected()) {
        M16FlashKindTimeReset();
        const int64_t flashStart = run.ticks;
        UiHeadlessSetConfirmAnswer(1);  // "Node 17 is blank: ... Flash ...?": yes
        UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
        runUntilIdle();
        const uint8_t kinds[4] = {M16_KIND_ERASE, M16_KIND_BLOCK, M16_KIND_BUFFER, M16_KIND_CHECKSUM};
        double named = 0;
        for (int k = 0; k < 4; ++k) {
            run.partMs[1 + k] = M16FlashKindTimeMs(kinds[k]);
            named += run.partMs[1 + k];
        }
        run.partMs[5] = static_cast<double>(run.ticks - flashStart) * 2 - named;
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
    run.bLied = finished && !held;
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
        // A run that failed and said so: its first error line says where (a CPU missing at the
        // connect is named by the flash run's refusal).
        std::string why = "no error line";
        for (const std::string& line : TestLogLines()) {
            if (line.find("ERROR") != std::string::npos || line.find("cannot") != std::string::npos ||
                line.find("failed") != std::string::npos ||
                line.find("did not answer") != std::string::npos ||
                line.find("NOT GOOD") != std::string::npos) {
                why = line;
                break;
            }
        }
        if (std::getenv("TESSARON_NOISY_LOG") != nullptr) {
            std::fprintf(stderr, "--- log\n%s---\n", TestLogText().c_str());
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

double NoisySeconds(double ticks) {
    return ticks * 2 / 1000.0;
}

struct NoisyFigures {
    double meanTicks = 0;
    double partMs[kParts] = {};
};

// The clean line's figures, per transport and mode.
std::map<int, NoisyFigures> noisyClean;

void BM_NoisyLine(benchmark::State& state, NoisyCase c) {
    const std::string container = NoisyContainer();
    const int key = (c.bGateway ? 2 : 0) + (c.bBlockMode ? 1 : 0);
    const bool clean = c.uwPermille == 0 && c.ubLatePercent == 0;
    for (auto _ : state) {
        int verified = 0;
        int lied = 0;
        std::vector<int64_t> ticks;
        NoisyFigures figures;
        const int seeds = clean ? 1 : NoisySeedCount();
        const char* only = std::getenv("TESSARON_NOISY_SEED");  // one seed alone, to follow it
        for (int seed = 1; seed <= seeds; ++seed) {
            if (!clean && only != nullptr && std::atoi(only) != seed) {
                continue;
            }
            const NoisyRun run = NoisyFlashOnce(c, static_cast<uint32_t>(seed), container);
            lied += run.bLied ? 1 : 0;
            if (run.bVerified) {
                ++verified;
                ticks.push_back(run.ticks);
                figures.meanTicks += static_cast<double>(run.ticks);
                for (int p = 0; p < kParts; ++p) {
                    figures.partMs[p] += run.partMs[p];
                }
            }
        }
        if (verified > 0) {
            figures.meanTicks /= verified;
            for (double& ms : figures.partMs) {
                ms /= verified;
            }
        }
        std::sort(ticks.begin(), ticks.end());
        const double p95 =
            ticks.empty() ? 0.0
                          : static_cast<double>(ticks[std::min(ticks.size() - 1, ticks.size() * 95 / 100)]);
        state.SetIterationTime(NoisySeconds(figures.meanTicks));
        if (clean) {
            noisyClean[key] = figures;
        }
        const NoisyFigures base = noisyClean.count(key) != 0 ? noisyClean[key] : NoisyFigures{};
        state.counters["verified%"] = 100.0 * verified / seeds;
        state.counters["lied"] = lied;
        state.counters["mean_s"] = NoisySeconds(figures.meanTicks);
        state.counters["p95_s"] = NoisySeconds(p95);
        state.counters["x_clean"] =
            base.meanTicks > 0 && verified > 0 ? figures.meanTicks / base.meanTicks : 0.0;
        for (int p = 0; p < kParts; ++p) {
            state.counters[std::string("+") + kPartNames[p] + "_s"] =
                verified > 0 ? (figures.partMs[p] - base.partMs[p]) / 1000.0 : 0.0;
        }
    }
    std::filesystem::remove(container);
}

[[maybe_unused]] const bool registered = [] {
    for (bool gateway : {false, true}) {
        for (bool block : {true, false}) {
            const NoisyCase cases[] = {{gateway, block, 0},
                                       {gateway, block, 10},
                                       {gateway, block, 30},
                                       {gateway, block, 100},
                                       {gateway, block, 30, 3, 300}};
            for (const NoisyCase& c : cases) {
                std::string name = std::string("BM_NoisyLine/") + (gateway ? "gateway" : "serial") + "/" +
                                   (block ? "block" : "four-byte") + "/" + std::to_string(c.uwPermille / 10) +
                                   "%+" + std::to_string(c.uwPermille / 10) + "%";
                if (c.ubLatePercent != 0) {
                    name +=
                        "+" + std::to_string(c.ubLatePercent) + "%late" + std::to_string(c.udLateMs) + "ms";
                }
                benchmark::RegisterBenchmark(name.c_str(), BM_NoisyLine, c)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond);
            }
        }
    }
    return true;
}();

}  // namespace
