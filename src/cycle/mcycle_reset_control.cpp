// Reset control: the bootloader's reset request to every connected CPU, from the last one found
// back to the first, which carries the requests for the others and so must go last. Ends the
// program afterwards when the operator asked for a reset before quitting.

#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_user_data.h"
#include "ui/ui.h"

namespace {

constexpr uint16_t MC_RESET_START = 0x0C00;   // nothing sent; name the last CPU
constexpr uint16_t MC_RESET_CPU = 0x0C01;     // request 0x01 to the CPU; await 0x81
constexpr uint16_t MC_RESET_NEXT = 0x0C02;    // nothing sent; the CPU before it, or the end
constexpr uint16_t MC_RESET_DONE = 0x0C03;    // every CPU reset; quit when asked to
constexpr uint16_t MC_RESET_FAILED = 0x0C04;  // a reset failed: forget the connection

constexpr uint8_t MC_RESET_RETRIES = 2;
constexpr uint8_t MC_RESET_FW_COLUMN = 2;

uint8_t ubMcResetCount;  // CPUs still to reset; the one being reset is row count - 1

void McycleResetLogCpu() {
    HmiLog("%s: target reset ... ", CpuData[ubMcResetCount - 1].chCpuName);
}

void McycleResetEnd(uint8_t result) {
    McRunResult.ubResult = result;
    HmiSetRingCom(0);
    HmiSetCursor(0);
}

// After a failed reset the cycle has forgotten the CPUs and released the opened file: the
// screen must not offer a flash against emptied rows, so the tables, the ready mark and the
// target commands go with them.
void McycleResetForgetAll() {
    McycleReset();
    ubMcFlag1 &= static_cast<uint8_t>(~(MCF_FW_READY | MCF_BOOT_IMAGE));
    HmiClrFileTable(ubMcCpuCounter);
    HmiClrControlTable(ubMcCpuCounter);
    for (uint8_t row = 1; row <= ubMcCpuCounter && row != 0; ++row) {
        HmiCpuRowLabel(row, "");
    }
    HmiSetTargetCommandsActive(false);
}

}  // namespace

void McycleResetControlStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_RESET_START:
            // Busy while the CPUs are reset: the commands refuse instead of posting signals that
            // this run would swallow, and the connection ring keeps the port open under it.
            HmiSetCursor(1);
            McycleRunResultStart(MC_RUN_KIND_RESET);
            ubMcResetCount = McRunResult.ubCpuCount;
            // The answer time-out may still be an erase's 200 s; a dead target must not hold
            // the reset (or the quit behind it) that long.
            M16FlashSetComTimeout(RecSettings().udTime2);
            if (ubMcResetCount == 0) {
                uwMcycleState = MC_RESET_DONE;  // nothing connected that could be reset
                break;
            }
            McycleResetLogCpu();
            uwMcycleState = MC_RESET_CPU;
            break;
        case MC_RESET_CPU: {
            ubMcCpuNumber = CpuData[ubMcResetCount - 1].ubCpuAddress;
            const uint8_t result = M16FlashModeReset(ubMcCpuNumber, MC_RESET_RETRIES);
            if (result == M16_OK) {
                HmiLog(" Done\n");
                HmiCpuTableOut("Reset", MC_RESET_FW_COLUMN, ubMcResetCount);
                HmiSetTargetCommandsActive(false);
                McRunResult.cpu[ubMcResetCount - 1].ubResult = MC_CPU_RESET;
                uwMcycleState = MC_RESET_NEXT;
            } else if (result != M16_RUNNING) {
                // The CPU and the cause: no valid answer (the line's), or a refusal (the CPU's).
                HmiLog(" ERROR\n");
                if (!McycleRunNoAnswerOfLast(ubMcCpuNumber, "TARGET RESET: ")) {
                    const McRunCpuRecord& cpu = McRunResult.cpu[ubMcResetCount - 1];
                    const std::string why = "CPU " + std::to_string(cpu.ubCpuAddress) + " (" + cpu.chCpuName +
                                            "): the reset was refused";
                    McycleRunCpuFail(McRunResult.cpu[ubMcResetCount - 1], "the reset was refused");
                    McycleRunWhy(MC_RUN_CAUSE_NONE, why.c_str());
                    HmiLogText("TARGET RESET: " + why + "\n");
                }
                uwMcycleState = MC_RESET_FAILED;
            }
            break;
        }
        case MC_RESET_NEXT:
            --ubMcResetCount;
            if (ubMcResetCount == 0) {
                uwMcycleState = MC_RESET_DONE;
            } else {
                McycleResetLogCpu();
                uwMcycleState = MC_RESET_CPU;
            }
            break;
        case MC_RESET_DONE:
            HmiLog("\n");
            ubMcFlag[0] |= MCF_TARGET_RESET;
            // The CPUs have left their bootloaders: nothing is connected that a flash, an erase
            // or another reset could address until the next connect (the rows stay shown).
            ubMcFlag[1] &= static_cast<uint8_t>(~MCF_CONNECTED);
            McycleResetEnd(MC_RUN_OK);
            uwMcycleState = MC_STATE_IDLE;
            if (ubMcFlag[1] & MCF_QUIT_AFTER_RESET) {
                McycleReset();
                UiQuitUserInterface();
            }
            break;
        case MC_RESET_FAILED:
            McycleResetEnd(MC_RUN_FAILED);
            McycleResetForgetAll();
            break;
        default:
            // A step outside the table: treat it as a failed reset.
            McycleResetEnd(MC_RUN_FAILED);
            McycleResetForgetAll();
            break;
    }
}
