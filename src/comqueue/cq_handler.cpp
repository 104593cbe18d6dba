#include "comqueue/cq_handler.h"

#include <cstdio>

#include "comqueue/cq_internal.h"
#include "ether/qx_frame.h"
#include "records/rec_bytes.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

namespace {

constexpr uint8_t CQ_SDO_WRITE_CONFIRMED = 0x60;
constexpr uint16_t CQ_BLOCK_SEND_DRAINED = 256;
constexpr uint16_t CQ_BLOCK_SEND_STEP = 4;

}  // namespace

uint32_t udCqTimerCnt = 0;
uint8_t ubCqDataChannel = CQ_CHANNEL_NONE;
uint16_t uwBlockSendCnt = 0;

namespace {

// Re-sends of requests and SDOs since program start, after a time-out or a damaged answer.
uint32_t udCqRetryCnt = 0;
uint32_t udCqSendCnt = 0;  // requests and SDOs handed to the channel, every send counted

bool CqTimedOut(const CqDataElement& element) {
    return CqTimerGetCurrentTime() > element.udDeadline;
}

void CqSend(CqDataElement& element) {
    if (CqSendData(element) != 0) {
        element.ubStatus = CQ_STATUS_FAILED;
        return;
    }
    // The first send may wait less than the time-out (what the run has measured); every later
    // send waits the whole time-out, so a target that is slow for once still gets its time.
    const bool first = element.ubSendCnt == 0;
    const uint32_t wait =
        first && element.udFirstTimeoutMs != 0 && element.udFirstTimeoutMs < element.udTimeoutMs
            ? element.udFirstTimeoutMs
            : element.udTimeoutMs;
    if (element.ubKind != CQ_KIND_BLOCK) {
        ++udCqSendCnt;
    }
    element.ubStatus = CQ_STATUS_SENT;
    element.udSentAt = CqTimerGetCurrentTime();
    if (first) {
        element.udFirstSentAt = element.udSentAt;
    }
    element.udDeadline = element.udSentAt + wait;
    if (element.ubSendCnt < 255) {
        ++element.ubSendCnt;
    }
}

// Tells the trace sink of a send to come again and why: "request 0x21 to CPU 18 sent again
// (send 2 of 4): answer lost, none within 200 ms". A lost answer may still come late; the queue
// tells of it when it drops it ("answer 0xA1 dropped: late, ...").
void CqRetryTrace(const CqDataElement& element, bool damaged) {
    char line[128];
    const unsigned sends = element.ubKind == CQ_KIND_SDO ? element.ubMaxRetries : element.ubMaxRetries + 1u;
    const int length =
        element.ubKind == CQ_KIND_SDO
            ? std::snprintf(line, sizeof line,
                            "SDO 0x%02X to node %u sent again (send %u of %u): ", element.ubTxData[0],
                            element.ubNode, element.ubSendCnt + 1u, sends)
            : std::snprintf(line, sizeof line,
                            "request 0x%02X to CPU %u sent again (send %u of %u): ", element.ubTxData[0],
                            element.ubTxData[1], element.ubSendCnt + 1u, sends);
    if (length < 0 || static_cast<size_t>(length) >= sizeof line) {
        return;
    }
    if (damaged) {
        std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "answer damaged");
    } else {
        std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                      "answer lost, none within %u ms",
                      static_cast<unsigned>(element.udDeadline - element.udSentAt));
    }
    CqTraceLine(line);
}

// Sends the element again after its answer was damaged. Repeating is safe because every
// request of the bootloader protocol can be carried out twice without harm: erase clears the
// same range again, programming writes the same buffer to the same address, a buffer write
// puts the same bytes at the same offset, and status, version, checksum, clear and reset leave
// nothing behind that a second copy would change. An SDO write sets the same object to the same
// value. What is left of the damaged telegram is thrown away first, so that the answer to the
// repeat is read from its first byte.
void CqResendDamaged(CqDataElement& element) {
    CqRetryTrace(element, true);
    CqInputBufferEmpty();
    element.ubStatus = CQ_STATUS_QUEUED;
    element.udDeadline = 0;
    ++udCqRetryCnt;
}

