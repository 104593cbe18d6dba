#pragma once
// The catalogue of known device models: firmware number of the first CPU's application and
// the image names of the model's CPUs, and the checks made against it.

#include <cstdint>
#include <string>
#include <vector>

constexpr int PBC_TABLE_SIZE = 16;
constexpr uint16_t PBC_FW_BOOT_UPDATE = 334;
constexpr uint8_t PBC_ADDRESS_CPU2 = 18;
constexpr uint8_t PBC_ADDRESS_CPU3 = 19;

struct PBCDeviceConf {
    char chDeviceName[20];
    uint16_t uwFirmwareNo;
    char chCpuNames[3][9];  // first CPU, CPU at address 18, CPU at address 19
    uint8_t ubCpuCount;
};

constexpr uint8_t PBC_CHECK_ON = 0x01;
constexpr uint8_t PBC_DEVICE_FOUND = 0x02;
constexpr uint8_t PBC_FILE_MATCH = 0x04;
constexpr uint8_t PBC_BOOT_UPDATE = 0x08;

void PBC_InitDeviceConfTable();
void PBC_Reset(uint8_t checkOn);
uint16_t PBC_CheckFirmware(uint16_t firmwareNo);
uint16_t PBC_CompareFirmwareMajor(uint16_t fileFirmwareNo, uint16_t targetFirmwareNo);
int16_t PBC_CheckDeviceConnected(uint16_t firmwareNo, const char* cpu1, const char* cpu2, const char* cpu3,
                                 uint8_t connectedCpus);
int16_t PBC_CheckFileContainer(uint16_t firmwareNo, const char* cpu1, const char* cpu2, const char* cpu3);
int8_t PBC_GetDeviceName(char* buffer);

// The name of the catalogue model whose first CPU runs this firmware number into buffer (20
// characters); 1 when found, 0 otherwise. Of several such models the one with these CPU names
// (first CPU, the two after it; nullptr for none) is taken, else the first.
int8_t PBC_GetDeviceNameOf(uint16_t firmwareNo, const char* const (&cpus)[3], char* buffer);

// The flags the checks leave (PBC_CHECK_ON ...), whole and one by one.
uint8_t PBC_Flags();
// Puts back flags read with PBC_Flags: a check made only to show its answer (nothing is run)
// leaves the flags as they were.
void PBC_RestoreFlags(uint8_t flags);
bool PBC_CheckOn();
bool PBC_DeviceFound();
bool PBC_BootUpdateAsked();  // the first CPU runs the bootloader-update firmware
// The CPU addresses of the catalogue device named (letter case aside): 0 for the first CPU,
// then 18 and 19 where the model has those CPUs. False for a name the catalogue does not know.
bool PBC_DeviceCpuAddresses(const char* deviceName, std::vector<uint8_t>& addresses);

// One CPU of a catalogue device: its image name and its position (0 the first CPU, 1 the CPU
// the catalogue places at 18, 2 the one at 19).
struct PBCDeviceCpu {
    std::string name;
    uint8_t ubPosition;
};
// The first device of the firmware number whose CPUs include every name given (names compared
// as the checks compare them); -1 when there is none.
int16_t PBC_FindDeviceWithCpus(uint16_t firmwareNo, const std::vector<std::string>& names);
// The device named (letter case aside), or -1.
int16_t PBC_FindDeviceByName(const char* deviceName);
// The CPUs of a device found above, in catalogue order; empty for an index out of range.
std::vector<PBCDeviceCpu> PBC_DeviceCpus(int16_t device);
// The name and the first CPU's firmware number of a device found above; "" and 0 out of range.
std::string PBC_DeviceName(int16_t device);
uint16_t PBC_DeviceFirmwareNo(int16_t device);
