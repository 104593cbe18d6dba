// Erase: the ranges of EraseData, one after the other, on one CPU. Each range is announced by its
// size and then erased from its start; the target may take minutes, so a blinking "erasing.."
// line shows that the tool still waits. The answer time-out of both requests is that of the
// erase (200 s unless the settings say otherwise), each try of it: a line that dies here is
// known dead only after all tries, so the blinking line also says what is awaited, how long it
// has been awaited and which try it is.

#include <cstdio>
#include <cstring>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"

namespace {

constexpr uint16_t MC_ERASE_START = 0x0D00;  // nothing sent; log the start
constexpr uint16_t MC_ERASE_SIZE = 0x0D01;  // function 0x0f with the range size; await it, blinking when slow
constexpr uint16_t MC_ERASE_RANGE = 0x0D02;   // request 0x20 at the range start; await it, blinking
constexpr uint16_t MC_ERASE_NEXT = 0x0D03;    // next range or the end of the list
constexpr uint16_t MC_ERASE_DONE = 0x0D04;    // every range erased
constexpr uint16_t MC_ERASE_FAILED = 0x0D05;  // a request failed; the other ranges stay as they are

// The blinking text is queued at this count of HmiLogWindowBlink and taken away at twice it.
constexpr uint16_t MC_ERASE_BLINK_SHOWN = 200;

uint8_t ubMcEraseIndex;
uint8_t ubMcEraseData[4];
uint8_t ubMcEraseAnswer;  // result of the size or erase request once it has ended, else M16_RUNNING

bool McycleEraseRangeKnown() {
    return ubMcEraseIndex < EraseData.pudRangeSize.size() && ubMcEraseIndex < EraseData.pudRangeStart.size();
}

// Takes the blinking text away once it is on screen. It is queued only after 200 calls, so a
// quick erase never showed it, and deleting "the last line" then would delete a real log line;
// a text still in the line queue is waited for, or it would appear after the line meant for it
// was deleted. True when nothing of the blinking text remains.
bool McycleEraseBlinkGone() {
    if (HmiBlinkCount() >= MC_ERASE_BLINK_SHOWN) {
        if (HmiQueuedLines() > 0) {
            return false;
        }
        HmiLogDeleteLastLine();
    }
    HmiBlinkRestart();
    return true;
}

// The blinking line with what is awaited after it; the text is taken when the line comes up.
void McycleEraseBlink() {
    constexpr char blink[] = "erasing..";
    char text[HI_TEXT_SIZE] = "erasing.. ";
    if (!McycleEraseWaitText(text + sizeof blink, sizeof text - sizeof blink)) {
        text[sizeof blink - 1] = '\0';
    }
    HmiLogBlink(text);
}

}  // namespace

bool McycleEraseWaitText(char* text, std::size_t size) {
    if (size > 0) {
        text[0] = '\0';
    }
    const bool sizeStep = uwMcycleState == MC_ERASE_SIZE;
    const CqDataElement* exchange = M16FlashExchangeElement();
    if ((!sizeStep && uwMcycleState != MC_ERASE_RANGE) || exchange == nullptr || size == 0) {
        return false;
    }
    const CqDataElement& element = *exchange;
    if (element.ubKind != CQ_KIND_REQUEST || element.ubStatus == CQ_STATUS_FREE) {
        return false;
    }
    // A sent request's deadline lies its time-out after the sending; one about to be sent again
    // has waited nothing of its new try yet.
    uint32_t waitedMs = 0;
    if (element.ubStatus == CQ_STATUS_SENT) {
        waitedMs = CqTimerGetCurrentTime() - (element.udDeadline - element.udTimeoutMs);
        waitedMs = waitedMs > element.udTimeoutMs ? element.udTimeoutMs : waitedMs;
    }
    const unsigned tries = element.ubMaxRetries + 1u;
    const unsigned attempt = element.ubRetryCnt + 1u > tries ? tries : element.ubRetryCnt + 1u;
    // Asked on every tick while a run shows its progress, but new only once a second or a try.
    static unsigned lastKey[6] = {};
    static char lastText[96] = "";
    const unsigned key[6] = {EraseData.ubCpuAddress,
                             sizeStep ? 1u : 0u,
                             waitedMs / 1000,
                             (element.udTimeoutMs + 999) / 1000,
                             attempt,
                             tries};
    if (lastText[0] == '\0' || std::memcmp(key, lastKey, sizeof key) != 0) {
        std::snprintf(lastText, sizeof lastText, "waiting for CPU %u to %s: %u s of %u s, try %u of %u",
                      key[0], sizeStep ? "accept the erase range" : "finish erasing", key[2], key[3], attempt,
                      tries);
        std::memcpy(lastKey, key, sizeof key);
    }
    std::snprintf(text, size, "%s", lastText);
    return true;
}

void McycleEraseStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_ERASE_START:
            EraseData.ubError = 0;
            ubMcEraseIndex = 0;
            ubMcEraseAnswer = M16_RUNNING;
            HmiBlinkRestart();
            M16FlashSetComTimeout(EraseData.udTimeoutMs);
            HmiLog("FW FLASH: erasing target memory\n");
            uwMcycleState = MC_ERASE_SIZE;
            break;
        case MC_ERASE_SIZE: {
            if (ubMcEraseIndex >= EraseData.ubRangeCount) {
                uwMcycleState = MC_ERASE_DONE;  // an empty list: nothing to erase
                break;
            }
            if (!McycleEraseRangeKnown()) {
                uwMcycleState = MC_ERASE_FAILED;
                break;
            }
            if (ubMcEraseAnswer == M16_RUNNING) {
                RecPutLe32(ubMcEraseData, EraseData.pudRangeSize[ubMcEraseIndex]);
                ubMcEraseAnswer = M16FlashFuncReq(EraseData.ubCpuAddress, M16_FUNC_ERASE_SIZE, 0,
                                                  ubMcEraseData, EraseData.ubRetries);
                McycleEraseBlink();  // comes up only when the answer is long in coming
                if (ubMcEraseAnswer == M16_RUNNING) {
                    break;
                }
            }
            if (!McycleEraseBlinkGone()) {
                break;
            }
            uwMcycleState = ubMcEraseAnswer == M16_OK ? MC_ERASE_RANGE : MC_ERASE_FAILED;
            ubMcEraseAnswer = M16_RUNNING;
            break;
        }
        case MC_ERASE_RANGE:
            if (ubMcEraseAnswer == M16_RUNNING) {
                ubMcEraseAnswer = M16FlashFlashErase(
                    EraseData.ubCpuAddress, EraseData.pudRangeStart[ubMcEraseIndex], EraseData.ubRetries);
                McycleEraseBlink();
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
