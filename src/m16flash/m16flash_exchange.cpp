#include <algorithm>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "m16flash/m16flash_internal.h"
#include "records/rec_user_data.h"

uint8_t ubM16FlashTXbuffer[M16_BUFFER_SIZE];
uint8_t ubM16FlashRXbuffer[M16_BUFFER_SIZE];
uint8_t ubM16FlashDataExchangeState = 0;
uint8_t ubM16FlashDataExchangeHandle = 0;
uint32_t udM16FlashComTimeoutMs = 0;

namespace {

CqDataElement cqM16FlashComData;  // staging element of the requests

constexpr uint8_t M16_EXCHANGE_IDLE = 0;
constexpr uint8_t M16_EXCHANGE_WAITING = 1;
constexpr uint64_t M16_LATE_MARGIN_MS = 20;
constexpr uint32_t M16_QUIET_MIN_MS = 20;  // longer than a telegram takes at 9600 baud

uint32_t udM16FlashExchangeStart = 0;   // tick counter when the request was queued
uint32_t udM16FlashDamagedAtStart = 0;  // the queue's count of damaged answers then
bool bM16FlashSettling = false;         // the next request waits until udM16FlashSettleEnd
uint32_t udM16FlashSettleEnd = 0;
uint16_t uwM16FlashSettleCode = 0;  // only a request awaiting this code waits
uint32_t udM16FlashSettleCnt = 0;

// The answer code that answers a request: the code with bit 7 set, 0x01 for the update start;
// the application start takes any answer.
uint16_t M16FlashAwaitedCode(uint8_t code) {
    switch (code) {
        case M16_REQ_APP_START:
            return 0;
        case M16_REQ_UPDATE_START:
            return CQ_RX_CODE_SET | M16_ANSWER_UPDATE_START;
        default:
            return static_cast<uint16_t>(CQ_RX_CODE_SET | (code | M16_ANSWER_BIT));
    }
}

// The exchange has ended: its time by kind, the round trip of a request sent once, and, after a
// request that timed out and was then answered, a wait for the other answer that may still be
// on its way: with the same code it would otherwise be taken as the answer of the next request.
void M16FlashExchangeEnded(bool answered) {
    const CqDataElement& element = cqM16FlashComData;
    const uint32_t now = CqTimerGetCurrentTime();
    M16FlashKindTimeAdd(element.ubTxData, now - udM16FlashExchangeStart);
    if (!answered) {
        return;
    }
    if (element.ubSendCnt == 1) {
        M16FlashRttSample(element.ubTxData, element.udAnsweredAt - element.udSentAt);
    }
    if (element.ubTimeoutCnt > 0) {
        const uint32_t end = element.udSentAt + M16FlashSettleMs(element.ubTxData, element.udTimeoutMs,
                                                                 element.udAnsweredAt - element.udSentAt);
        if (static_cast<int32_t>(end - now) > 0) {
            bM16FlashSettling = true;
            udM16FlashSettleEnd = end;
            uwM16FlashSettleCode = element.uwRxCode;
            ++udM16FlashSettleCnt;
        }
    }
}

// Whether a request must wait before it goes: answers of its code are still owed by sends that
// timed out (an answer carries no sign of which send it answers), so its own answer could not be
// told from them. It waits until they have all come (the queue drops them and counts them off)
// or until they can no longer be expected: the settle time after an answered request that timed
// out (its round-trip estimate or its time-out after its last send) and the longest an answer
// was seen to take (a late one, or the slowest answer to a request answered at once) and a
// quarter more after the last send of the request that owes them, at most five time-outs. Then
// the owed answers are given up. And it waits while answers of its code keep coming unasked
// (dropped by the queue), until none came for twice the slowest answer, at least 20 ms.
bool M16FlashHeld(const uint8_t* request) {
    const uint16_t awaited = M16FlashAwaitedCode(request[0]);
    const uint8_t code = static_cast<uint8_t>(awaited);
    const uint32_t now = CqTimerGetCurrentTime();
    if ((awaited & CQ_RX_CODE_SET) == 0) {
        return false;
    }
    // Answers of the code still come (a flood of duplicates, strays): wait until they stop.
    const uint32_t quiet = std::max(2 * M16FlashSlowestAnswerMs(), M16_QUIET_MIN_MS);
    uint32_t droppedAt = 0;
    if (CqLateLastDrop(code, droppedAt) && static_cast<int32_t>(droppedAt + quiet - now) > 0) {
        return true;
    }
    if (CqLateOwed(code) == 0) {
        // A request of another code leaves the settle for the next one of its code.
        bM16FlashSettling = bM16FlashSettling && awaited != uwM16FlashSettleCode;
        return false;
    }
    const uint64_t longest = std::max<uint64_t>(CqLateLongestMs(), M16FlashSlowestAnswerMs());
    const uint64_t limit = 5ull * udM16FlashComTimeoutMs;
    const uint64_t learnt =
        longest == 0 ? 0 : std::min<uint64_t>(longest + longest / 4 + M16_LATE_MARGIN_MS, limit);
    bool wait = static_cast<int32_t>(CqLateOwedLastSend(code) + static_cast<uint32_t>(learnt) - now) > 0;
    if (bM16FlashSettling && awaited == uwM16FlashSettleCode) {
        wait = wait || static_cast<int32_t>(udM16FlashSettleEnd - now) > 0;
    }
    if (wait) {
        return true;
    }
    bM16FlashSettling = bM16FlashSettling && awaited != uwM16FlashSettleCode;
    CqLateForget(code);
    return false;
}

// Receiver codes of the failed element, as request results.
uint8_t M16FlashFailureCode(uint8_t rxError) {
    switch (rxError) {
        case 1:
            return M16_READ_ERROR;
        case 2:
            return M16_ERROR_3;
        case 4:
            return M16_XOR_ERROR;
        case 5:
            return M16_CHECK_ERROR;
        default:
            return M16_NO_ANSWER;
    }
}

}  // namespace

