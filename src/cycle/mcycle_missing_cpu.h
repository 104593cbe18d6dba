#pragma once
// A CPU that the node's device has, by the catalogue, but that the last connect did not find:
// a connection fault (the CPU did not answer), not a fault of the file.

#include <cstdint>
#include <string>

struct McMissingCpuRecord {
    uint8_t ubAddress;  // where the CPU answers: 0, or node number + its position
    char chCpuName[9];
};

// Looks for the device among the catalogue rows of firmwareNo whose CPUs include every connected
// CPU and, when wantedName is given, that name too; true with the first of its CPUs that did not
// connect (wantedName's, when given).
bool McycleDeviceMissingCpu(uint16_t firmwareNo, const char* wantedName, McMissingCpuRecord& missing);
// The same, trying the firmware number of the first CPU's application (when it has a valid one)
// and then fileFirmwareNo (0: none).
bool McycleNodeMissingCpu(uint16_t fileFirmwareNo, const char* wantedName, McMissingCpuRecord& missing);
// "CPU 19 (VY5_M060) did not answer"
std::string McycleMissingCpuText(const McMissingCpuRecord& missing);
