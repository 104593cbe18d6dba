#pragma once
// The two checks both sides of the line compute: CRC-16 (polynomial 0x1021, from 0) and CRC-32
// (polynomial 0x04C11DB7, from a given value), most significant bit first, no reflection, no
// final XOR.

#include <cstdint>

uint16_t CRC16calculation(const uint8_t* data, uint32_t length);
// The XOR of all bytes: the check byte of the serial SDO telegrams in formats 0 and 2.
uint8_t XORcalculation(const uint8_t* data, uint32_t length);
uint32_t CRC32calculation(const uint8_t* data, uint32_t length, uint32_t initial);
uint32_t CRC32calculationS(const uint8_t* data, uint32_t length);
