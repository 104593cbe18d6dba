// Late answers. A request that timed out and was sent again may get two answers, one per send;
// the first completes it, and the second must not complete the request after it. Answers carry
// no sequence number, so an answer is known as late by its code: a request that ended with
// sends that timed out leaves its code open (until the queue is cleared, at every connect), and
// while a request of another code waits (or nothing waits), an answer of an open code is dropped
// and counted, never delivered; so is a flood of them.
// A late answer of the same code as the request that waits cannot be told from its answer here
// (an answer carries its code and data, but neither the CPU nor the request's arguments); the
// queue counts per code the answers still owed (one per send that timed out), and the request
// layer keeps the next request of that code back until they have come or can no longer be
// expected. How late answers come is learnt from those that did: the longest time from the
// first send of the requests that owed it to the late answer (which send it answers is not
// known, so the time is taken from the earliest it can be).

#include <cstdio>

#include "comqueue/cq_handler.h"
#include "comqueue/cq_internal.h"

namespace {

bool bCqLateOpen[256];               // answers of this code may still come
uint32_t udCqLateOwed[256];          // answers of this code owed by sends that timed out
uint32_t udCqLateSince[256];         // the first of those sends, tick counter
uint32_t udCqLateLast[256];          // the last send of a request that owes them, tick counter
bool bCqLateGivenUp[256];            // answers were given up that may still come ...
uint32_t udCqLateGivenUpSince[256];  // ... owed since this send
uint32_t udCqLateMaxMs = 0;          // the latest answer since the queue was cleared, ms after its first send
bool bCqLateDropped[256];            // an answer of this code was dropped since the queue was cleared ...
uint32_t udCqLateDropAt[256];        // ... the last one at this tick counter
uint32_t udCqLateCnt = 0;
uint32_t udCqLateGivenUpCnt = 0;  // answers that came after they had been given up
uint32_t udCqLateCntOf[256];
void (*CqTraceSink)(const char* line) = nullptr;

void CqLateTrace(const CqCanMsgRecord& message, const CqDataElement* waiting, bool open) {
    if (CqTraceSink == nullptr) {
        return;
    }
    char line[128];
    if (waiting == nullptr) {
        std::snprintf(line, sizeof line, "answer 0x%02X dropped: %s, nothing waits", message.ubCanData[0],
                      open ? "late" : "unasked");
    } else {
        std::snprintf(line, sizeof line, "answer 0x%02X dropped: late, awaiting 0x%02X from CPU %u",
                      message.ubCanData[0], waiting->uwRxCode & 0xFFu, waiting->ubTxData[1]);
    }
    CqTraceSink(line);
}

}  // namespace

void CqLateReset() {
    for (int code = 0; code < 256; ++code) {
        bCqLateOpen[code] = false;
        udCqLateOwed[code] = 0;
        bCqLateGivenUp[code] = false;
        bCqLateDropped[code] = false;
    }
    udCqLateMaxMs = 0;
}

void CqLateOpen(const CqDataElement& element) {
    if (element.ubKind != CQ_KIND_REQUEST || (element.uwRxCode & CQ_RX_CODE_SET) == 0 ||
        element.ubTimeoutCnt == 0) {
        return;
    }
    const uint8_t code = static_cast<uint8_t>(element.uwRxCode);
    bCqLateOpen[code] = true;
    if (udCqLateOwed[code] == 0) {
        udCqLateSince[code] = element.udFirstSentAt;
    }
    udCqLateLast[code] = element.udSentAt;
    udCqLateOwed[code] += element.ubTimeoutCnt;
}

bool CqLateDrop(const CqCanMsgRecord& message, const CqDataElement* waiting) {
    const uint8_t code = message.ubCanData[0];
    const bool open = bCqLateOpen[code];
    if (waiting != nullptr) {
        const bool awaited = (waiting->uwRxCode & CQ_RX_CODE_SET) == 0 || (waiting->uwRxCode & 0xFFu) == code;
        if (awaited || !open) {
            return false;  // the answer, or a wrong answer that the request layer reports
        }
    }
    ++udCqLateCnt;
    ++udCqLateCntOf[code];
    bCqLateDropped[code] = true;
    udCqLateDropAt[code] = CqTimerGetCurrentTime();
    if (open) {
        // Also an answer that came after the wait for it was given up: the next waits are longer.
        // It may answer a send of the given-up ones, so the time counts from the earliest.
        uint32_t since = udCqLateSince[code];
        if (bCqLateGivenUp[code]) {
            since = static_cast<int32_t>(udCqLateGivenUpSince[code] - since) < 0 ? udCqLateGivenUpSince[code]
                                                                                 : since;
            bCqLateGivenUp[code] = false;
            ++udCqLateGivenUpCnt;
        }
        const uint32_t lateMs = CqTimerGetCurrentTime() - since;
        udCqLateMaxMs = lateMs > udCqLateMaxMs ? lateMs : udCqLateMaxMs;
    }
    if (udCqLateOwed[code] > 0) {
        --udCqLateOwed[code];
    }
    CqLateTrace(message, waiting, open);
    return true;
}

uint32_t CqLateOwed(uint8_t code) {
    return udCqLateOwed[code];
}

uint32_t CqLateOwedLastSend(uint8_t code) {
    return udCqLateLast[code];
}

bool CqLateLastDrop(uint8_t code, uint32_t& at) {
    at = udCqLateDropAt[code];
    return bCqLateDropped[code];
}

uint32_t CqLateLongestMs() {
    return udCqLateMaxMs;
}

void CqLateForget(uint8_t code) {
    if (!bCqLateGivenUp[code]) {
        bCqLateGivenUp[code] = true;
        udCqLateGivenUpSince[code] = udCqLateSince[code];
    }
    udCqLateOwed[code] = 0;
}

uint32_t CqLateGivenUpCount() {
    return udCqLateGivenUpCnt;
}

uint32_t CqLateAnswerCount() {
    return udCqLateCnt;
}

uint32_t CqLateAnswerCountOf(uint8_t code) {
    return udCqLateCntOf[code];
}

void CqTraceLine(const char* line) {
    if (CqTraceSink != nullptr) {
        CqTraceSink(line);
    }
}

void CqSetTraceSink(void (*sink)(const char* line)) {
    CqTraceSink = sink;
}
