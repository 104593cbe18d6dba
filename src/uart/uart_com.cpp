#include <algorithm>
#include <cstring>

#include "platform/serial.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "uart/uart.h"

namespace {

constexpr uint8_t UART_SDO_LEN_BYTE = 8;
constexpr int UART_DRAIN_PIECE = 512;

UartRxWatch uartSdoWatch = {false, 0};
UartRxWatch uartDataWatch = {false, 0};

// The data receiver's bytes taken off the port while it looks for a telegram boundary.
struct UartDataRx {
    uint8_t bytes[UART_DATA_TEL_LEN];
    int len;
    bool resync;   // bytes were thrown away: what comes next may be the tail of a telegram
    bool stalled;  // the last read ended on bytes that hold no whole telegram
};
UartDataRx uartDataRx = {{}, 0, false, false};

void UartDataRxRestart() {
    uartDataRx.len = 0;
    uartDataRx.resync = true;
    uartDataRx.stalled = false;
}

bool UartDataRxPull(uint16_t port, int count) {
    const int got = SerComRd(port, uartDataRx.bytes + uartDataRx.len, count);
    if (got < count) {
        return false;
    }
    uartDataRx.len += got;
    return true;
}

bool UartDataRxValid() {
    const uint8_t* tel = uartDataRx.bytes;
    return CRC16calculation(tel, 10) == static_cast<uint16_t>((tel[10] << 8) | tel[11]);
}

void UartWatchStart(UartRxWatch& watch, uint32_t now) {
    if (!watch.armed) {
        watch.deadline = now + UART_PARTIAL_TEL_MS;
        watch.armed = true;
    }
}

bool UartWatchExpired(const UartRxWatch& watch, uint32_t now) {
    return watch.armed && now > watch.deadline;
}

uint16_t UartSdoTelLen(uint8_t format) {
    return format == 1 ? 13 : format == 2 ? 9 : 11;
}

uint8_t UartUnpackSdo(const uint8_t* tel, uint8_t format, CqCanMsgRecord& message) {
    if (format == 1) {
        if (CRC16calculation(tel, 11) != RecGetLe16(tel + 11)) {
            return UART_RX_CRC_ERROR;
        }
        if (tel[0] != UART_SDO_LEN_BYTE) {
            return UART_RX_LEN_ERROR;
        }
        message.udCanId = RecGetLe16(tel + 1);
        for (int i = 0; i < 8; ++i) {
            message.ubCanData[i] = tel[3 + i];
        }
        return UART_RX_OK;
    }
    if (format == 2) {
        if (XORcalculation(tel, 8) != tel[8]) {
            return UART_RX_XOR_ERROR;
        }
        // No identifier on the line; the caller knows whom it asked.
        for (int i = 0; i < 8; ++i) {
            message.ubCanData[i] = tel[i];
        }
        return UART_RX_OK;
    }
    if (XORcalculation(tel, 10) != tel[10]) {
        return UART_RX_XOR_ERROR;
    }
    message.udCanId = RecGetLe16(tel);
    for (int i = 0; i < 8; ++i) {
        message.ubCanData[i] = tel[2 + i];
    }
    return UART_RX_OK;
}

}  // namespace

uint8_t UartInitCom(uint16_t port, uint16_t baud) {
    uartSdoWatch.armed = false;
    uartDataWatch.armed = false;
    uartDataRx = {{}, 0, false, false};
    if (SerOpenCom(port, baud) != 0) {
        return 1;
    }
    SerFlushOutQ(port);
    SerFlushInQ(port);
    return 0;
}

uint8_t UartCloseCom(uint16_t port) {
    SerCloseCom(port);
    return 0;
}

std::string UartOpenError(uint16_t port) {
    return SerOpenError(port);
}

uint8_t UartWaitOutQueueEmpty(uint16_t port) {
    return SerGetOutQLen(port) == 0 ? 0 : 1;
}

uint8_t UartInputDrain(uint16_t port) {
    if (uartDataRx.len > 0 || SerGetInQLen(port) > 0) {
        UartDataRxRestart();
    }
    uint8_t sink[UART_DRAIN_PIECE];
    int pending = SerGetInQLen(port);
    while (pending > 0) {
        const int got = SerComRd(port, sink, pending < UART_DRAIN_PIECE ? pending : UART_DRAIN_PIECE);
        if (got <= 0) {
            break;
        }
        pending -= got;
    }
    return SerGetInQLen(port) == 0 ? 0 : 1;
}

