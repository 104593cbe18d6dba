// Serial framing on the target side. There is no start mark on the line: the receiver knows the
// length of what it expects (a 12-byte data telegram in the bootloader, the application's SDO
// format, or the announced number of raw block bytes) and throws away a telegram that is not
// complete within its time limit, which is how it finds the start of the next one.

#include <algorithm>

#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "sim/sim_state.h"

namespace {

constexpr uint8_t SIM_TEL_NONE = 0xFF;

int SimFrameLength(uint8_t format) {
    switch (format) {
        case SIM_TEL_SDO0:
            return 11;
        case SIM_TEL_SDO1:
            return 13;
        case SIM_TEL_SDO2:
            return 9;
        case SIM_TEL_DATA:
            return 12;
        default:
            return 0;
    }
}

// What the first CPU's program listens for.
uint8_t SimFrameExpected(const SimNode& node) {
    switch (node.cpu[0].ubMode) {
        case SIM_MODE_BOOT:
        case SIM_MODE_UPDATE:
            return SIM_TEL_DATA;
        case SIM_MODE_APP:
            return node.config.ubSdoVariant < 4 ? SimAppTelegramFormat(node.config.ubSdoVariant)
                                                : SIM_TEL_NONE;
        default:
            return SIM_TEL_NONE;
    }
}

uint32_t SimFrameTimeLimit(const SimNode& node) {
    return node.cpu[0].ubMode == SIM_MODE_APP ? SIM_DEFAULT_TIME1 : node.cpu[0].uwTime1;
}

bool SimFrameDecode(SimNode& node, uint8_t format, const uint8_t* b, SimTelegram& telegram) {
    telegram.ubFormat = format;
    switch (format) {
        case SIM_TEL_DATA: {
            const uint16_t crc = CRC16calculation(b, 10);
            if (crc != ((b[10] << 8) | b[11])) {
                return false;
            }
            telegram.uwId = RecGetLe16(b);
            std::copy(b + 2, b + 10, telegram.ubData);
            return true;
        }
        case SIM_TEL_SDO0:
            if (XORcalculation(b, 10) != b[10]) {
                return false;
            }
            telegram.uwId = RecGetLe16(b);
            std::copy(b + 2, b + 10, telegram.ubData);
            return true;
        case SIM_TEL_SDO1:
            if (CRC16calculation(b, 11) != RecGetLe16(b + 11) || b[0] != 8) {
                return false;
            }
            telegram.uwId = RecGetLe16(b + 1);
            std::copy(b + 3, b + 11, telegram.ubData);
            return true;
        case SIM_TEL_SDO2:
            if (XORcalculation(b, 8) != b[8]) {
                return false;
            }
            telegram.uwId = static_cast<uint16_t>(0x600u + node.config.ubNodeNo);
            std::copy(b, b + 8, telegram.ubData);
            return true;
        default:
            return false;
    }
}

void SimFrameTelegramDone(SimNode& node, uint8_t format) {
    SimSerialRx& rx = node.rx;
    SimTelegram telegram{};
    const bool good = SimFrameDecode(node, format, rx.ubBuf, telegram);
    SimTraceBytes(node, "PC>NODE", rx.ubBuf, rx.iCount, good ? "" : "bad check");
    rx.iCount = 0;
    if (!good) {
        ++node.udFramingErrors;
        return;
    }
    SimNodeOnTelegram(node, telegram);
}

void SimFrameBlockEnd(SimNode& node, const char* why) {
    SimSerialRx& rx = node.rx;
    SimTraceLine(node, "block for cpu %u %s, buffer filled to %u", rx.ubBlockCpu, why, rx.uwBlockOffset);
    rx.bBlock = false;
}

}  // namespace

void SimFrameReset(SimNode& node) {
    node.rx.iCount = 0;
    node.rx.bBlock = false;
}

void SimFrameCheckTimeouts(SimNode& node) {
    SimSerialRx& rx = node.rx;
    if (node.bInstant) {
        return;
    }
    const uint32_t now = node.udNowMs;
    if (rx.bBlock) {
        const SimCpu& first = node.cpu[0];
        const uint32_t limit = rx.bBlockStarted ? first.uwTime5 : first.uwTime4;
        if (limit != 0 && now - rx.udBlockMs > limit) {
            ++node.udFramingErrors;
            SimFrameBlockEnd(node, rx.bBlockStarted ? "not complete in time" : "did not start in time");
        }
        return;
    }
    const uint32_t limit = SimFrameTimeLimit(node);
    if (rx.iCount > 0 && limit != 0 && now - rx.udFirstMs > limit) {
        ++node.udFramingErrors;
        SimTraceBytes(node, "PC>NODE", rx.ubBuf, rx.iCount, "incomplete, thrown away");
        rx.iCount = 0;
    }
}

int SimFrameFeedBlock(SimNode& node, const uint8_t* data, int count) {
    SimSerialRx& rx = node.rx;
    if (!rx.bBlock || count <= 0) {
        return 0;
    }
    if (!rx.bBlockStarted) {
        rx.bBlockStarted = true;
        rx.udBlockMs = node.udNowMs;
    }
    const int n = std::min<int>(rx.uwBlockLeft, count);
    SimNodeOnBlock(node, rx.ubBlockCpu, rx.uwBlockOffset, data, n);
    rx.uwBlockOffset = static_cast<uint16_t>(rx.uwBlockOffset + n);
    rx.uwBlockLeft = static_cast<uint16_t>(rx.uwBlockLeft - n);
    if (rx.uwBlockLeft == 0) {
        SimFrameBlockEnd(node, "complete");
    }
    return n;
}

void SimFrameFeed(SimNode& node, const uint8_t* data, int count) {
    SimSerialRx& rx = node.rx;
    int i = 0;
    while (i < count) {
        if (rx.bBlock) {
            i += SimFrameFeedBlock(node, data + i, count - i);
            continue;
        }
        const uint8_t format = SimFrameExpected(node);
        if (format == SIM_TEL_NONE) {
            rx.iCount = 0;
            return;
        }
        if (rx.iCount == 0) {
            rx.udFirstMs = node.udNowMs;
        }
        rx.ubBuf[rx.iCount++] = data[i++];
        if (rx.iCount >= SimFrameLength(format)) {
            SimFrameTelegramDone(node, format);
        }
    }
}

int SimFrameEncode(const SimTelegram& telegram, uint8_t* out) {
    const uint8_t* d = telegram.ubData;
    switch (telegram.ubFormat) {
        case SIM_TEL_SDO0:
            RecPutLe16(out, telegram.uwId);
            std::copy(d, d + 8, out + 2);
            out[10] = XORcalculation(out, 10);
            return 11;
        case SIM_TEL_SDO1: {
            out[0] = 8;
            RecPutLe16(out + 1, telegram.uwId);
            std::copy(d, d + 8, out + 3);
            RecPutLe16(out + 11, CRC16calculation(out, 11));
            return 13;
        }
        case SIM_TEL_SDO2:
            std::copy(d, d + 8, out);
            out[8] = XORcalculation(out, 8);
            return 9;
        default: {
            RecPutLe16(out, telegram.uwId);
            std::copy(d, d + 8, out + 2);
            const uint16_t crc = CRC16calculation(out, 10);
            out[10] = static_cast<uint8_t>(crc >> 8);  // the data telegram's check goes high byte first
            out[11] = static_cast<uint8_t>(crc);
            return 12;
        }
    }
}
