#include "shell/shell_cmdline.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "cycle/mcycle.h"

namespace {

uint32_t udUdpPortSource;
uint32_t udUdpPortDestination = SHELL_UDP_PORT_DEST_DEFAULT;

bool ShellStartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

uint32_t ShellUdpPortSource() {
    return udUdpPortSource;
}

uint32_t ShellUdpPortDestination() {
    return udUdpPortDestination;
}

long ShellAtoi(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        if (value > (INT_MAX - (*text - '0')) / 10) {
            return negative ? INT_MIN : INT_MAX;
        }
        value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}

void ShellReadCommandLine(int argc, const char* const* argv) {
    udUdpPortSource = 0;
    udUdpPortDestination = SHELL_UDP_PORT_DEST_DEFAULT;
    McycleSetAccessLevel(0);
    McycleSetCpuRows(8);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] != nullptr ? argv[i] : "";
        for (char& c : arg) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (ShellStartsWith(arg, "-l9")) {
            McycleSetAccessLevel(9);
        }
        if (ShellStartsWith(arg, "-l0")) {
            McycleSetAccessLevel(0);
        }
        if (ShellStartsWith(arg, "-udpportsrc:")) {
            const long port = ShellAtoi(arg.c_str() + std::strlen("-udpportsrc:"));
            udUdpPortSource = port < 0 || port > 65535 ? 0 : static_cast<uint32_t>(port);
        }
        if (ShellStartsWith(arg, "-udpportdest:")) {
            // Taken as it is; the socket layer uses the low 16 bits.
            udUdpPortDestination =
                static_cast<uint32_t>(ShellAtoi(arg.c_str() + std::strlen("-udpportdest:")));
        }
    }
}