void M16FlashSetComTimeout(uint32_t ms) {
    udM16FlashComTimeoutMs = ms;
}

uint32_t M16FlashComTimeout() {
    return udM16FlashComTimeoutMs;
}

bool M16FlashExchangeWaiting() {
    return ubM16FlashDataExchangeState != M16_EXCHANGE_IDLE;
}

uint8_t M16FlashExchangeCpu() {
    return cqM16FlashComData.ubTxData[1];
}

const CqDataElement* M16FlashExchangeElement() {
    return M16FlashExchangeWaiting() ? CqElementPeek(ubM16FlashDataExchangeHandle) : nullptr;
}

uint32_t M16FlashSettleCount() {
    return udM16FlashSettleCnt;
}

void M16FlashSettleReset() {
    bM16FlashSettling = false;
}

void M16FlashExchangeGiveUp() {
    if (ubM16FlashDataExchangeState == M16_EXCHANGE_IDLE) {
        return;
    }
    CqElementPurge(ubM16FlashDataExchangeHandle);  // its answer, should it come, waits for nothing
    ubM16FlashDataExchangeState = M16_EXCHANGE_IDLE;
    M16FlashOutcomeNote(cqM16FlashComData.ubTxData, M16_END_GIVEN_UP, 0, 0);
}

uint8_t M16FlashDataExchange(const uint8_t* request, uint8_t* answer, uint8_t retries, uint32_t timeoutMs) {
    if (ubM16FlashDataExchangeState == M16_EXCHANGE_IDLE) {
        if (M16FlashHeld(request)) {
            return M16_RUNNING;
        }
        for (int i = 0; i < 8; ++i) {
            cqM16FlashComData.ubTxData[i] = request[i];
        }
        cqM16FlashComData.udTimeoutMs = timeoutMs;
        cqM16FlashComData.ubMaxRetries = retries;
        cqM16FlashComData.uwTxLen = 10;
        cqM16FlashComData.ubKind = CQ_KIND_REQUEST;
        cqM16FlashComData.uwComPort = RecSettings().uwComPort;
        cqM16FlashComData.ubNode = RecSettings().ubNodeNo;
        // The staging element still holds the last exchange's outcome; a new request whose
        // sending fails must not report that old receiver error as its own.
        cqM16FlashComData.ubRxError = 0;
        cqM16FlashComData.uwRxCode = M16FlashAwaitedCode(request[0]);
        cqM16FlashComData.udFirstTimeoutMs = M16FlashFirstTryMs(request);
        udM16FlashExchangeStart = CqTimerGetCurrentTime();
        udM16FlashDamagedAtStart = CqDamagedCount();
        if (CqElementCreate(cqM16FlashComData, ubM16FlashDataExchangeHandle) == CQ_OK) {
            ubM16FlashDataExchangeState = M16_EXCHANGE_WAITING;
        }
        return M16_RUNNING;
    }

    uint8_t status = CQ_STATUS_FREE;
    CqElementStatus(ubM16FlashDataExchangeHandle, status);
    switch (status) {
        case CQ_STATUS_DONE:
            CqElementRead(cqM16FlashComData, ubM16FlashDataExchangeHandle);
            for (int i = 0; i < 8; ++i) {
                answer[i] = cqM16FlashComData.ubRxData[i];
            }
            CqElementPurge(ubM16FlashDataExchangeHandle);
            ubM16FlashDataExchangeState = M16_EXCHANGE_IDLE;
            M16FlashExchangeEnded(true);
            M16FlashOutcomeNote(cqM16FlashComData.ubTxData, M16_END_ANSWERED, cqM16FlashComData.ubSendCnt, 0);
            return M16_OK;
        case CQ_STATUS_FAILED:
            ubM16FlashDataExchangeState = M16_EXCHANGE_IDLE;
            CqElementRead(cqM16FlashComData, ubM16FlashDataExchangeHandle);
            CqElementPurge(ubM16FlashDataExchangeHandle);
            M16FlashExchangeEnded(false);
            M16FlashOutcomeNote(cqM16FlashComData.ubTxData, M16_END_NO_VALID_ANSWER,
                                cqM16FlashComData.ubSendCnt, CqDamagedCount() - udM16FlashDamagedAtStart);
            return M16FlashFailureCode(cqM16FlashComData.ubRxError);
        case CQ_STATUS_FREE:
            // The queue was cleared under the exchange; its answer can never come.
            ubM16FlashDataExchangeState = M16_EXCHANGE_IDLE;
            M16FlashOutcomeNote(cqM16FlashComData.ubTxData, M16_END_GIVEN_UP, 0, 0);
            return M16_NO_ANSWER;
        default:
            return M16_RUNNING;
    }
}
