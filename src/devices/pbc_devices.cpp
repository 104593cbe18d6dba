/*
 * Identifies a device by its firmware number and CPU names against a fixed catalogue. The checks
 * record their outcome as bits in ubPBCFlags, and a matching device or container check also stores
 * the row's index, from which PBC_GetDeviceName later takes the name. These checks and
 * PBC_GetDeviceNameOf read PBCDeviceConfTable, so PBC_InitDeviceConfTable has to run before them.
 * The lookups from PBC_DeviceCpuAddresses onwards read the constant catalogue directly and touch
 * neither flags nor index.
 */
#include "devices/pbc_devices.h"

#include <cctype>
#include <cstring>

#include "devices/pbc_internal.h"

PBCDeviceConf PBCDeviceConfTable[PBC_TABLE_SIZE];
uint8_t ubPBCFlags;

namespace {

// Row of the last device or container check that succeeded; a failing check clears its flag but
// leaves this index as it was.
uint8_t ubPBCDeviceIndex;

// The position of a name in its row is the CPU's position in the device, so a device without the
// middle CPU keeps an empty second slot instead of moving the third up. Row order counts too: the
// lookups return row indexes, and where rows share a firmware number the first fitting one wins.
constexpr PBCDeviceConf pbcCatalogue[PBC_TABLE_SIZE] = {
    {"KVU7-M-OPAL", 281, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
    {"KVU7-N-OPAL", 282, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
    {"KVU7-M-OPAL-XS", 281, {"ZQ1-M300", "ZQ1_N060", "VY5_M060"}, 3},
    {"KVU7-N-OPAL-XS", 282, {"ZQ1-M300", "ZQ1_N060", "VY5_M060"}, 3},
    {"ZQ1-W-N-BASALT", 256, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
    {"ZQ1-W-M-BASALT", 259, {"ZQ1-M300", "", "VY5-M700"}, 2},
    {"ZQ1-W-N-XS", 256, {"ZQ1-M300", "ZQ1_N060", "VY5_M060"}, 3},
    {"ZQ1-W-M-XS", 259, {"ZQ1-M300", "", "VY5_M060"}, 2},
    {"KVU7-M-JADE", 321, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"KVU7-N-JADE", 320, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"KVU70-M-JADE", 324, {"ZQ1_M060", "", "VY5_M060"}, 2},
    {"KVU70-N-JADE", 322, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"ZQ1-W-M-JADE", 318, {"ZQ1_M060", "", "VY5_M060"}, 2},
    {"ZQ1W-N-JADE", 319, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"LP900X-JADE", 290, {"ZQ1_M060", "", "VY5_M060"}, 2},
    {"BOOTLOADER UPDATE", PBC_FW_BOOT_UPDATE, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
};

// Nine characters take part, so a shorter name matches only a slot holding exactly that name.
bool PBC_NameEquals(const char* slot, const char* name) {
    return name != nullptr && std::strncmp(slot, name, 9) == 0;
}

// Steps one and two of a row match: firmware number, first and third CPU.
bool PBC_RowMatchesFirstAndLast(const PBCDeviceConf& row, uint16_t firmwareNo, const char* cpu1,
                                const char* cpu3) {
    return row.uwFirmwareNo == firmwareNo && PBC_NameEquals(row.chCpuNames[0], cpu1) &&
           PBC_NameEquals(row.chCpuNames[2], cpu3);
}

bool PBC_NameEqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // The casts matter because tolower is undefined for negative values, which a plain char
        // can hold.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // True only when both strings end together, so a name that is merely the beginning of the
    // other does not match.
    return *a == *b;
}

}  // namespace

void PBC_InitDeviceConfTable() {
    std::memcpy(PBCDeviceConfTable, pbcCatalogue, sizeof(PBCDeviceConfTable));
}

void PBC_Reset(uint8_t checkOn) {
    // Assigns instead of masking, so earlier matches and a bootloader update request are dropped
    // as well.
    ubPBCFlags = checkOn ? PBC_CHECK_ON : 0;
}

uint16_t PBC_CheckFirmware(uint16_t firmwareNo) {
    if (firmwareNo == PBC_FW_BOOT_UPDATE) {
        // The request stays set until PBC_Reset or PBC_RestoreFlags; meanwhile
        // PBC_CompareFirmwareMajor accepts any pair of numbers.
        ubPBCFlags |= PBC_BOOT_UPDATE;
        return 1;
    }
    for (const PBCDeviceConf& row : PBCDeviceConfTable) {
        if (row.uwFirmwareNo == firmwareNo) {
            return 1;
        }
    }
    return 0;
}

uint16_t PBC_CompareFirmwareMajor(uint16_t fileFirmwareNo, uint16_t targetFirmwareNo) {
    if (fileFirmwareNo == targetFirmwareNo || (ubPBCFlags & PBC_BOOT_UPDATE)) {
        ubPBCFlags |= PBC_FILE_MATCH;
        return 1;
    }
    ubPBCFlags &= static_cast<uint8_t>(~PBC_FILE_MATCH);
    return 0;
}

int16_t PBC_CheckDeviceConnected(uint16_t firmwareNo, const char* cpu1, const char* cpu2, const char* cpu3,
                                 uint8_t connectedCpus) {
    for (int i = 0; i < PBC_TABLE_SIZE; ++i) {
        const PBCDeviceConf& row = PBCDeviceConfTable[i];
        if (!PBC_RowMatchesFirstAndLast(row, firmwareNo, cpu1, cpu3)) {
            continue;
        }
        // A three-CPU row is decided by its middle name, a two-CPU row by the number of connected
        // CPUs. Firmware 259 with ZQ1-M300 and VY5-M700 gives row 5 when two CPUs are connected,
        // but -1 when three are.
        const bool third =
            row.ubCpuCount > 2 ? PBC_NameEquals(row.chCpuNames[1], cpu2) : row.ubCpuCount == connectedCpus;
        if (third) {
            ubPBCDeviceIndex = static_cast<uint8_t>(i);
            ubPBCFlags |= PBC_DEVICE_FOUND;
            return static_cast<int16_t>(i);
        }
    }
    ubPBCFlags &= static_cast<uint8_t>(~PBC_DEVICE_FOUND);
    return -1;
}

int16_t PBC_CheckFileContainer(uint16_t firmwareNo, const char* cpu1, const char* cpu2, const char* cpu3) {
    for (int i = 0; i < PBC_TABLE_SIZE; ++i) {
        const PBCDeviceConf& row = PBCDeviceConfTable[i];
        if (!PBC_RowMatchesFirstAndLast(row, firmwareNo, cpu1, cpu3)) {
            continue;
        }
        // There is no connected count to compare here, so a two-CPU row matches whatever cpu2
        // holds.
        if (row.ubCpuCount <= 2 || PBC_NameEquals(row.chCpuNames[1], cpu2)) {
            ubPBCDeviceIndex = static_cast<uint8_t>(i);
            ubPBCFlags |= PBC_FILE_MATCH;
            return static_cast<int16_t>(i);
        }
    }
    ubPBCFlags &= static_cast<uint8_t>(~PBC_FILE_MATCH);
    return -1;
}

// Returns -1 for a null buffer, 0 while neither match flag is set, and 1 once the name is copied.
// The buffer must have room for 20 bytes.
int8_t PBC_GetDeviceName(char* buffer) {
    if (buffer == nullptr) {
        return -1;
    }
    if ((ubPBCFlags & (PBC_DEVICE_FOUND | PBC_FILE_MATCH)) == 0) {
        return 0;
    }
    std::memcpy(buffer, PBCDeviceConfTable[ubPBCDeviceIndex].chDeviceName, 20);
    return 1;
}

// Prefers the row whose three names all agree and otherwise falls back to the first row with the
// firmware number; the result 1 does not tell which. For 281 with ZQ1-M300, ZQ1_N060 and VY5_M060,
// row 0 is held as the fallback until row 2 matches fully and ends the search.
int8_t PBC_GetDeviceNameOf(uint16_t firmwareNo, const char* const (&cpus)[3], char* buffer) {
    const PBCDeviceConf* found = nullptr;
    for (const PBCDeviceConf& row : PBCDeviceConfTable) {
        if (row.uwFirmwareNo != firmwareNo || row.chDeviceName[0] == '\0') {
            continue;
        }
        bool names = true;
        for (int i = 0; i < 3; ++i) {
            // A null name counts as empty and so agrees with an empty slot.
            names = names && std::strncmp(row.chCpuNames[i], cpus[i] != nullptr ? cpus[i] : "", 8) == 0;
        }
        if (names || found == nullptr) {
            found = &row;
        }
        if (names) {
            break;
        }
    }
    if (found == nullptr || buffer == nullptr) {
        return 0;
    }
    std::memcpy(buffer, found->chDeviceName, sizeof(found->chDeviceName));
    return 1;
}

uint8_t PBC_Flags() {
    return ubPBCFlags;
}

// Brings back only the flags, not the row index.
void PBC_RestoreFlags(uint8_t flags) {
    ubPBCFlags = flags;
}

bool PBC_CheckOn() {
    return (ubPBCFlags & PBC_CHECK_ON) != 0;
}

bool PBC_DeviceFound() {
    return (ubPBCFlags & PBC_DEVICE_FOUND) != 0;
}

bool PBC_BootUpdateAsked() {
    return (ubPBCFlags & PBC_BOOT_UPDATE) != 0;
}

bool PBC_DeviceCpuAddresses(const char* deviceName, std::vector<uint8_t>& addresses) {
    for (const PBCDeviceConf& row : pbcCatalogue) {
        if (deviceName == nullptr || !PBC_NameEqualsIgnoringCase(row.chDeviceName, deviceName)) {
            continue;
        }
        // Replaces what the caller's vector held; when no device matches, the vector is left
        // untouched. The first CPU is always at address 0.
        addresses = {0};
        if (row.chCpuNames[1][0] != '\0') {
            addresses.push_back(PBC_ADDRESS_CPU2);
        }
        if (row.chCpuNames[2][0] != '\0') {
            addresses.push_back(PBC_ADDRESS_CPU3);
        }
        return true;
    }
    return false;
}

// The names may come in any order and may be only some of the device's CPUs: 256 with just
// VY5_M060 passes over row 4 and returns 6. An empty list accepts the first row with the number,
// while an empty name fits no slot.
int16_t PBC_FindDeviceWithCpus(uint16_t firmwareNo, const std::vector<std::string>& names) {
    for (int i = 0; i < PBC_TABLE_SIZE; ++i) {
        const PBCDeviceConf& row = pbcCatalogue[i];
        if (row.uwFirmwareNo != firmwareNo || row.chDeviceName[0] == '\0') {
            continue;
        }
        bool all = true;
        for (const std::string& name : names) {
            bool has = false;
            for (const char* slot : row.chCpuNames) {
                has = has || (slot[0] != '\0' && PBC_NameEquals(slot, name.c_str()));
            }
            all = all && has;
        }
        if (all) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

int16_t PBC_FindDeviceByName(const char* deviceName) {
    for (int i = 0; i < PBC_TABLE_SIZE; ++i) {
        if (deviceName != nullptr && PBC_NameEqualsIgnoringCase(pbcCatalogue[i].chDeviceName, deviceName)) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

std::vector<PBCDeviceCpu> PBC_DeviceCpus(int16_t device) {
    std::vector<PBCDeviceCpu> cpus;
    if (device < 0 || device >= PBC_TABLE_SIZE) {
        return cpus;
    }
    const PBCDeviceConf& row = pbcCatalogue[device];
    // The slot position is kept when an empty slot is skipped, so row 5 yields positions 0 and 2.
    for (uint8_t position = 0; position < 3; ++position) {
        if (row.chCpuNames[position][0] != '\0') {
            cpus.push_back(
                {std::string(row.chCpuNames[position], strnlen(row.chCpuNames[position], 8)), position});
        }
    }
    return cpus;
}

std::string PBC_DeviceName(int16_t device) {
    // Covers the -1 of a failed lookup, so its result can be passed in unchecked.
    if (device < 0 || device >= PBC_TABLE_SIZE) {
        return "";
    }
    const PBCDeviceConf& row = pbcCatalogue[device];
    return std::string(row.chDeviceName, strnlen(row.chDeviceName, sizeof row.chDeviceName));
}

uint16_t PBC_DeviceFirmwareNo(int16_t device) {
    return device < 0 || device >= PBC_TABLE_SIZE ? 0 : pbcCatalogue[device].uwFirmwareNo;
}
