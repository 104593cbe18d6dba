#pragma once
// Serial telegrams and gateway frames as the far end sees them, built from the byte layout and
// not by the tool's own writers, so that a fault in those shows. The checks are records/rec_crc.h,
// pinned to known values in the queue's check tests.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "records/rec_crc.h"

using Bytes = std::vector<uint8_t>;

// The eight data bytes of a telegram, from a braced list, a vector or an array.
struct TelPayload {
    std::array<uint8_t, 8> bytes{};

    TelPayload(std::initializer_list<uint8_t> list) {
        std::copy_n(list.begin(), std::min<size_t>(list.size(), 8), bytes.begin());
    }
    TelPayload(const Bytes& data) {
        std::copy_n(data.begin(), std::min<size_t>(data.size(), 8), bytes.begin());
    }
    TelPayload(const std::array<uint8_t, 8>& data) : bytes(data) {}
};

inline void TelPutLe16(Bytes& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline uint8_t TelXor(const Bytes& bytes, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) {
        x ^= bytes[i];
    }
    return x;
}

// Identifier low byte first, the 8 data bytes, CRC-16 over those 10 bytes high byte first.
inline Bytes DataTelegram(uint16_t id, const TelPayload& data) {
    Bytes tel(12);
    TelPutLe16(tel, 0, id);
    std::copy(data.bytes.begin(), data.bytes.end(), tel.begin() + 2);
    const uint16_t check = CRC16calculation(tel.data(), 10);
    tel[10] = static_cast<uint8_t>(check >> 8);
    tel[11] = static_cast<uint8_t>(check);
    return tel;
}

// Whether a 12-byte data telegram carries the right check.
inline bool DataTelegramCheckOk(const Bytes& tel) {
    if (tel.size() != 12) {
        return false;
    }
    const uint16_t check = CRC16calculation(tel.data(), 10);
    return tel[10] == (check >> 8) && tel[11] == (check & 0xFF);
}

// Format 0: identifier low byte first, 8 data bytes, XOR of the 10 (11 bytes).
// Format 1: 8, identifier low byte first, 8 data bytes, CRC-16 of the 11 low byte first (13).
// Format 2: 8 data bytes, their XOR (9).
inline Bytes SdoTelegram(int format, uint16_t id, const TelPayload& data) {
    if (format == 1) {
        Bytes tel(13);
        tel[0] = 8;
        TelPutLe16(tel, 1, id);
        std::copy(data.bytes.begin(), data.bytes.end(), tel.begin() + 3);
        TelPutLe16(tel, 11, CRC16calculation(tel.data(), 11));
        return tel;
    }
    if (format == 2) {
        Bytes tel(9);
        std::copy(data.bytes.begin(), data.bytes.end(), tel.begin());
        tel[8] = TelXor(tel, 8);
        return tel;
    }
    Bytes tel(11);
    TelPutLe16(tel, 0, id);
    std::copy(data.bytes.begin(), data.bytes.end(), tel.begin() + 2);
    tel[10] = TelXor(tel, 10);
    return tel;
}

// An address as a frame carries it: fourth octet first.
using GatewayAddress = uint8_t[4];

// Recomputes a frame's CRC-16 over all but its last two bytes, stored there low byte first.
inline void GatewaySeal(Bytes& frame) {
    const size_t end = frame.size() - 2;
    TelPutLe16(frame, end, CRC16calculation(frame.data(), static_cast<uint32_t>(end)));
}

// Whether a 31-byte CAN frame carries the right check.
inline bool GatewayCheckOk(const uint8_t* frame) {
    const uint16_t check = CRC16calculation(frame, 29);
    return frame[29] == (check & 0xFF) && frame[30] == (check >> 8);
}

// "QXCAN", type, sender, receiver, 1, 1, 0, then room for the rest and the check.
inline Bytes GatewayHeader(uint16_t type, const GatewayAddress& sender, const GatewayAddress& receiver,
                           size_t total) {
    Bytes frame(total, 0);
    const char tag[] = "QXCAN";
    std::copy(tag, tag + 5, frame.begin());
    TelPutLe16(frame, 5, type);
    std::copy(sender, sender + 4, frame.begin() + 7);
    std::copy(receiver, receiver + 4, frame.begin() + 11);
    frame[15] = 1;
    frame[16] = 1;
    return frame;
}

// 31 bytes: the header, length 8, identifier low byte first, 8 data bytes, the check.
inline Bytes GatewayCanFrame(uint16_t type, const GatewayAddress& sender, const GatewayAddress& receiver,
                             uint16_t id, const TelPayload& data) {
    Bytes frame = GatewayHeader(type, sender, receiver, 31);
    frame[18] = 8;
    TelPutLe16(frame, 19, id);
    std::copy(data.bytes.begin(), data.bytes.end(), frame.begin() + 21);
    GatewaySeal(frame);
    return frame;
}

// The header, the raw block, the check: type 0x0014.
inline Bytes GatewayBlockFrame(const GatewayAddress& sender, const GatewayAddress& receiver,
                               const Bytes& block) {
    Bytes frame = GatewayHeader(0x0014, sender, receiver, block.size() + 20);
    std::copy(block.begin(), block.end(), frame.begin() + 18);
    GatewaySeal(frame);
    return frame;
}
