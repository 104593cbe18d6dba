#pragma once
// Telegrams on the serial line: opening the port, writing SDO telegrams (three formats), data
// telegrams and raw blocks, and collecting answers. The line has no start marker, so a telegram
// is recognised by the number of bytes waiting (a data telegram also by its check, see
// UartReadData); a telegram still incomplete 2000 ms (tick counter) after its first bytes were
// seen is thrown away.

#include <cstdint>
#include <string>

#include "records/rec_can_msg.h"

// Receiver results; the queue keeps them as the element's ubRxError.
constexpr uint8_t UART_RX_OK = 0;
constexpr uint8_t UART_RX_READ_ERROR = 1;  // port 0, or a short read
constexpr uint8_t UART_RX_XOR_ERROR = 4;   // SDO formats 0 and 2
constexpr uint8_t UART_RX_CRC_ERROR = 5;   // SDO format 1 and data telegrams
constexpr uint8_t UART_RX_NOTHING = 6;     // no whole telegram (yet), or input thrown away
constexpr uint8_t UART_RX_LEN_ERROR = 7;   // SDO format 1: first byte is not 8

// Writer results.
constexpr uint8_t UART_WR_OK = 0;
constexpr uint8_t UART_WR_FAILED = 1;

constexpr uint16_t UART_DATA_TEL_LEN = 12;
constexpr uint16_t UART_MAX_WRITE_LEN = 1024;
constexpr uint32_t UART_PARTIAL_TEL_MS = 2000;

// Partial-telegram watch of a receiver: armed when the first bytes of a telegram are seen, with
// the tick-counter time after which an incomplete telegram is thrown away.
struct UartRxWatch {
    bool armed;
    uint32_t deadline;
};

uint8_t UartInitCom(uint16_t port, uint16_t baud);
uint8_t UartCloseCom(uint16_t port);
// Why the last UartInitCom of the port failed, naming the device; empty after a good open.
std::string UartOpenError(uint16_t port);
// 0 when no byte waits to be sent; does not wait.
uint8_t UartWaitOutQueueEmpty(uint16_t port);
uint8_t UartWriteSDOCanData(uint16_t port, const CqCanMsgRecord& message, uint8_t format);
// A data telegram of length + 2 bytes: identifier (low byte first), data[0 .. length - 3],
// CRC-16 over those, high byte first. A length outside 2..1024 is refused with UART_WR_FAILED.
uint8_t UartWriteData(uint16_t port, const uint8_t* data, uint16_t length, uint16_t& check,
                      uint16_t identifier);
// The length bytes raw; a length outside 2..1024 is refused with UART_WR_FAILED.
uint8_t UartWriteBlock(uint16_t port, const uint8_t* data, uint16_t length);
// now: the tick-counter time in ms, from which the partial-telegram deadline is measured.
uint8_t UartReadSDOCanData(uint16_t port, CqCanMsgRecord& message, uint8_t format, uint32_t now);
// While a block is pending, whatever waits is thrown away unread. Data telegrams that came back
// to back are read one per call. After bytes were thrown away (a damaged answer, surplus), the
// next twelve bytes may start inside a telegram: the receiver then slides byte by byte to the
// first twelve that pass the check, and reports a damaged answer only when nothing more comes.
uint8_t UartReadData(uint16_t port, CqCanMsgRecord& message, uint16_t timeoutMs, bool blockPending,
                     uint32_t now);
// Throws away what waits in the input now, piece by piece; a line that keeps talking cannot hold
// the caller. 0 = input empty afterwards, 1 = not empty.
uint8_t UartInputDrain(uint16_t port);
