#include "cli_options.h"

#include <cstring>

namespace {

bool CliIsShellOption(const std::string& arg) {
    std::string lower;
    for (char c : arg) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return lower.rfind("-l9", 0) == 0 || lower.rfind("-l0", 0) == 0 || lower.rfind("-udpportsrc:", 0) == 0 ||
           lower.rfind("-udpportdest:", 0) == 0;
}

}  // namespace

const char* CliUsage() {
    return "Usage: tessaron-cli [options] COMMAND [ARGS]\n"
           "\n"
           "Commands:\n"
           "  info FILE          open FILE as the open-firmware command does; exit 0 when it is\n"
           "                     ready to flash\n"
           "\n"
           "Program options (as for tessaron):\n"
           "  -l9, -l0           access level 9 (service) or 0 (standard)\n"
           "  -udpportsrc:N      local UDP port (0 = chosen by the system)\n"
           "  -udpportdest:N     gateway UDP port (default 49152)\n"
           "  -h, --help         this text\n"
           "\n"
           "Running tessaron-cli accepts the terms of use shown at start.\n"
           "Exit status: 0 success, 1 failure, 2 usage error.\n";
}

CliOptions CliParseOptions(int argc, const char* const* argv) {
    CliOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (CliIsShellOption(arg)) {
            options.shellArgs.push_back(arg);
        } else if (!arg.empty() && arg[0] == '-') {
            options.error = "unknown option " + arg;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.operands.push_back(arg);
        }
    }
    return options;
}
