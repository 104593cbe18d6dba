#pragma once
// What the serial and the Ethernet connect machines share: their private state, the steps that
// read a CPU's versions, application data and name (low bytes 0x0C to 0x18), and the block test.

#include <cstdint>

struct McycleConnectRun {
    uint8_t ubData[4];  // function request data, out and back
    uint8_t ubProbeFailures;
    uint32_t udWaitUntil;    // tick-counter value at which a wait ends
    char chPrefix[24];       // "CONNECT: COM 1: " or "CONNECT UDP: "
    uint32_t udGivenUpSeen;  // the queue's count of given-up answers that came, when last looked at
    uint8_t ubReadAgain;     // times the CPU was read again because such an answer came
};

// Low bytes of the steps both machines have.
constexpr uint8_t MC_CONNECT_PROBE = 0x08;  // does a bootloader answer (here, at this speed)?
constexpr uint8_t MC_CONNECT_BOOT_VERSION = 0x27;
constexpr uint8_t MC_CONNECT_BLOCK_TIMES = 0x0C;
constexpr uint8_t MC_CONNECT_SDO_TIME = 0x0D;
constexpr uint8_t MC_CONNECT_BLOCK_TIMES_CPU0 = 0x0E;
constexpr uint8_t MC_CONNECT_APP_START = 0x0F;
constexpr uint8_t MC_CONNECT_BOOT_INFO = 0x10;
constexpr uint8_t MC_CONNECT_NAME_LOW = 0x11;
constexpr uint8_t MC_CONNECT_NAME_HIGH = 0x12;
constexpr uint8_t MC_CONNECT_MAGIC = 0x13;
constexpr uint8_t MC_CONNECT_APP_VERSION = 0x14;
constexpr uint8_t MC_CONNECT_APP_LENGTH = 0x15;
constexpr uint8_t MC_CONNECT_CRC = 0x16;
constexpr uint8_t MC_CONNECT_CRC_DONE = 0x17;
constexpr uint8_t MC_CONNECT_HEADER_CRC = 0x18;
constexpr uint8_t MC_CONNECT_BLOCK_SIZE = 0x19;
constexpr uint8_t MC_CONNECT_BLOCK_TEST = 0x1F;
constexpr uint8_t MC_CONNECT_DONE = 0x21;
constexpr uint8_t MC_CONNECT_ERROR = 0x22;

// Clears the row's connect bits as every connect starts.
void McycleConnectStart(McycleConnectRun& run);
// At the connect's end: true when an answer came after its wait was given up while the CPU was
// read, and the machine was sent back to read it again (or, the second time, to the error step).
bool McycleConnectReadAgain(McycleConnectRun& run, uint16_t machine);
// Runs one of the shared steps 0x0C..0x18 and 0x1F for machine (0x0200 or 0x0F00); false when
// the step is not one of them.
bool McycleConnectSharedStep(McycleConnectRun& run, uint16_t machine);
// Function request to the row's CPU with the usual retries; M16_RUNNING while it waits.
uint8_t McycleConnectFunc(McycleConnectRun& run, uint8_t function, uint8_t value = 0, uint8_t retries = 0xFF);
// The block test has returned: releases its buffer.
void McycleConnectBlockTestEnded();
// The rate the serial connect last opened the port at.
uint16_t McycleComLineBaud();
// The connect asks where no CPU may answer: an address in its search, a line speed the first CPU
// may not use, the switch's rows its application may not take. No answer there is no silence of
// the line.
bool McycleConnectProbing();
