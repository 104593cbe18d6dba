#pragma once
// Records that the activity machines share: one row per CPU of the connected node and one
// parameter record per sub-machine. A caller fills the inputs, runs the sub-machine and reads
// ubError and the results when it returns.

#include <cstdint>
#include <vector>

#include "firmware/fw_block_records.h"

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
constexpr uint32_t CPU_SWITCHED = 0x80;  // the switch brought it into its bootloader in this connect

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
