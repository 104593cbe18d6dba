// Flash throughput in simulated time: a 256 KiB image programmed into one simulated CPU over the
// in-process serial line, tick by tick (every tick stands for 2 ms; nothing sleeps, so the figures
// are the same on every machine). For each line rate and block size the run reports the
// programming phase's bytes per second of simulated time, its share of the line's limit
// (baud / 10 bytes per second), and its ticks against the lower bound that the protocol's
// stop-and-wait round trips set: every request waits for its answer before the next one goes
// out, and every step of a machine takes one tick. Connect, erase and the final checksum are
// reported apart, in simulated seconds.
//
// The lower bound, per block (all times on the tick grid of T = 2 ms; b = one byte on the line,
// ten bit times: floor(10^7 / baud) us on the in-process line):
//
//   - Every step of a machine takes one tick, so each step without a request costs 1 tick.
//   - A request costs 2 + ceil(R / T) ticks: its step queues the element after the handler of
//     that tick has run (1 tick), the handler of the next tick writes the telegram, and the step
//     sees the answer on the first tick at or after R = 12 b (request telegram) + d (the node's
//     answer delay: SimTiming udAnswerMs, plus udProgramMs for the programming request 0x21)
//     + 12 b (answer telegram), because the read half of the tick only ever finds answers that
//     have arrived whole; that step is the request's last tick.
//   - The raw block (block mode) is queued by the step that takes the 0x33 answer, written by
//     the next tick's handler, seen drained on the first tick at or after L b (L = data bytes of
//     the block), settled one handler pass later (status 3, then 5), and taken by the waiting
//     step on that same tick: 2 + ceil(L b / T) ticks.
//
//   block mode:     8 steps without a request (0x707, 0x71A, 0x708, 0x603, 0x605, the return
//                   through 0x0101, 0x70C, 0x70D) + requests 0x30, 0x33, 0x40/0x0C, 0x21
//                   + the raw block
//   four-byte mode: 3 steps without a request (0x707, 0x71A, 0x70D) + request 0x30
//                   + block size / 4 requests 0x31 + request 0x21
//
// plus the one tick of the pass's first step 0x700. The measured phase runs from that step to the
// step that leaves the last block (state 0x70E); the checksum over the programmed range follows.
//
// 1 KiB blocks at 9600 baud take about 1067 ms on the line, over the default block time-out
// udTime5 of 1000 ms: the connect's block test would fail and the CPU be programmed four bytes per
// request. Those runs raise udTime5 (the settings panel's Time5, --time5 of tessaron-cli) to
// 2000 ms.
//
// The simulated node answers at the exact times of the line (it takes every byte when it arrived
// and sends every answer when it falls due, between the PC's ticks), so a ratio above 1 is the
// tool's own: a step or a tick beyond the round trips and steps counted above.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "firmware/fw_writer.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "sim/sim_node.h"
#include "support/headless_program.h"
#include "support/sim_line.h"
#include "uart/uart.h"

