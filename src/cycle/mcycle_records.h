#pragma once
// Records that the activity machines share: one row per CPU of the connected node and one
// parameter record per sub-machine. A caller fills the inputs, runs the sub-machine and reads
// ubError and the results when it returns.

#include <cstdint>
#include <vector>

constexpr int MC_CPU_ROWS = 10;

struct CpuDataRecord {
    uint8_t ubCpuAddress;  // 0 for the first CPU, node number + index for the others
    uint16_t uwBootloaderMajor;
    uint16_t uwBootloaderMinor;
    uint32_t udAppStart;
    uint32_t udBootInfoAddr;  // 0x2000 when the target does not report it
    uint16_t uwFirmwareMajor;
    uint16_t uwFirmwareMinor;
    uint32_t udAppSize;   // 0xFFFFFFFF = no application
    uint32_t udAppCRC32;  // computed by the target
    char chCpuName[9];
    uint16_t uwBlockSize;
    uint32_t udCpuFlags;
    uint32_t udRetries;  // bootloader requests re-sent to this CPU since the connect
};

constexpr uint32_t CPU_CONNECTED = 0x01;
constexpr uint32_t CPU_BLOCK_MODE = 0x02;
constexpr uint32_t CPU_BAUD_RAISED = 0x04;
constexpr uint32_t CPU_APP_INVALID = 0x08;
constexpr uint32_t CPU_PROBED = 0x40;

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

struct CrcDataRecord {
    uint8_t ubCpuAddress;
    uint32_t udAddress;
    uint8_t ubError;
    uint32_t udCRC32;
    uint32_t udLength;
    uint32_t udTimeoutMs;
    uint8_t ubRetries;
};

// The CPUs the last connect found, in the order found (index 0 .. count - 1).
uint8_t McycleConnectedCpuCount();
const CpuDataRecord& McycleCpu(int index);