// A request goes out at most ubMaxRetries + 1 times, whether its answers stay away or arrive
// damaged; a failed request keeps the receiver result of its last try (0 after a time-out).
void CqStepRequest(CqDataElement& element) {
    switch (element.ubStatus) {
        case CQ_STATUS_QUEUED:
            CqSend(element);
            break;
        case CQ_STATUS_SENT:
            if (CqTimedOut(element)) {
                ++element.ubRetryCnt;
                if (element.ubTimeoutCnt < 255) {
                    ++element.ubTimeoutCnt;
                }
                element.ubStatus = CQ_STATUS_QUEUED;
                element.ubRxError = 0;
                if (element.ubRetryCnt > element.ubMaxRetries) {
                    element.ubStatus = CQ_STATUS_FAILED;
                    element.ubRetryCnt = 0;
                    CqLateOpen(element);
                } else {
                    CqRetryTrace(element, false);
                    ++udCqRetryCnt;
                }
            }
            break;
        case CQ_STATUS_DELIVERED:
            if (element.ubRxError != 0 && element.ubRetryCnt < element.ubMaxRetries) {
                ++element.ubRetryCnt;
                CqResendDamaged(element);
                break;
            }
            element.ubStatus = element.ubRxError == 0 ? CQ_STATUS_DONE : CQ_STATUS_FAILED;
            element.ubRetryCnt = 0;
            element.udDeadline = 0;
            CqLateOpen(element);
            break;
        default:
            break;
    }
}

// A block is never repeated: it is done once the output has drained.
void CqStepBlock(CqDataElement& element) {
    switch (element.ubStatus) {
        case CQ_STATUS_QUEUED:
            CqSend(element);
            break;
        case CQ_STATUS_SENT:
            if (CqOutputBufferEmpty() == 0) {
                element.ubStatus = CQ_STATUS_DELIVERED;
            } else if (CqTimedOut(element)) {
                element.ubStatus = CQ_STATUS_FAILED;
            }
            break;
        case CQ_STATUS_DELIVERED:
            element.ubStatus = CQ_STATUS_BLOCK_SENT;
            element.ubRetryCnt = 0;
            break;
        default:
            break;
    }
}

// An SDO goes out at most ubMaxRetries times, at least once, whether its answers stay away or
// arrive damaged; a limit of 0 fails right after the first send without waiting.
void CqStepSdo(CqDataElement& element) {
    switch (element.ubStatus) {
        case CQ_STATUS_QUEUED:
            CqSend(element);
            break;
        case CQ_STATUS_SENT:
            if (CqTimedOut(element)) {
                ++element.ubRetryCnt;
                element.ubStatus = CQ_STATUS_QUEUED;
                element.ubRxError = 0;
            }
            if (element.ubRetryCnt == element.ubMaxRetries) {
                element.ubStatus = CQ_STATUS_FAILED;
                element.ubRetryCnt = 0;
            } else if (element.ubStatus == CQ_STATUS_QUEUED) {
                CqRetryTrace(element, false);
                ++udCqRetryCnt;
            }
            break;
        case CQ_STATUS_DELIVERED: {
            const uint8_t* rx = element.ubRxData;
            if (element.ubRxError != 0) {
                ++element.ubRetryCnt;
                if (element.ubRetryCnt >= element.ubMaxRetries) {
                    element.ubStatus = CQ_STATUS_FAILED;
                    element.ubRetryCnt = 0;
                } else {
                    CqResendDamaged(element);
                }
                break;
            }
            if (rx[0] != CQ_SDO_WRITE_CONFIRMED && (rx[0] & 0xF0) != 0x40) {
                element.ubStatus = CQ_STATUS_FAILED;
                break;
            }
            element.ubStatus = CQ_STATUS_DONE;
            element.udDeadline = 0;
            element.ubSdoCmd = rx[0];
            element.uwSdoIndex = RecGetLe16(rx + 1);
            element.ubSdoSubIndex = rx[3];
            element.udSdoData = RecGetLe32(rx + 4);
            break;
        }
        default:
            break;
    }
}

