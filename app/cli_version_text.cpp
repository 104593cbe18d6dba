#include "cli_version_text.h"

#include <cstdio>

std::optional<std::string> CliApplicationVersion(uint16_t major, uint16_t minor) {
    if ((major == 0xFFFF && minor == 0xFFFF) || (major == 0 && minor == 0)) {
        return std::nullopt;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "P%04d-%02d", major, minor);
    return text;
}

std::string CliVersionCell(uint16_t major, uint16_t minor) {
    return CliApplicationVersion(major, minor).value_or("-");
}

const char* CliProtocolName() {
    return "M16Flash";
}

std::string CliVersionText() {
    return std::string("tessaron-cli ") + TESSARON_VERSION + "\nbootloader protocol: " + CliProtocolName() +
           " (8-byte bootloader requests over RS-232 or the QXCAN Ethernet gateway)\n";
}
