/*
 * Turns a CPU record's version numbers into display text through one shared formatter.
 */
#include "cycle/mcycle_cpu_text.h"

#include <cstdio>

std::string McycleVersionText(uint16_t major, uint16_t minor) {
    // The longest result, P65535-65535, takes 13 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "P%04d-%02d", major, minor);
    return text;
}

std::string McycleCpuBootText(const CpuDataRecord& cpu) {
    return McycleVersionText(cpu.uwBootloaderMajor, cpu.uwBootloaderMinor);
}

std::string McycleCpuFirmwareText(const CpuDataRecord& cpu) {
    if (cpu.udCpuFlags & CPU_APP_INVALID) {
        return "";
    }
    return McycleVersionText(cpu.uwFirmwareMajor, cpu.uwFirmwareMinor);
}
