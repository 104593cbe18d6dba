#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "ether/qx_frame.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

namespace {

constexpr int CQ_DRAIN_PIECE = 512;

void CqReadSerial() {
    if ((UserData.ubOptions & OPT_CHANNEL_OPEN) == 0) {
        return;
    }
    const uint16_t port = UserData.uwComPort;
    uint8_t result;
    if ((ubMcFlag[0] & MCF_SDO_RX0) != 0) {
        result = UartReadSDOCanData(port, CqCanMsg, 0);
    } else if ((ubMcFlag1 & MCF_SDO_RX1) != 0) {
        result = UartReadSDOCanData(port, CqCanMsg, 1);
    } else if ((ubMcFlag[1] & MCF_SDO_RX2) != 0) {
        result = UartReadSDOCanData(port, CqCanMsg, 2);
        // Format 2 carries no identifier; the answer can only come from the node asked.
        CqCanMsg.udCanId = CQ_CAN_ID_ANSWER + UserData.ubNodeNo;
    } else {
        result = UartReadData(port, CqCanMsg, CQ_SERIAL_READ_TIMEOUT_MS);
    }
    if (result == UART_RX_OK) {
        CqSetRecvData(CqCanMsg, result);
    } else if (result != UART_RX_NOTHING) {
        // A damaged telegram names no sender that can be trusted; the line serves one node, so
        // the error goes to the element that waits for that node's answer.
        CqCanMsgRecord damaged = CqCanMsg;
        damaged.udCanId = CQ_CAN_ID_ANSWER + UserData.ubNodeNo;
        CqSetRecvData(damaged, result);
    }
}

void CqReadGateway() {
    // While the bootloader switch talks to the application (any of its receive formats), the
    // gateway returns SDO answers; otherwise bootloader answers.
    const bool sdoAnswer = (ubMcFlag[0] & MCF_SDO_RX0) != 0 || (ubMcFlag1 & MCF_SDO_RX1) != 0 ||
                           (ubMcFlag[1] & MCF_SDO_RX2) != 0;
    if (QxEtherReadCRC16Data(sdoAnswer, CqCanMsg) == 0) {
        CqSetRecvData(CqCanMsg, 0);
    }
}

}  // namespace

uint8_t CqReadData() {
    switch (ubCqDataChannel) {
        case CQ_CHANNEL_SERIAL:
            CqReadSerial();
            break;
        case CQ_CHANNEL_UDP:
            CqReadGateway();
            break;
        default:
            break;
    }
    return 0;
}

void CqSetRecvData(CqCanMsgRecord message, uint8_t code) {
    // Only the node's answer identifier completes a request: its emergency (0x080 + node) or
    // process telegrams (0x180 + node, ...) share the low byte but answer nothing.
    for (CqDataElement& element : cqDataQueue) {
        if (element.ubStatus == CQ_STATUS_SENT && message.udCanId == CQ_CAN_ID_ANSWER + element.ubNode) {
            for (int i = 0; i < 8; ++i) {
                element.ubRxData[i] = message.ubCanData[i];
            }
            element.ubStatus = CQ_STATUS_DELIVERED;
            element.ubRxError = code;
            element.udCanId = message.udCanId;
            return;
        }
    }
}

uint8_t CqInputBufferEmpty() {
    switch (ubCqDataChannel) {
        case CQ_CHANNEL_SERIAL: {
            const uint16_t port = UserData.uwComPort;
            uint8_t sink[CQ_DRAIN_PIECE];
            // Only what waits now: a line that keeps talking must not hold the cycle.
            int pending = SerGetInQLen(port);
            while (pending > 0) {
                const int got = SerComRd(port, sink, pending < CQ_DRAIN_PIECE ? pending : CQ_DRAIN_PIECE);
                if (got <= 0) {
                    break;
                }
                pending -= got;
            }
            return SerGetInQLen(port) == 0 ? 0 : 1;
        }
        case CQ_CHANNEL_UDP:
            return 0;
        default:
            return 1;
    }
}
