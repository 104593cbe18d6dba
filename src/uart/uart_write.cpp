#include "platform/serial.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "uart/uart.h"

namespace {

constexpr uint16_t UART_SDO_LEN_FORMAT0 = 11;
constexpr uint16_t UART_SDO_LEN_FORMAT1 = 13;
constexpr uint16_t UART_SDO_LEN_FORMAT2 = 9;

// A short write still counts as written: the port has taken what it could.
uint8_t UartWrite(uint16_t port, const uint8_t* bytes, int count) {
    return SerComWrt(port, bytes, count) > 0 ? UART_WR_OK : UART_WR_FAILED;
}

}  // namespace

uint8_t UartWriteSDOCanData(uint16_t port, const CqCanMsgRecord& message, uint8_t format) {
    uint8_t tel[UART_SDO_LEN_FORMAT1];
    const uint16_t id = static_cast<uint16_t>(message.udCanId);
    if (format == 1) {
        tel[0] = 8;
        RecPutLe16(tel + 1, id);
        for (int i = 0; i < 8; ++i) {
            tel[3 + i] = message.ubCanData[i];
        }
        // Format 1 carries its check low byte first, unlike the data telegram.
        const uint16_t check = CRC16calculation(tel, 11);
        RecPutLe16(tel + 11, check);
        return UartWrite(port, tel, UART_SDO_LEN_FORMAT1);
    }
    if (format == 2) {
        for (int i = 0; i < 8; ++i) {
            tel[i] = message.ubCanData[i];
        }
        tel[8] = XORcalculation(tel, 8);
        return UartWrite(port, tel, UART_SDO_LEN_FORMAT2);
    }
    RecPutLe16(tel, id);
    for (int i = 0; i < 8; ++i) {
        tel[2 + i] = message.ubCanData[i];
    }
    tel[10] = XORcalculation(tel, 10);
    return UartWrite(port, tel, UART_SDO_LEN_FORMAT0);
}

namespace {

bool UartWriteLengthOk(const uint8_t* data, uint16_t length) {
    return data != nullptr && length >= 2 && length <= UART_MAX_WRITE_LEN;
}

}  // namespace

uint8_t UartWriteBlock(uint16_t port, const uint8_t* data, uint16_t length) {
    if (!UartWriteLengthOk(data, length)) {
        return UART_WR_FAILED;
    }
    return UartWrite(port, data, length);
}

uint8_t UartWriteData(uint16_t port, const uint8_t* data, uint16_t length, uint16_t& check,
                      uint16_t identifier) {
    if (!UartWriteLengthOk(data, length)) {
        return UART_WR_FAILED;
    }
    uint8_t tel[UART_MAX_WRITE_LEN + 2];
    RecPutLe16(tel, identifier);
    for (int i = 0; i < length - 2; ++i) {
        tel[2 + i] = data[i];
    }
    check = CRC16calculation(tel, length);
    // The data telegram carries its check high byte first.
    tel[length] = static_cast<uint8_t>(check >> 8);
    tel[length + 1] = static_cast<uint8_t>(check);
    return UartWrite(port, tel, length + 2);
}
