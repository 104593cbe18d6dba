#pragma once
// How a CPU's versions read in the CPU table, and wherever else a CPU row is shown.

#include <cstdint>
#include <string>

#include "cycle/mcycle_records.h"

std::string McycleVersionText(uint16_t major, uint16_t minor);  // "P0012-03"
std::string McycleCpuBootText(const CpuDataRecord& cpu);
// Empty while the CPU reports no valid application.
std::string McycleCpuFirmwareText(const CpuDataRecord& cpu);
