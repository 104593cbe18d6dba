#include "cycle/mcycle_progress.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_bar_text.h"
#include "cycle/mcycle_flash_decision.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "firmware/fw_records.h"
#include "hmi/hmi_progress.h"

namespace {

// Share of a CPU's work before programming starts, and after it ends.
constexpr double MC_PROGRESS_ERASED = 0.05;
constexpr double MC_PROGRESS_PROGRAMMED = 0.95;
// The time left is estimated once this many blocks of the run are through, and this long in.
constexpr uint32_t MC_PROGRESS_ESTIMATE_BLOCKS = 3;
constexpr uint32_t MC_PROGRESS_ESTIMATE_MS = 2000;

uint8_t McycleOuterMachine() {
    const uint16_t outer = swStackPointer > 0 ? uwMcStackMemory[0] : uwMcycleState;
    return static_cast<uint8_t>(outer >> 8);
}

double McycleProgrammedShare() {
    if (FlashData.uwBlockCount == 0) {
        return MC_PROGRESS_ERASED;
    }
    const double done = static_cast<double>(FlashData.uwBlockIndex) / FlashData.uwBlockCount;
    return MC_PROGRESS_ERASED + (MC_PROGRESS_PROGRAMMED - MC_PROGRESS_ERASED) * done;
}

// The CPU worked on is through with erasing and programming: its version is read back or the
// run passes on to the next CPU.
bool McycleCpuDone() {
    return CpuSwitch < MC_CPU_ROWS && McRunResult.cpu[CpuSwitch].ubResult != MC_CPU_NOT_DONE;
}

// A CPU's share of the run: the bytes of its image; an erase, or a CPU without an image, counts
// as much as the average image, and at least one.
double McycleCpuWeight(unsigned row, double average) {
    if (McRunResult.ubKind == MC_RUN_KIND_ERASE) {
        return 1.0;
    }
    const int image = McycleFlashFindImage(CpuData[row]);
    if (image < 0) {
        return average;
    }
    const uint32_t bytes = FwContData().ptrImage[static_cast<size_t>(image)].udImageSize;
    return bytes > 0 ? static_cast<double>(bytes) : average;
}

// Of the whole run: the CPUs before the one worked on, and its share of its own weight.
double McycleRunShare(unsigned cpus, double share) {
    double known = 0.0;
    unsigned counted = 0;
    for (unsigned row = 0; row < cpus; ++row) {
        const int image = McRunResult.ubKind == MC_RUN_KIND_ERASE ? -1 : McycleFlashFindImage(CpuData[row]);
        if (image >= 0 && FwContData().ptrImage[static_cast<size_t>(image)].udImageSize > 0) {
            known += FwContData().ptrImage[static_cast<size_t>(image)].udImageSize;
            ++counted;
        }
    }
    const double average = counted > 0 ? known / counted : 1.0;
    double before = 0.0;
    double total = 0.0;
    for (unsigned row = 0; row < cpus; ++row) {
        const double weight = McycleCpuWeight(row, average);
        total += weight;
        if (row < CpuSwitch) {
            before += weight;
        } else if (row == CpuSwitch) {
            before += weight * share;
        }
    }
    return total > 0.0 ? before / total : 0.0;
}

// The highest percentage of the run going on: a second pass or a block sent again starts its
// count anew, and the bar must not go back.
uint8_t ubMcProgressHigh = 0;
// For the time left: when the run began, and the blocks written since.
bool mcProgressRunSeen = false;
uint32_t udMcProgressStartMs = 0;
uint32_t udMcProgressBlocks = 0;
uint16_t uwMcProgressLastBlock = 0;

uint32_t McycleSecondsLeft(double whole) {
    const uint32_t elapsed = CqTimerGetCurrentTime() - udMcProgressStartMs;
    if (udMcProgressBlocks < MC_PROGRESS_ESTIMATE_BLOCKS || elapsed < MC_PROGRESS_ESTIMATE_MS ||
        whole <= 0.0 || whole >= 1.0) {
        return 0;
    }
    const double left = elapsed * (1.0 - whole) / whole / 1000.0;
    return left < 1.0 ? 1 : static_cast<uint32_t>(left + 0.5);
}

// Counts the blocks of the run as the block index moves on.
void McycleCountBlocks(bool programming) {
    if (programming && FlashData.uwBlockIndex != uwMcProgressLastBlock) {
        ++udMcProgressBlocks;
    }
    uwMcProgressLastBlock = FlashData.uwBlockIndex;
}

McBarRecord mcProgressPushed;  // what the operator interface was last given
bool mcProgressPushedOnce = false;

}  // namespace

