#pragma once
// Little-endian reads and writes of 16- and 32-bit values, the byte order of every telegram field
// and image header field. The serial data telegram's CRC-16 goes high byte first and is not
// written with these.

#include <cstdint>
#include <vector>

constexpr uint16_t RecGetLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint32_t RecGetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr void RecPutLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void RecPutLe32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline void RecAppendLe32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    RecPutLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}
