#pragma once
// The work lists of one CPU cut from an image: the block list of a pass and the erase list.
// The cycle's machines work through them.

#include <cstdint>
#include <vector>

// One block for block writing; the elements of a pass's block list have the same layout and
// fill udAddress and udSize as well.
struct BlockDataRecord {
    uint8_t ubCpuAddress;
    uint8_t ubError;  // 0 = written and CRC16 confirmed, 1 = failed
    uint32_t udTimeoutMs;
    uint16_t uwLength;  // data bytes taken from ubData
    std::vector<uint8_t> ubData;
    uint16_t uwBufferOffset;
    uint8_t ubRetries;  // remaining repetitions of the whole transfer
    uint32_t udAddress;
    uint32_t udSize;
    uint16_t uwTransferLength;  // length covered by the CRC16 comparison (0xFF filled)
};

struct FlashDataRecord {
    uint8_t ubCpuAddress;
    char chCpuName[9];
    uint32_t udCrcAddress;
    uint32_t udTargetCRC32;
    uint16_t uwBlockCount;
    uint16_t uwBlockIndex;
    uint8_t ubError;
    uint16_t uwBlockSize;
    uint32_t udBytesSent;
    uint32_t udFlashFlags;  // the CPU's udCpuFlags plus FLASH_CRC_* bits
    std::vector<BlockDataRecord> ptrBlockList;
    uint32_t udHeaderCRC32;
    uint32_t udCrcLength;
    uint32_t udPassStart;  // calendar seconds
    uint32_t udPassEnd;
    uint32_t udPassSeconds;
};

constexpr uint32_t FLASH_CRC_BY_TOOL = 0x10;
constexpr uint32_t FLASH_CRC_IN_IMAGE = 0x20;

struct EraseDataRecord {
    uint8_t ubCpuAddress;
    uint8_t ubError;
    uint32_t udTimeoutMs;
    uint8_t ubRangeCount;
    uint8_t ubRetries;
    std::vector<uint32_t> pudRangeSize;
    std::vector<uint32_t> pudRangeStart;
};