namespace {

constexpr uint32_t kImageBytes = 256u * 1024u;
constexpr uint32_t kAppStart = 0x4000;
constexpr uint32_t kTickMs = 2;
constexpr uint16_t kFlashStart = 0x0700;
constexpr uint16_t kFlashPassEnd = 0x070E;
constexpr uint16_t kEraseStart = 0x0D00;
constexpr int kMaxTicks = 20'000'000;
constexpr const char* kCpuName = "BENCH-M1";

struct FlashCase {
    uint32_t udBaud;
    uint32_t udBlockSize;
    bool bBlockMode;
};

// Ticks of each phase of one connect and flash run.
struct FlashPhases {
    int64_t connect = 0;
    int64_t beforeErase = 0;
    int64_t erase = 0;
    int64_t programming = 0;  // step 0x700 up to the state 0x70E
    int64_t verify = 0;       // checksum and version read, to the idle cycle
};

// ---------------------------------------------------------------- the lower bound

int64_t BenchTicksFor(uint64_t us) {
    const uint64_t tickUs = kTickMs * 1000u;
    return static_cast<int64_t>((us + tickUs - 1) / tickUs);
}

uint64_t BenchByteUs(uint32_t baud) {
    return 10'000'000ull / baud;  // ten bit times, as the in-process line counts them
}

int64_t BenchRequestTicks(uint32_t baud, uint32_t answerDelayMs) {
    const uint64_t roundTripUs = 24 * BenchByteUs(baud) + answerDelayMs * 1000ull;
    return 2 + BenchTicksFor(roundTripUs);
}

int64_t BenchLowerBound(const FlashCase& c, const SimTiming& timing) {
    const int64_t request = BenchRequestTicks(c.udBaud, timing.udAnswerMs);
    const int64_t program = BenchRequestTicks(c.udBaud, timing.udAnswerMs + timing.udProgramMs);
    int64_t perBlock;
    if (c.bBlockMode) {
        const int64_t raw = 2 + BenchTicksFor(c.udBlockSize * BenchByteUs(c.udBaud));
        perBlock = 8 + 3 * request + program + raw;
    } else {
        perBlock = 3 + (1 + c.udBlockSize / 4) * request + program;
    }
    return 1 + perBlock * (kImageBytes / c.udBlockSize);
}

// ---------------------------------------------------------------- the run

void BenchTick() {
    McycleTick();
    HmiGetQueue();
}

bool BenchBusy() {
    return !McycleIsIdle() || UiGetWaitCursor();
}

int64_t BenchRunUntilIdle() {
    int64_t ticks = 0;
    do {
        BenchTick();
        ++ticks;
    } while (BenchBusy() && ticks < kMaxTicks);
    return ticks;
}

int BenchBaudChoice(uint32_t baud) {
    return baud == 9600 ? 1 : baud == 19200 ? 2 : 3;  // entries of the settings panel's speed ring
}

// The settings the operator would make on the settings panel.
void BenchApplySettings(const FlashCase& c) {
    UiFireCtrlEvent(ShellPanelMain(), CMD_SETTINGS, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelSettings(), RING_BAUD, BenchBaudChoice(c.udBaud));
    UiSetCtrlInt(ShellPanelSettings(), CHK_BLOCK_TEST, c.bBlockMode ? 1 : 0);
    UiSetCtrlInt(ShellPanelSettings(), CHK_DEVICE_CHECK, 0);
    const uint64_t blockUs = c.udBlockSize * BenchByteUs(c.udBaud);
    if (c.bBlockMode && blockUs >= 900'000) {
        UiSetCtrlInt(ShellPanelSettings(), NUM_TIME5, 2000);
    }
    UiFireCtrlEvent(ShellPanelSettings(), CMD_SETT_OK, EVENT_COMMIT);
}

std::vector<uint8_t> BenchContainer() {
    FwImageSpec image;
    image.ubImageType = IMG_TYPE_APPLICATION;
    image.uwFirmwareMajor = 4711;
    image.uwFirmwareMinor = 1;
    image.cpuName = kCpuName;
    FwSectionSpec erase;
    erase.udAddress = kAppStart;
    erase.udType = FwMakeSectionType(SECTION_ERASE, 0);
    erase.udSize = kImageBytes;
    image.sections.push_back(erase);
    FwSectionSpec program;
    program.udAddress = kAppStart;
    program.udType = FwMakeSectionType(SECTION_PROGRAM, 0);
    program.ubData = FwMakeDemoApp(kImageBytes, 7, image.uwFirmwareMajor, image.uwFirmwareMinor);
    image.sections.push_back(std::move(program));
    FwContainerSpec container;
    container.version = "BENCH";
    container.images.push_back(FwWriteImage(image));
    return FwWriteContainer(container);
}

bool BenchLogHas(const std::string& line) {
    for (const std::string& have : TestLogLines()) {
        if (have == line) {
            return true;
        }
    }
    return false;
}

// Connects to a one-CPU node and flashes the image; an empty string when it went as intended,
// else what went wrong.
std::string BenchFlashOnce(const FlashCase& c, SimTiming& timing, FlashPhases& phases) {
    if (!TestStartProgram()) {
        return "program did not start";
    }
    BenchApplySettings(c);

    SimNodeConfig config = SimDefaultConfig(1);
    config.ubNodeNo = 1;
    SimCpuSetName(config.cpu[0], kCpuName);
    config.cpu[0].ubBlockUnits = static_cast<uint8_t>(c.udBlockSize / 256);
    config.cpu[0].udAppStart = kAppStart;
    config.cpu[0].udFlashSize = kAppStart + 2 * kImageBytes;
    timing = config.timing;
    SimNodePtr node = SimNodeCreate(config);
    const SimLineOnCom1 line(*node);

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tessaron-flash-bench-" + std::to_string(getpid()) + ".fct"))
                                 .string();
    const std::vector<uint8_t> bytes = BenchContainer();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    UiHeadlessSetFileSelection(1, path);
    UiFireCtrlEvent(ShellPanelMain(), CMD_OPEN_FW, EVENT_COMMIT);
    std::filesystem::remove(path);
    if (!McycleFirmwareReady()) {
        return "firmware file not accepted";
    }

    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "1");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);  // the operator's entry
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
    UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
    phases.connect = BenchRunUntilIdle();
    if (!McycleIsConnected()) {
        return "not connected";
    }
    if (((McycleCpu(0).udCpuFlags & CPU_BLOCK_MODE) != 0) != c.bBlockMode) {
        return "block mode not as chosen";
    }
    SimNodeDump dump;
    SimNodeGetDump(*node, dump);
    if (dump.udLineBaud != c.udBaud) {
        return "line runs at " + std::to_string(dump.udLineBaud) + " baud";
    }

    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    UiHeadlessSetConfirmAnswer(1);  // a blank node: "... Flash ...?": yes
    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    int64_t tick = 0;
    int64_t eraseAt = -1, flashAt = -1, passEndAt = -1;
    do {
        BenchTick();
        ++tick;
        if (eraseAt < 0 && McycleState() == kEraseStart) {
            eraseAt = tick;
        } else if (flashAt < 0 && McycleState() == kFlashStart) {
            flashAt = tick;
        } else if (flashAt >= 0 && passEndAt < 0 && McycleState() == kFlashPassEnd) {
            passEndAt = tick;
        }
    } while (BenchBusy() && tick < kMaxTicks);
    TestDrainLineQueue();
    if (!BenchLogHas("FW FLASH: FINISHED O.K.") || eraseAt < 0 || flashAt < 0 || passEndAt < 0) {
        return "flash run failed:\n" + TestLogText();
    }
    SimNodeGetDump(*node, dump);
    if (!dump.cpu[0].bAppCrcMatch) {
        return "the CPU does not hold the image";
    }
    phases.beforeErase = eraseAt;
    phases.erase = flashAt - eraseAt;
    phases.programming = passEndAt - flashAt;
    phases.verify = tick - passEndAt;
    return "";
}

