/*
 * Compares the CPUs the connect found with those of a matching catalogue device and picks one that
 * did not answer. The connected names, plus the wanted one, select the device; its CPU list is
 * then walked for a name absent from the rows. The caller's record is written only when the result
 * is true.
 */
#include "cycle/mcycle_missing_cpu.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cycle/mcycle_internal.h"
#include "devices/pbc_devices.h"
#include "records/rec_user_data.h"

namespace {

constexpr uint16_t MC_MISSING_NO_FIRMWARE = 0xFFFF;

bool McycleMissingConnected(const std::string& name) {
    for (uint8_t i = 0; i < ubMcConnectedCpuCnt && i < MC_CPU_ROWS; ++i) {
        // Nine characters take in the terminator, so an eight-character name does not match a
        // longer one that begins with it.
        if (std::strncmp(CpuData[i].chCpuName, name.c_str(), 9) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool McycleDeviceMissingCpu(uint16_t firmwareNo, const char* wantedName, McMissingCpuRecord& missing) {
    std::vector<std::string> names;
    for (uint8_t i = 0; i < ubMcConnectedCpuCnt && i < MC_CPU_ROWS; ++i) {
        names.emplace_back(CpuData[i].chCpuName, strnlen(CpuData[i].chCpuName, 8));
    }
    const std::string wanted = wantedName != nullptr ? std::string(wantedName, strnlen(wantedName, 8)) : "";
    if (!wanted.empty()) {
        names.push_back(wanted);
    }
    const int16_t device = PBC_FindDeviceWithCpus(firmwareNo, names);
    for (const PBCDeviceCpu& cpu : PBC_DeviceCpus(device)) {
        // A wanted name narrows the search to that CPU; when it is connected, nothing is reported.
        if ((!wanted.empty() && cpu.name != wanted) || McycleMissingConnected(cpu.name)) {
            continue;
        }
        missing = McMissingCpuRecord{};
        // With node number 17, position 2 gives address 19, while position 0 stays at 0.
        missing.ubAddress =
            cpu.ubPosition == 0 ? 0 : static_cast<uint8_t>(RecSettings().ubNodeNo + cpu.ubPosition);
        std::snprintf(missing.chCpuName, sizeof missing.chCpuName, "%s", cpu.name.c_str());
        return true;
    }
    return false;
}

bool McycleNodeMissingCpu(uint16_t fileFirmwareNo, const char* wantedName, McMissingCpuRecord& missing) {
    const CpuDataRecord& first = CpuData[0];
    const bool firstValid = ubMcConnectedCpuCnt > 0 && !(first.udCpuFlags & CPU_APP_INVALID) &&
                            first.uwFirmwareMajor != MC_MISSING_NO_FIRMWARE;
    if (firstValid && McycleDeviceMissingCpu(first.uwFirmwareMajor, wantedName, missing)) {
        return true;
    }
    // Reached also when the first CPU's application is valid but its firmware number led to no
    // missing CPU.
    return fileFirmwareNo != 0 && McycleDeviceMissingCpu(fileFirmwareNo, wantedName, missing);
}

std::string McycleMissingCpuText(const McMissingCpuRecord& missing) {
    char text[64];
    std::snprintf(text, sizeof text, "CPU %d (%s) did not answer", missing.ubAddress, missing.chCpuName);
    return text;
}
