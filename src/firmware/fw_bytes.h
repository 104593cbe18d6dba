/*
 * Assembles and splits 16- and 32-bit values byte by byte, so neither the host's byte order nor
 * the pointer's alignment matters. The two section helpers classify a type word by its top byte
 * alone.
 */
#pragma once
// Little-endian access to image bytes, shared by the reader, the block lists and the writer.

#include <cstdint>

inline uint16_t FwGetLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t FwGetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void FwPutLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void FwPutLe32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline uint8_t FwSectionKind(uint32_t udType) {
    return static_cast<uint8_t>(udType >> 24);
}

// 0x02000010 is kind 2 and has data; kind 0 and kinds above 3 have none.
inline bool FwSectionHasData(uint32_t udType) {
    const uint8_t kind = FwSectionKind(udType);
    return kind >= 1 && kind <= 3;
}