uint8_t UartReadSDOCanData(uint16_t port, CqCanMsgRecord& message, uint8_t format, uint32_t now) {
    if (port == 0) {
        return UART_RX_READ_ERROR;
    }
    const int waiting = SerGetInQLen(port);
    if (waiting <= 0) {
        // Nothing is being collected any more (someone else may have emptied the input), so a
        // watch left running would cut off the next telegram early.
        uartSdoWatch.armed = false;
        return UART_RX_NOTHING;
    }
    UartWatchStart(uartSdoWatch, now);
    const uint16_t expected = UartSdoTelLen(format);
    uint8_t result = UART_RX_NOTHING;
    if (waiting == expected) {
        uartSdoWatch.armed = false;
        uint8_t tel[13] = {};
        if (SerComRd(port, tel, expected) < expected) {
            result = UART_RX_READ_ERROR;
        } else {
            result = UartUnpackSdo(tel, format, message);
        }
    } else if (waiting > expected) {
        uartSdoWatch.armed = false;
        if (format == 1) {
            SerFlushInQ(port);
        } else {
            UartInputDrain(port);
        }
    }
    if (UartWatchExpired(uartSdoWatch, now)) {
        uartSdoWatch.armed = false;
        SerFlushInQ(port);
    }
    return result;
}

uint8_t UartReadData(uint16_t port, CqCanMsgRecord& message, uint16_t timeoutMs, bool blockPending,
                     uint32_t now) {
    if (port == 0) {
        return UART_RX_READ_ERROR;
    }
    int waiting = SerGetInQLen(port);
    SerSetComTime(port, timeoutMs / 1000.0);
    if (blockPending) {
        // Whatever the target says while a block goes out is not an answer anyone waits for.
        if (waiting > 0 || uartDataRx.len > 0) {
            SerFlushInQ(port);
            UartInputDrain(port);
            uartDataWatch.armed = false;
        }
        return UART_RX_NOTHING;
    }
    UartDataRx& rx = uartDataRx;
    if (rx.stalled && waiting <= 0) {
        // Nothing more came behind bytes that hold no whole telegram: a damaged answer.
        UartDataRxRestart();
        uartDataWatch.armed = false;
        return UART_RX_CRC_ERROR;
    }
    rx.stalled = false;
    if (waiting <= 0 && rx.len == 0) {
        uartDataWatch.armed = false;
        return UART_RX_NOTHING;
    }
    UartWatchStart(uartDataWatch, now);
    if (rx.len + waiting < UART_DATA_TEL_LEN) {
        if (UartWatchExpired(uartDataWatch, now)) {
            uartDataWatch.armed = false;
            UartDataRxRestart();
            SerFlushInQ(port);
        }
        return UART_RX_NOTHING;
    }
    uartDataWatch.armed = false;
    if (!UartDataRxPull(port, UART_DATA_TEL_LEN - rx.len)) {
        UartDataRxRestart();
        SerFlushInQ(port);
        return UART_RX_READ_ERROR;
    }
    const bool whole = SerGetInQLen(port) <= 0;  // exactly one telegram's worth was waiting
    // At most two telegrams' worth, and only bytes that were waiting when the read began: a line
    // that keeps talking must not hold the reader; what is left then is thrown away below.
    int slides = std::min(waiting, 2 * UART_DATA_TEL_LEN);
    for (;;) {
        if (UartDataRxValid()) {
            message.udCanId = RecGetLe16(rx.bytes);
            for (int i = 0; i < 8; ++i) {
                message.ubCanData[i] = rx.bytes[2 + i];
            }
            rx.len = 0;
            rx.resync = false;
            return UART_RX_OK;  // what follows stays for the next read
        }
        if (slides <= 0 || SerGetInQLen(port) <= 0) {
            break;
        }
        --slides;
        // Slide by one byte: a telegram may start behind the rest of an earlier one.
        std::memmove(rx.bytes, rx.bytes + 1, UART_DATA_TEL_LEN - 1);
        rx.len = UART_DATA_TEL_LEN - 1;
        if (!UartDataRxPull(port, 1)) {
            break;
        }
    }
    if (!rx.resync || SerGetInQLen(port) > 0) {
        // At a clean start: twelve bytes that fail the check are a damaged answer; more than
        // twelve with no telegram among them are thrown away.
        UartDataRxRestart();
        SerFlushInQ(port);
        return whole ? UART_RX_CRC_ERROR : UART_RX_NOTHING;
    }
    // After bytes were thrown away the next ones may be the tail of a telegram: keep the last
    // eleven, a telegram may end in what comes next. If nothing comes, the answer was damaged.
    std::memmove(rx.bytes, rx.bytes + 1, UART_DATA_TEL_LEN - 1);
    rx.len = UART_DATA_TEL_LEN - 1;
    rx.stalled = true;
    return UART_RX_NOTHING;
}
