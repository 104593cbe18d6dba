// Late answers. A request that timed out and was sent again may get two answers, one per send;
// the first completes it, and the second must not complete the request after it. Answers carry
// no sequence number, so an answer is known as late by its code: a request that ended with
// sends that timed out leaves its code open (until the queue is cleared, at every connect), and
// while a request of another code waits (or nothing waits), an answer of an open code is dropped
// and counted, never delivered; so is a flood of them.
// A late answer of the same code as the request that waits cannot be told from its answer here;
// the request layer keeps the next request back for a moment after a time-out instead.

#include <cstdio>

#include "comqueue/cq_handler.h"
#include "comqueue/cq_internal.h"

namespace {

bool bCqLateOpen[256];  // answers of this code may still come
uint32_t udCqLateCnt = 0;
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
    for (bool& open : bCqLateOpen) {
        open = false;
    }
}

void CqLateOpen(const CqDataElement& element) {
    if (element.ubKind != CQ_KIND_REQUEST || (element.uwRxCode & CQ_RX_CODE_SET) == 0 ||
        element.ubTimeoutCnt == 0) {
        return;
    }
    bCqLateOpen[element.uwRxCode & 0xFFu] = true;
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
    CqLateTrace(message, waiting, open);
    return true;
}

uint32_t CqLateAnswerCount() {
    return udCqLateCnt;
}

uint32_t CqLateAnswerCountOf(uint8_t code) {
    return udCqLateCntOf[code];
}

void CqSetTraceSink(void (*sink)(const char* line)) {
    CqTraceSink = sink;
}
