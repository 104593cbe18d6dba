// Erase: the ranges of EraseData, one after the other, on one CPU. Each range is announced by its
// size and then erased from its start; the target may take minutes, so a blinking "erasing.."
// line shows that the tool still waits.

#include "cycle/mcycle.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "shell/shell_panels.h"

namespace {

constexpr uint16_t MC_ERASE_START = 0x0D00;   // nothing sent; log the start
constexpr uint16_t MC_ERASE_SIZE = 0x0D01;    // function 0x0f with the range size; await its answer
constexpr uint16_t MC_ERASE_RANGE = 0x0D02;   // request 0x20 at the range start; await it, blinking
constexpr uint16_t MC_ERASE_NEXT = 0x0D03;    // next range or the end of the list
constexpr uint16_t MC_ERASE_DONE = 0x0D04;    // every range erased
constexpr uint16_t MC_ERASE_FAILED = 0x0D05;  // a request failed; the other ranges stay as they are

// The blinking text is queued at this count of HmiLogWindowBlink and taken away at twice it.
constexpr uint16_t MC_ERASE_BLINK_SHOWN = 200;

uint8_t ubMcEraseIndex;
uint8_t ubMcEraseData[4];
uint8_t ubMcEraseAnswer;   // result of the erase request once it has ended, else M16_RUNNING

void McycleErasePut32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        ubMcEraseData[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool McycleEraseRangeKnown() {
    return ubMcEraseIndex < EraseData.pudRangeSize.size() && ubMcEraseIndex < EraseData.pudRangeStart.size();
}

// Takes the blinking text away once it is on screen. It is queued only after 200 calls, so a
// quick erase never showed it, and deleting "the last line" then would delete a real log line;
// a text still in the line queue is waited for, or it would appear after the line meant for it
// was deleted. True when nothing of the blinking text remains.
bool McycleEraseBlinkGone() {
    if (uwHiBlinkCounter >= MC_ERASE_BLINK_SHOWN) {
        if (ubHiQueueCounter > 0) {
            return false;
        }
        HmiDeleteTextBoxLine(static_cast<uint8_t>(panelMain), TXT_LOG);
    }
    uwHiBlinkCounter = 0;
    return true;
}

}  // namespace

void McycleEraseStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_ERASE_START:
            EraseData.ubError = 0;
            ubMcEraseIndex = 0;
            ubMcEraseAnswer = M16_RUNNING;
            uwHiBlinkCounter = 0;
            udM16FlashComTimeoutMs = EraseData.udTimeoutMs;
            HmiLog("FW FLASH: erasing target memory\n");
            uwMcycleState = MC_ERASE_SIZE;
            break;
        case MC_ERASE_SIZE: {
            if (ubMcEraseIndex >= EraseData.ubRangeCount) {
                uwMcycleState = MC_ERASE_DONE;   // an empty list: nothing to erase
                break;
            }
            if (!McycleEraseRangeKnown()) {
                uwMcycleState = MC_ERASE_FAILED;
                break;
            }
            McycleErasePut32(EraseData.pudRangeSize[ubMcEraseIndex]);
            const uint8_t result = M16FlashFuncReq(EraseData.ubCpuAddress, M16_FUNC_ERASE_SIZE, 0, ubMcEraseData,
                                                   EraseData.ubRetries);
            if (result != M16_RUNNING) {
                ubMcEraseAnswer = M16_RUNNING;
                uwMcycleState = result == M16_OK ? MC_ERASE_RANGE : MC_ERASE_FAILED;
            }
            break;
        }
        case MC_ERASE_RANGE:
            if (ubMcEraseAnswer == M16_RUNNING) {
                ubMcEraseAnswer = M16FlashFlashErase(EraseData.ubCpuAddress, EraseData.pudRangeStart[ubMcEraseIndex],
                                                     EraseData.ubRetries);
                HmiLogWindowBlink("erasing..", static_cast<uint8_t>(panelMain));
                if (ubMcEraseAnswer == M16_RUNNING) {
                    break;
                }
            }
            if (!McycleEraseBlinkGone()) {
                break;
            }
            if (ubMcEraseAnswer == M16_OK) {
                uwMcycleState = MC_ERASE_NEXT;
            } else {
                HmiLog("FW FLASH: erasing target failed\n");
                uwMcycleState = MC_ERASE_FAILED;
            }
            ubMcEraseAnswer = M16_RUNNING;
            break;
        case MC_ERASE_NEXT:
            ++ubMcEraseIndex;
            uwMcycleState = ubMcEraseIndex < EraseData.ubRangeCount ? MC_ERASE_SIZE : MC_ERASE_DONE;
            break;
        case MC_ERASE_DONE:
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_ERASE_FAILED:
            HmiLog("FW FLASH: erasing target failed\n");
            EraseData.ubError = 1;
            uwMcycleState = MC_STATE_IDLE;
            break;
        default:
            // A step outside the table: fail rather than hang or report an erased CPU.
            EraseData.ubError = 1;
            uwMcycleState = MC_STATE_IDLE;
            break;
    }
}