double BenchSeconds(int64_t ticks) {
    return static_cast<double>(ticks) * kTickMs / 1000.0;
}

// One deterministic run per case; the reported time is simulated time of the programming phase.
void BM_FlashSimulated(benchmark::State& state, FlashCase c) {
    FlashPhases phases;
    SimTiming timing;
    for (auto _ : state) {
        const std::string failure = BenchFlashOnce(c, timing, phases);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetIterationTime(BenchSeconds(phases.programming));
    }
    const double seconds = BenchSeconds(phases.programming);
    const double bytesPerSecond = kImageBytes / seconds;
    const int64_t bound = BenchLowerBound(c, timing);
    state.counters["B/s"] = bytesPerSecond;
    state.counters["line%"] = 100.0 * bytesPerSecond / (c.udBaud / 10.0);
    state.counters["ticks"] = static_cast<double>(phases.programming);
    state.counters["bound"] = static_cast<double>(bound);
    state.counters["vs_bound"] = static_cast<double>(phases.programming) / static_cast<double>(bound);
    state.counters["connect_s"] = BenchSeconds(phases.connect);
    state.counters["erase_s"] = BenchSeconds(phases.erase);
    state.counters["verify_s"] = BenchSeconds(phases.verify);
}

[[maybe_unused]] const bool registered = [] {
    for (uint32_t baud : {9600u, 19200u, 38400u}) {
        for (uint32_t block : {256u, 512u, 1024u}) {
            const std::string name =
                "BM_FlashSimulated/" + std::to_string(baud) + "Bd/block" + std::to_string(block);
            benchmark::RegisterBenchmark(name.c_str(), BM_FlashSimulated, FlashCase{baud, block, true})
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
        const std::string name = "BM_FlashSimulated/" + std::to_string(baud) + "Bd/four-byte512";
        benchmark::RegisterBenchmark(name.c_str(), BM_FlashSimulated, FlashCase{baud, 512, false})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    return true;
}();

}  // namespace
