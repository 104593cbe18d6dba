// Erase: the ranges of EraseData, one after the other, on one CPU. Each range is announced by its
// size and then erased from its start; the target may take minutes, so a blinking "erasing.."
// line shows that the tool still waits, what for, how long and which try it is.
//
// A target erases for up to the erase time-out (200 s unless the settings say otherwise) and
// answers nothing meanwhile, so a lost answer cannot be told from a long erase by waiting. Both
// requests are therefore sent once per try and, when their answer is not back within the time
// they are expected to take, the CPU is asked for its status (request 0x02) about once a
// second: a busy CPU does not answer; a CPU that answers is back, so the request's answer was
// lost (or the request never arrived) and the request is sent again, as a new try. An answer
// that comes while the status is awaited, or between two status requests, completes the try.
// A try that sees no answer at all for the whole erase time-out ends like an unanswered request
// did before, and the last try ends the erase. The expected time of an erase comes from the
// CPU's earlier erases in the run (by bytes erased); with none yet, status requests start after
// a second. Erasing a range again does no harm.
//
// Silence alone cannot tell a long erase from a dead line, so once the node has been silent for
// the line watch's time, the screen says both (McycleEraseSilenceText), and a try that saw no
// answer at all for the whole erase time-out is logged as such. A stop of the operator ends the
// wait at once: whatever is out is given up, and the CPU's erase is not confirmed (the target
// finishes it by itself either way).

#include <cstdio>
#include <cstring>
#include <string>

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
#include "records/rec_user_data.h"

