#pragma once
// Revision numbers as the tables and records show them.

#include <cstdint>
#include <optional>
#include <string>

// "P0281-03"; none for an empty application area (all ones) or a CPU without a valid one (zeros).
std::optional<std::string> CliApplicationVersion(uint16_t major, uint16_t minor);
// The same for a table cell: "-" where there is no version.
std::string CliVersionCell(uint16_t major, uint16_t minor);
// The bootloader protocol the program speaks, as --version and the run record name it.
const char* CliProtocolName();
// What --version prints.
std::string CliVersionText();