void McycleProgressForget() {
    mcProgressPushedOnce = false;
    McycleBarForget();
}

void McycleGetProgress(McProgressRecord& progress) {
    progress = McProgressRecord{false, 0, 0, "", "", "", 0};
    const uint8_t outer = McycleOuterMachine();
    if (outer != (MC_MACHINE_FLASH_CONTROL >> 8) && outer != (MC_MACHINE_BOOT_UPDATE >> 8)) {
        ubMcProgressHigh = 0;
        mcProgressRunSeen = false;
        return;
    }
    if (!mcProgressRunSeen) {
        mcProgressRunSeen = true;
        udMcProgressStartMs = CqTimerGetCurrentTime();
        udMcProgressBlocks = 0;
        uwMcProgressLastBlock = FlashData.uwBlockIndex;
    }
    double share = 0.0;
    // Between a sub-machine's end and its caller's return the state is idle for one tick; the
    // caller waiting on the stack is what is going on.
    const uint16_t current = uwMcycleState == MC_STATE_IDLE && swStackPointer > 0
                                 ? uwMcStackMemory[swStackPointer - 1]
                                 : uwMcycleState;
    switch (static_cast<uint8_t>(current >> 8)) {
        case MC_MACHINE_ERASE >> 8:
            progress.chPhase = "erasing";
            McycleEraseWaitText(progress.chWait, sizeof progress.chWait);
            break;
        case MC_MACHINE_FLASH >> 8:
        case MC_MACHINE_WRITE_BLOCK >> 8:
            progress.chPhase = "programming";
            share = McycleProgrammedShare();
            break;
        case MC_MACHINE_CRC >> 8:
            progress.chPhase = "verifying";
            share = MC_PROGRESS_PROGRAMMED;
            break;
        case MC_MACHINE_BOOT_UPDATE >> 8:
            progress.chPhase = "updating bootloader";
            share = 1.0;
            break;
        default:
            progress.chPhase = "preparing";
            share = McycleCpuDone() ? 1.0 : 0.0;
            break;
    }
    McycleCountBlocks(std::strcmp(progress.chPhase, "programming") == 0);
    const unsigned cpus = ubMcConnectedCpuCnt > 0 ? ubMcConnectedCpuCnt : 1;
    const double whole = McycleFlashControlFinishing() ? 1.0 : McycleRunShare(cpus, share);
    progress.bActive = true;
    progress.ubPercent = static_cast<uint8_t>(whole >= 1.0 ? 100 : whole * 100.0);
    if (progress.ubPercent < ubMcProgressHigh) {
        progress.ubPercent = ubMcProgressHigh;
    }
    ubMcProgressHigh = progress.ubPercent;
    progress.ubCpuRow = static_cast<uint8_t>(CpuSwitch + 1);
    if (CpuSwitch < MC_CPU_ROWS) {
        std::snprintf(progress.chCpuName, sizeof progress.chCpuName, "%.8s", CpuData[CpuSwitch].chCpuName);
    }
    progress.udSecondsLeft = McycleSecondsLeft(whole);
}

void McycleProgressPush() {
    const McBarRecord bar = McycleBarNow();
    // Pushed after every step, so only a change is handed on: most steps move nothing.
    if (mcProgressPushedOnce && bar.percent == mcProgressPushed.percent &&
        bar.text == mcProgressPushed.text && bar.state == mcProgressPushed.state) {
        return;
    }
    mcProgressPushed = bar;
    mcProgressPushedOnce = true;
    HmiSetProgress(bar.percent, bar.text, bar.state);
}