namespace {

constexpr uint16_t MC_ERASE_START = 0x0D00;  // nothing sent; log the start
constexpr uint16_t MC_ERASE_SIZE = 0x0D01;  // function 0x0f with the range size; await it, blinking when slow
constexpr uint16_t MC_ERASE_RANGE = 0x0D02;   // request 0x20 at the range start; await it, blinking
constexpr uint16_t MC_ERASE_NEXT = 0x0D03;    // next range or the end of the list
constexpr uint16_t MC_ERASE_DONE = 0x0D04;    // every range erased
constexpr uint16_t MC_ERASE_FAILED = 0x0D05;  // a request failed; the other ranges stay as they are

constexpr uint16_t MC_ERASE_POLL = 0x0D06;     // status 0x02: is the CPU back? await it or the late answer
constexpr uint16_t MC_ERASE_STOPPED = 0x0D07;  // nothing sent; the operator stopped the wait: give it up

// Status requests go out at most this often while an answer is overdue.
constexpr uint32_t MC_ERASE_POLL_MS = 1000;
// When status requests begin for an erase whose time is not known yet.
constexpr uint32_t MC_ERASE_FIRST_POLL_MS = 1000;
constexpr int MC_ERASE_LEARNT = 10;

// What a CPU's last erase took: bytes and ms, from a try that was sent once.
struct McEraseLearnt {
    uint8_t ubCpuAddress;
    uint32_t udBytes;
    uint32_t udMs;
};

uint8_t ubMcEraseIndex;
uint8_t ubMcEraseData[4];
uint8_t ubMcEraseAnswer;      // result of the size or erase request once it has ended, else M16_RUNNING
uint16_t uwMcEraseAwaitStep;  // MC_ERASE_SIZE or MC_ERASE_RANGE: the request of the try
uint8_t ubMcEraseTry;         // tries of that request so far, 0 before its first
uint32_t udMcEraseTrySentAt;  // tick counter when the try's request was queued
uint32_t udMcEraseLateSeen;   // late answers of the awaited code, counted when the try began
bool bMcErasePolling;         // a status request is out
uint32_t udMcErasePollAt;     // tick counter when the last status request went out
uint8_t ubMcEraseStatus;      // result of the status request once it has ended, else M16_RUNNING
McEraseLearnt McEraseTimes[MC_ERASE_LEARNT];
McEraseEndRecord mcEraseEnd;
uint32_t udMcEraseDamagedAt;    // the queue's count of damaged answers when the request's first try began
std::string mcEraseLogPending;  // a line that waits until the blinking text is down

bool McycleEraseStopAsked() {
    return (ubMcFlag[1] & MCF_STOP_RUN) != 0;
}

// A log line of the erase, queued only while the blinking text is down, which would otherwise be
// taken away in its place.
void McycleEraseLogWhenDown() {
    if (!mcEraseLogPending.empty() && !HmiBlinkShown()) {
        HmiLogText(mcEraseLogPending);
        mcEraseLogPending.clear();
    }
}

uint8_t McycleEraseAwaitedCode() {
    return uwMcEraseAwaitStep == MC_ERASE_SIZE ? (M16_REQ_FUNCTION | M16_ANSWER_BIT)
                                               : (M16_REQ_ERASE | M16_ANSWER_BIT);
}

uint32_t McycleEraseWaited() {
    return CqTimerGetCurrentTime() - udMcEraseTrySentAt;
}

// How long the try's request waits for its answer before the status is asked: the size
// request a plain answer time; an erase three quarters of what the CPU's last erase took for
// its bytes, at least a second (a second when nothing is known). So a lost answer costs about
// one erase and a second, and a CPU that erases as before is asked a few times only.
uint32_t McycleEraseFirstWaitMs() {
    const uint32_t plain = RecSettings().udTime2;
    if (uwMcEraseAwaitStep == MC_ERASE_SIZE) {
        return plain;
    }
    uint32_t wait = MC_ERASE_FIRST_POLL_MS;
    for (const McEraseLearnt& learnt : McEraseTimes) {
        if (learnt.udBytes != 0 && learnt.ubCpuAddress == EraseData.ubCpuAddress) {
            const uint64_t expected =
                static_cast<uint64_t>(learnt.udMs) * EraseData.pudRangeSize[ubMcEraseIndex] / learnt.udBytes;
            const uint64_t part = expected * 3 / 4;
            wait = part > MC_ERASE_FIRST_POLL_MS
                       ? static_cast<uint32_t>(part < 0xFFFFFFFFu ? part : 0xFFFFFFFFu)
                       : MC_ERASE_FIRST_POLL_MS;
        }
    }
    return wait < EraseData.udTimeoutMs ? wait : EraseData.udTimeoutMs;
}

void McycleEraseLearn(uint32_t ms) {
    if (uwMcEraseAwaitStep != MC_ERASE_RANGE || ubMcEraseTry != 1) {
        return;
    }
    const uint32_t bytes = EraseData.pudRangeSize[ubMcEraseIndex];
    McEraseLearnt* slot = &McEraseTimes[0];
    for (McEraseLearnt& learnt : McEraseTimes) {
        if (learnt.ubCpuAddress == EraseData.ubCpuAddress || learnt.udBytes == 0) {
            slot = &learnt;
            break;
        }
    }
    *slot = {EraseData.ubCpuAddress, bytes, ms};
}

// Starts a try of the step's request: the size request or the erase.
void McycleEraseBeginTry(uint16_t step) {
    if (ubMcEraseTry == 0 || uwMcEraseAwaitStep != step) {
        udMcEraseDamagedAt = CqDamagedCount();
    }
    uwMcEraseAwaitStep = step;
    ++ubMcEraseTry;
    mcEraseEnd.bRequested = mcEraseEnd.bRequested || step == MC_ERASE_RANGE;
    udMcEraseTrySentAt = CqTimerGetCurrentTime();
    udMcEraseLateSeen = CqLateAnswerCountOf(McycleEraseAwaitedCode());
    bMcErasePolling = false;
    udMcErasePollAt = 0;
    ubMcEraseStatus = M16_RUNNING;
}

// The step's request, once per try: it waits its expected time only; the status requests
// take over from there.
uint8_t McycleEraseRequest(uint16_t step) {
    if (ubMcEraseTry == 0 || uwMcEraseAwaitStep != step) {
        McycleEraseBeginTry(step);
    }
    M16FlashSetComTimeout(McycleEraseFirstWaitMs());
    uint8_t result;
    if (step == MC_ERASE_SIZE) {
        RecPutLe32(ubMcEraseData, EraseData.pudRangeSize[ubMcEraseIndex]);
        result = M16FlashFuncReq(EraseData.ubCpuAddress, M16_FUNC_ERASE_SIZE, 0, ubMcEraseData, 0);
    } else {
        result = M16FlashFlashErase(EraseData.ubCpuAddress, EraseData.pudRangeStart[ubMcEraseIndex], 0);
    }
    M16FlashSetComTimeout(EraseData.udTimeoutMs);
    if (result == M16_OK) {
        McycleEraseLearn(McycleEraseWaited());
    }
    return result;
}

bool McycleEraseTriesLeft() {
    return ubMcEraseTry < EraseData.ubRetries + 1u;
}

// The tries of the step's request ran out without a valid answer to it.
void McycleEraseNoAnswer() {
    const uint8_t request[8] = {uwMcEraseAwaitStep == MC_ERASE_SIZE ? M16_REQ_FUNCTION : M16_REQ_ERASE, 0,
                                M16_FUNC_ERASE_SIZE};
    const uint32_t damaged = CqDamagedCount() - udMcEraseDamagedAt;
    mcEraseEnd.bNoAnswer = true;
    mcEraseEnd.words = std::string(damaged == 0 ? "no answer to " : "no valid answer to ") +
                       M16FlashRequestName(request) + " (" + std::to_string(EraseData.ubRetries + 1u) +
                       " tries of " + std::to_string((EraseData.udTimeoutMs + 999) / 1000) + " s" +
                       (damaged == 0 ? "" : ", " + std::to_string(damaged) + " damaged") + ")";
}

// The try's request is answered at last (its answer came while the status was awaited or
// between two status requests), or the try is over without one: the request goes again while
// tries are left. Either way back to the request's step, which goes on from there.
void McycleEraseEndTry(bool answered) {
    if (answered) {
        McycleEraseLearn(McycleEraseWaited());
        ubMcEraseAnswer = M16_OK;
    } else if (McycleEraseTriesLeft()) {
        McycleEraseBeginTry(uwMcEraseAwaitStep);
        ubMcEraseAnswer = M16_RUNNING;
    } else {
        McycleEraseNoAnswer();
        ubMcEraseAnswer = M16_NO_ANSWER;
    }
    uwMcycleState = uwMcEraseAwaitStep;
}

bool McycleEraseLateAnswer() {
    return CqLateAnswerCountOf(McycleEraseAwaitedCode()) != udMcEraseLateSeen;
}

// One visit of the status step: the late answer, the end of the try, or the next status request.
void McycleErasePoll() {
    if (McycleEraseLateAnswer() && !bMcErasePolling) {
        McycleEraseEndTry(true);
        return;
    }
    const uint32_t waited = McycleEraseWaited();
    if (!bMcErasePolling) {
        if (waited > EraseData.udTimeoutMs) {
            // No answer and no status for the whole time-out: said in a line of its own.
            char line[160];
            std::snprintf(
                line, sizeof line,
                "FW FLASH: CPU %u: no answer for a whole erase time-out (%u s), not even to a status "
                "request (try %u of %u)\n",
                EraseData.ubCpuAddress, (EraseData.udTimeoutMs + 999) / 1000, ubMcEraseTry,
                EraseData.ubRetries + 1u);
            mcEraseLogPending += line;
            McycleEraseEndTry(false);
            return;
        }
        if (udMcErasePollAt != 0 && CqTimerGetCurrentTime() - udMcErasePollAt < MC_ERASE_POLL_MS) {
            return;
        }
        bMcErasePolling = true;
        udMcErasePollAt = CqTimerGetCurrentTime();
    }
    // The status waits a plain answer time, never past the end of the try.
    const uint32_t left = EraseData.udTimeoutMs >= waited ? EraseData.udTimeoutMs - waited : 0;
    const uint32_t plain = RecSettings().udTime2;
    M16FlashSetComTimeout(left < plain ? left : plain);
    uint32_t status = 0;
    const uint8_t result = M16FlashModeStatus(EraseData.ubCpuAddress, status, 0);
    M16FlashSetComTimeout(EraseData.udTimeoutMs);
    if (result == M16_RUNNING) {
        return;
    }
    bMcErasePolling = false;
    if (McycleEraseLateAnswer()) {
        McycleEraseEndTry(true);
    } else if (result != M16_NO_ANSWER) {
        // Whatever the CPU said, it listens again: the request's answer is lost.
        McycleEraseEndTry(false);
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
    if (HmiBlinkShown()) {
        if (HmiQueuedLines() > 0) {
            return false;
        }
        HmiLogDeleteLastLine();
    }
    HmiBlinkRestart();
    McycleEraseLogWhenDown();
    return true;
}

// The blinking line with what is awaited after it; the text is taken when the line comes up.
void McycleEraseBlink() {
    constexpr char blink[] = "erasing..";
    char text[HI_TEXT_SIZE] = "erasing.. ";
    if (!McycleEraseWaitText(text + sizeof blink, sizeof text - sizeof blink)) {
        text[sizeof blink - 1] = '\0';
    }
    McycleEraseLogWhenDown();
    HmiLogBlink(text);
}

// The size or the erase step: the try's request, the status requests when its answer is
// overdue, another try after a damaged answer; then the blinking line away and on.
void McycleEraseStep(uint16_t step) {
    if (ubMcEraseAnswer == M16_RUNNING) {
        const uint8_t result = McycleEraseRequest(step);
        McycleEraseBlink();  // comes up only when the answer is long in coming
        switch (result) {
            case M16_RUNNING:
                return;
            case M16_NO_ANSWER:
                uwMcycleState = MC_ERASE_POLL;
                return;
            case M16_READ_ERROR:
            case M16_CHECK_ERROR:
            case M16_ERROR_3:
            case M16_XOR_ERROR:
                // A damaged answer: the CPU listens, so its erase (if any) is over.
                if (McycleEraseTriesLeft()) {
                    McycleEraseBeginTry(step);
                    return;
                }
                McycleEraseNoAnswer();
                ubMcEraseAnswer = result;
                break;
            default:
                ubMcEraseAnswer = result;
                break;
        }
    }
    if (!McycleEraseBlinkGone()) {
        return;
    }
    const bool good = ubMcEraseAnswer == M16_OK;
    ubMcEraseAnswer = M16_RUNNING;
    ubMcEraseTry = 0;
    if (step == MC_ERASE_SIZE) {
        uwMcycleState = good ? MC_ERASE_RANGE : MC_ERASE_FAILED;
    } else if (good) {
        uwMcycleState = MC_ERASE_NEXT;
    } else {
        HmiLog("FW FLASH: erasing target failed\n");
        uwMcycleState = MC_ERASE_FAILED;
    }
}

}  // namespace

const McEraseEndRecord& McycleEraseEnd() {
    return mcEraseEnd;
}

bool McycleEraseSilenceText(uint32_t silentMs, bool compact, std::string& text) {
    const bool inStep =
        uwMcycleState == MC_ERASE_SIZE || uwMcycleState == MC_ERASE_RANGE || uwMcycleState == MC_ERASE_POLL;
    if (!inStep || ubMcEraseTry == 0 || ubMcEraseAnswer != M16_RUNNING) {
        return false;
    }
    const bool sizeStep = uwMcEraseAwaitStep == MC_ERASE_SIZE;
    const unsigned tries = EraseData.ubRetries + 1u;
    const unsigned attempt = ubMcEraseTry > tries ? tries : ubMcEraseTry;
    const unsigned limit = (EraseData.udTimeoutMs + 999) / 1000;
    char line[160];
    if (compact) {
        std::snprintf(line, sizeof line, "CPU %u: no answer %u s: %s or line dead (%s up to %u s, try %u/%u)",
                      EraseData.ubCpuAddress, silentMs / 1000, sizeStep ? "busy" : "erasing",
                      sizeStep ? "answer" : "erase", limit, attempt, tries);
    } else {
        std::snprintf(
            line, sizeof line,
            "CPU %u: no answer for %u s: %s, or the line is dead (its %s may take up to %u s, try %u of "
            "%u)",
            EraseData.ubCpuAddress, silentMs / 1000, sizeStep ? "taking the erase range" : "erasing",
            sizeStep ? "answer" : "erase", limit, attempt, tries);
    }
    text = line;
    return true;
}

void McycleEraseForget() {
    for (McEraseLearnt& learnt : McEraseTimes) {
        learnt = McEraseLearnt{};
    }
}

bool McycleEraseWaitText(char* text, std::size_t size) {
    if (size > 0) {
        text[0] = '\0';
    }
    const bool inStep =
        uwMcycleState == MC_ERASE_SIZE || uwMcycleState == MC_ERASE_RANGE || uwMcycleState == MC_ERASE_POLL;
    if (!inStep || ubMcEraseTry == 0 || ubMcEraseAnswer != M16_RUNNING || size == 0) {
        return false;
    }
    const bool sizeStep = uwMcEraseAwaitStep == MC_ERASE_SIZE;
    const uint32_t timeoutMs = EraseData.udTimeoutMs;
    const uint32_t waitedMs = McycleEraseWaited() > timeoutMs ? timeoutMs : McycleEraseWaited();
    const unsigned tries = EraseData.ubRetries + 1u;
    const unsigned attempt = ubMcEraseTry > tries ? tries : ubMcEraseTry;
    // Asked on every tick while a run shows its progress, but new only once a second or a try.
    static unsigned lastKey[6] = {};
    static char lastText[96] = "";
    const unsigned key[6] = {EraseData.ubCpuAddress,
                             sizeStep ? 1u : 0u,
                             waitedMs / 1000,
                             (timeoutMs + 999) / 1000,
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
            mcEraseEnd = McEraseEndRecord{};
            mcEraseLogPending.clear();
            ubMcEraseIndex = 0;
            ubMcEraseAnswer = M16_RUNNING;
            ubMcEraseTry = 0;
            HmiBlinkRestart();
            M16FlashSetComTimeout(EraseData.udTimeoutMs);
            HmiLog("FW FLASH: erasing target memory\n");
            uwMcycleState = MC_ERASE_SIZE;
            break;
        case MC_ERASE_SIZE:
            if (McycleEraseStopAsked()) {
                uwMcycleState = MC_ERASE_STOPPED;
                break;
            }
            if (ubMcEraseIndex >= EraseData.ubRangeCount) {
                uwMcycleState = MC_ERASE_DONE;  // an empty list: nothing to erase
                break;
            }
            if (!McycleEraseRangeKnown()) {
                uwMcycleState = MC_ERASE_FAILED;
                break;
            }
            McycleEraseStep(MC_ERASE_SIZE);
            break;
        case MC_ERASE_RANGE:
            if (McycleEraseStopAsked()) {
                uwMcycleState = MC_ERASE_STOPPED;
                break;
            }
            McycleEraseStep(MC_ERASE_RANGE);
            break;
        case MC_ERASE_POLL:
            if (McycleEraseStopAsked()) {
                uwMcycleState = MC_ERASE_STOPPED;
                break;
            }
            McycleEraseBlink();
            McycleErasePoll();
            break;
        case MC_ERASE_STOPPED:
            // The size, erase or status request out is given up; its answer, should it come,
            // waits for nothing. The blinking line goes first, then the line that says so.
            M16FlashDataExchangeReset();
            if (!McycleEraseBlinkGone()) {
                break;
            }
            mcEraseEnd.bStopped = true;
            HmiLog("FW FLASH: CPU %u: erase not confirmed: stopped by the operator\n",
                   EraseData.ubCpuAddress);
            EraseData.ubError = 1;
            ubMcEraseTry = 0;
            ubMcEraseAnswer = M16_RUNNING;
            M16FlashSetComTimeout(RecSettings().udTime2);
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_ERASE_NEXT:
            ++ubMcEraseIndex;
            uwMcycleState = ubMcEraseIndex < EraseData.ubRangeCount ? MC_ERASE_SIZE : MC_ERASE_DONE;
            break;
        case MC_ERASE_DONE:
            ubMcEraseTry = 0;
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_ERASE_FAILED:
            McycleEraseLogWhenDown();
            HmiLog("FW FLASH: erasing target failed\n");
            EraseData.ubError = 1;
            ubMcEraseTry = 0;
            uwMcycleState = MC_STATE_IDLE;
            break;
        default:
            // A step outside the table: fail rather than hang or report an erased CPU.
            EraseData.ubError = 1;
            uwMcycleState = MC_STATE_IDLE;
            break;
    }
}
