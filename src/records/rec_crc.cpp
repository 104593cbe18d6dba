#include "records/rec_crc.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> CqBuildTable16() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x8000u) ? (reg << 1) ^ 0x1021u : reg << 1;
        }
        table[i] = static_cast<uint16_t>(reg);
    }
    return table;
}

constexpr std::array<uint32_t, 256> CqBuildTable32() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
        }
        table[i] = reg;
    }
    return table;
}

constexpr auto cqCrcTable16 = CqBuildTable16();
constexpr auto cqCrcTable32 = CqBuildTable32();
static_assert(cqCrcTable16[1] == 0x1021 && cqCrcTable16[255] == 0x1EF0);
static_assert(cqCrcTable32[1] == 0x04C11DB7 && cqCrcTable32[255] == 0xB1F740B4);

}  // namespace

uint16_t CRC16calculation(const uint8_t* data, uint32_t length) {
    uint16_t reg = 0;
    if (data == nullptr) {
        return reg;
    }
    for (uint32_t i = 0; i < length; ++i) {
        reg = static_cast<uint16_t>((reg << 8) ^ cqCrcTable16[((reg >> 8) ^ data[i]) & 0xFFu]);
    }
    return reg;
}

uint32_t CRC32calculation(const uint8_t* data, uint32_t length, uint32_t initial) {
    uint32_t reg = initial;
    if (data == nullptr) {
        return reg;
    }
    for (uint32_t i = 0; i < length; ++i) {
        reg = (reg << 8) ^ cqCrcTable32[((reg >> 24) ^ data[i]) & 0xFFu];
    }
    return reg;
}

uint32_t CRC32calculationS(const uint8_t* data, uint32_t length) {
    return CRC32calculation(data, length, 0);
}

uint8_t XORcalculation(const uint8_t* data, uint32_t length) {
    uint8_t x = 0;
    if (data == nullptr) {
        return x;
    }
    for (uint32_t i = 0; i < length; ++i) {
        x ^= data[i];
    }
    return x;
}
