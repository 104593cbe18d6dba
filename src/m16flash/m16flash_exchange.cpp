#include "comqueue/cq_element.h"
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

uint8_t M16FlashDataExchange(const uint8_t* request, uint8_t* answer, uint8_t retries, uint32_t timeoutMs) {
    if (ubM16FlashDataExchangeState == M16_EXCHANGE_IDLE) {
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
            return M16_OK;
        case CQ_STATUS_FAILED:
            ubM16FlashDataExchangeState = M16_EXCHANGE_IDLE;
            CqElementRead(cqM16FlashComData, ubM16FlashDataExchangeHandle);
            CqElementPurge(ubM16FlashDataExchangeHandle);
            return M16FlashFailureCode(cqM16FlashComData.ubRxError);
        case CQ_STATUS_FREE:
            // The queue was cleared under the exchange; its answer can never come.
            ubM16FlashDataExchangeState = M16_EXCHANGE_IDLE;
            return M16_NO_ANSWER;
        default:
            return M16_RUNNING;
    }
}