uint8_t CqSendSerial(const CqDataElement& element) {
    const uint16_t identifier = static_cast<uint16_t>(CQ_CAN_ID_REQUEST + element.ubNode);
    if (element.ubKind == CQ_KIND_SDO) {
        CqCanMsgRecord message{};
        message.udCanId = identifier;
        message.ubCanLen = 8;
        for (int i = 0; i < 8; ++i) {
            message.ubCanData[i] = element.ubTxData[i];
        }
        return UartWriteSDOCanData(element.uwComPort, message, element.ubTelFormat);
    }
    if (element.ubKind == CQ_KIND_BLOCK) {
        return UartWriteBlock(element.uwComPort, element.ubTxData, element.uwTxLen);
    }
    uint16_t check = 0;
    return UartWriteData(element.uwComPort, element.ubTxData, element.uwTxLen, check, identifier);
}

uint8_t CqSendGateway(const CqDataElement& element) {
    CqDataElement outgoing = element;
    outgoing.udCanId = CQ_CAN_ID_REQUEST + element.ubNode;
    switch (outgoing.ubKind) {
        case CQ_KIND_BLOCK:
            return QxEtherWriteBlockData(outgoing.ubTxData, outgoing.uwTxLen);
        case CQ_KIND_SDO:
            return QxEtherWriteSDOCanData(static_cast<uint16_t>(outgoing.udCanId), outgoing.ubTxData);
        default:
            return QxEtherWriteCRC16Data(static_cast<uint16_t>(outgoing.udCanId), outgoing.ubTxData);
    }
}

}  // namespace

uint32_t CqTimerGetCurrentTime() {
    return udCqTimerCnt;
}

void CqTimerAdvance(uint32_t ms) {
    udCqTimerCnt += ms;
}

uint8_t CqDataChannel() {
    return ubCqDataChannel;
}

void CqSetDataChannel(uint8_t channel) {
    ubCqDataChannel = channel;
}

uint32_t CqRetryCount() {
    return udCqRetryCnt;
}

uint32_t CqSendCount() {
    return udCqSendCnt;
}

void CqHandler() {
    for (CqDataElement& element : cqDataQueue) {
        switch (element.ubKind) {
            case CQ_KIND_REQUEST:
                CqStepRequest(element);
                break;
            case CQ_KIND_BLOCK:
                CqStepBlock(element);
                break;
            case CQ_KIND_SDO:
                CqStepSdo(element);
                break;
            default:
                break;
        }
    }
}

uint8_t CqSendData(const CqDataElement& element) {
    switch (ubCqDataChannel) {
        case CQ_CHANNEL_SERIAL:
            return CqSendSerial(element);
        case CQ_CHANNEL_UDP:
            return CqSendGateway(element);
        default:
            // Nothing goes out; the element waits and times out like an unanswered one.
            return 0;
    }
}

uint8_t CqOutputBufferEmpty() {
    switch (ubCqDataChannel) {
        case CQ_CHANNEL_SERIAL:
            return UartWaitOutQueueEmpty(RecSettings().uwComPort) == 0 ? 0 : 1;
        case CQ_CHANNEL_UDP:
            // A datagram leaves at once; the count only paces the first block after start.
            if (uwBlockSendCnt >= CQ_BLOCK_SEND_DRAINED) {
                return 0;
            }
            uwBlockSendCnt = static_cast<uint16_t>(uwBlockSendCnt + CQ_BLOCK_SEND_STEP);
            return 1;
        default:
            return 1;
    }
}
