#include "cycle/mcycle_progress.h"

#include <cstring>
#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_progress.h"

namespace {

// Share of a CPU's work before programming starts, and after it ends.
constexpr double MC_PROGRESS_ERASED = 0.05;
constexpr double MC_PROGRESS_PROGRAMMED = 0.95;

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

// The highest percentage of the run going on: a second pass or a block sent again starts its
// count anew, and the bar must not go back.
uint8_t ubMcProgressHigh = 0;

McProgressRecord mcProgressPushed;  // what the operator interface was last given
bool mcProgressPushedOnce = false;

}  // namespace

void McycleProgressForget() {
    mcProgressPushedOnce = false;
}

void McycleGetProgress(McProgressRecord& progress) {
    progress = McProgressRecord{false, 0, 0, "", ""};
    const uint8_t outer = McycleOuterMachine();
    if (outer != (MC_MACHINE_FLASH_CONTROL >> 8) && outer != (MC_MACHINE_BOOT_UPDATE >> 8)) {
        ubMcProgressHigh = 0;
        return;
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
    const unsigned cpus = ubMcConnectedCpuCnt > 0 ? ubMcConnectedCpuCnt : 1;
    const double whole = McycleFlashControlFinishing() ? 1.0 : (CpuSwitch + share) / cpus;
    progress.bActive = true;
    progress.ubPercent = static_cast<uint8_t>(whole >= 1.0 ? 100 : whole * 100.0);
    if (progress.ubPercent < ubMcProgressHigh) {
        progress.ubPercent = ubMcProgressHigh;
    }
    ubMcProgressHigh = progress.ubPercent;
    progress.ubCpuRow = static_cast<uint8_t>(CpuSwitch + 1);
}

void McycleProgressPush() {
    McProgressRecord progress;
    McycleGetProgress(progress);
    // Pushed after every step, so only a change is handed on: most steps move nothing.
    if (mcProgressPushedOnce && progress.bActive == mcProgressPushed.bActive &&
        progress.ubPercent == mcProgressPushed.ubPercent && progress.ubCpuRow == mcProgressPushed.ubCpuRow &&
        std::strcmp(progress.chPhase, mcProgressPushed.chPhase) == 0 &&
        std::strcmp(progress.chWait, mcProgressPushed.chWait) == 0) {
        return;
    }
    mcProgressPushed = progress;
    mcProgressPushedOnce = true;
    const int percent = progress.bActive ? progress.ubPercent : 0;
    std::string text = progress.bActive ? "CPU " + std::to_string(progress.ubCpuRow) + ": " + progress.chPhase
                                        : std::string();
    if (progress.bActive && progress.chWait[0] != '\0') {
        text = progress.chWait;  // names the CPU itself
    }
    HmiSetProgress(percent, text);
}
