#include "comqueue/cq_handler.h"
#include "comqueue/cq_internal.h"
#include "ether/qx_frame.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

namespace {

uint32_t udCqDamagedCnt = 0;
uint32_t udCqLastAnswerAt = 0;  // tick counter when the node's last whole, good answer came

void CqReadSerial(uint8_t rxFormat, bool blockPending) {
    if ((RecSettings().ubOptions & OPT_CHANNEL_OPEN) == 0) {
        return;
    }
    const uint16_t port = RecSettings().uwComPort;
    const uint32_t now = CqTimerGetCurrentTime();
    uint8_t result;
    if (rxFormat == CQ_RX_DATA_TELEGRAM) {
        result = UartReadData(port, CqCanMsg, CQ_SERIAL_READ_TIMEOUT_MS, blockPending, now);
    } else {
        result = UartReadSDOCanData(port, CqCanMsg, rxFormat, now);
    }
    if (rxFormat == 2) {
        // Format 2 carries no identifier; the answer can only come from the node asked.
        CqCanMsg.udCanId = CQ_CAN_ID_ANSWER + RecSettings().ubNodeNo;
    }
    if (result == UART_RX_OK) {
        CqSetRecvData(CqCanMsg, result);
    } else if (result != UART_RX_NOTHING) {
        ++udCqDamagedCnt;
        // A damaged telegram names no sender that can be trusted; the line serves one node, so
        // the error goes to the element that waits for that node's answer.
        CqCanMsgRecord damaged = CqCanMsg;
        damaged.udCanId = CQ_CAN_ID_ANSWER + RecSettings().ubNodeNo;
        CqSetRecvData(damaged, result);
    }
}

void CqReadGateway(uint8_t rxFormat) {
    // While the bootloader switch talks to the application (any of its SDO formats), the
    // gateway returns SDO answers; otherwise bootloader answers.
    const bool sdoAnswer = rxFormat != CQ_RX_DATA_TELEGRAM;
    const uint8_t result = QxEtherReadCRC16Data(sdoAnswer, CqCanMsg);
    if (result == QX_READ_OK) {
        CqSetRecvData(CqCanMsg, 0);
    } else if (result == QX_READ_CRC_ERROR) {
        ++udCqDamagedCnt;  // dropped unread: its sender is not known
    }
}

}  // namespace

uint8_t CqReadData(uint8_t rxFormat, bool blockPending) {
    switch (ubCqDataChannel) {
        case CQ_CHANNEL_SERIAL:
            CqReadSerial(rxFormat, blockPending);
            break;
        case CQ_CHANNEL_UDP:
            CqReadGateway(rxFormat);
            break;
        default:
            break;
    }
    return 0;
}

void CqSetRecvData(CqCanMsgRecord message, uint8_t code) {
    // Only the node's answer identifier completes a request: its emergency (0x080 + node) or
    // process telegrams (0x180 + node, ...) share the low byte but answer nothing.
    // A block awaits no answer: it is done once the output has drained.
    CqDataElement* waiting = nullptr;
    for (CqDataElement& element : cqDataQueue) {
        if (element.ubStatus == CQ_STATUS_SENT && element.ubKind != CQ_KIND_BLOCK &&
            message.udCanId == CQ_CAN_ID_ANSWER + element.ubNode) {
            waiting = &element;
            break;
        }
    }
    // A damaged telegram goes to the waiting request as before: it is sent again.
    const bool nodeAnswer =
        waiting != nullptr || message.udCanId == CQ_CAN_ID_ANSWER + RecSettings().ubNodeNo;
    if (code == 0 && nodeAnswer) {
        udCqLastAnswerAt = CqTimerGetCurrentTime();  // late or not, the node is heard
    }
    if (code == 0 && nodeAnswer && CqLateDrop(message, waiting)) {
        return;
    }
    if (waiting == nullptr) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        waiting->ubRxData[i] = message.ubCanData[i];
    }
    waiting->ubStatus = CQ_STATUS_DELIVERED;
    waiting->ubRxError = code;
    waiting->udCanId = message.udCanId;
    waiting->udAnsweredAt = CqTimerGetCurrentTime();
}

uint8_t CqInputBufferEmpty() {
    switch (ubCqDataChannel) {
        case CQ_CHANNEL_SERIAL:
            return UartInputDrain(RecSettings().uwComPort);
        case CQ_CHANNEL_UDP:
            return 0;
        default:
            return 1;
    }
}

uint32_t CqDamagedCount() {
    return udCqDamagedCnt;
}

uint32_t CqLastAnswerAt() {
    return udCqLastAnswerAt;
}
