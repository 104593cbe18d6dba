#include "cli_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t CLI_ERASE_TIMEOUT_MAX_S = 3600;

std::string CliLower(const std::string& text) {
    std::string lower;
    for (char c : text) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return lower;
}

bool CliIsShellOption(const std::string& arg) {
    const std::string lower = CliLower(arg);
    return lower.rfind("-l9", 0) == 0 || lower.rfind("-l0", 0) == 0 || lower.rfind("-udpportsrc:", 0) == 0 ||
           lower.rfind("-udpportdest:", 0) == 0;
}

bool CliNumber(const std::string& text, uint32_t maximum, uint32_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || v > maximum) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// Dotted decimal, four numbers 0..255, nothing else: "999.1.1.1" or "10.0.0" would otherwise
// reach the socket layer, which takes each octet modulo 256 and fails much later.
bool CliIsIpv4(const std::string& text) {
    size_t at = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (at >= text.size() || text[at] != '.') {
                return false;
            }
            ++at;
        }
        const size_t begin = at;
        unsigned value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - begin < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        if (at == begin || value > 255 || (at < text.size() && text[at] >= '0' && text[at] <= '9')) {
            return false;
        }
    }
    return at == text.size();
}

// The program reads its UDP port options like atoi and takes what it gets; here a port that is
// not a plain number in its range is refused before anything starts.
std::string CliCheckShellOption(const std::string& arg) {
    const std::string lower = CliLower(arg);
    const struct {
        const char* prefix;
        uint32_t minimum;
        const char* range;
    } ports[] = {{"-udpportsrc:", 0, "0..65535 (0 = chosen by the system)"}, {"-udpportdest:", 1, "1..65535"}};
    for (const auto& p : ports) {
        if (lower.rfind(p.prefix, 0) == 0) {
            const std::string text = arg.substr(std::strlen(p.prefix));
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            uint32_t port = 0;
            if (!digits || !CliNumber(text, 65535, port) || port < p.minimum) {
                return "bad UDP port in " + arg + ": takes " + p.range;
            }
        }
    }
    return "";
}

}  // namespace

const char* CliUsage() {
    return "Usage: tessaron-cli [options] COMMAND [ARGS]\n"
           "\n"
           "Commands:\n"
           "  connect            connect the node and list its CPUs\n"
           "  flash FILE         open FILE, connect and flash every CPU of the node (FILE must hold an\n"
           "                     image for each)\n"
           "  erase              connect and erase the start of every CPU's application\n"
           "  reset              connect and reset every CPU of the node\n"
           "  info FILE          open FILE as the open-firmware command does; exit 0 when it is\n"
           "                     ready to flash (level 0 takes container files only, -l9 also images)\n"
           "  ports              list the devices behind COM1..COM8\n"
           "\n"
           "Connection:\n"
           "  --port DEVICE      serial device (/dev/ttyUSB0, /dev/pts/3, ...) or 'sim' for a built-in\n"
           "                     simulated three-CPU node\n"
           "  --com N            the COM number (1-8) the device is used as and the log names (default 1)\n"
           "  --udp ADDRESS      the Ethernet gateway's IPv4 address instead of a serial port\n"
           "  --node N           node number, decimal or 0x-hex (0-255); needed by connect, flash, erase\n"
           "                     and reset\n"
           "  --reset            after a good flash or erase, reset the node\n"
           "\n"
           "Settings (as on the settings panel):\n"
           "  --time1 .. --time5 MS   supervision times\n"
           "  --retries N        repetitions of a telegram after an error\n"
           "  --erase-timeout S  seconds to wait for each try of an erase (1-3600, default 200); a\n"
           "                     line whose targets erase fast is found dead sooner\n"
           "  --baud RATE        serial block speed: 9600, 19200 or 38400 (default 38400)\n"
           "  --no-block-test    do not try block mode\n"
           "  --no-device-check  do not check the device against the catalogue\n"
           "\n"
           "Program options (as for tessaron):\n"
           "  -l9, -l0           access level 9 (service) or 0 (standard)\n"
           "  -udpportsrc:N      local UDP port, 0-65535 (0 = chosen by the system)\n"
           "  -udpportdest:N     gateway UDP port, 1-65535 (default 49152)\n"
           "  -h, --help         this text\n"
           "\n"
           "Running tessaron-cli accepts the terms of use shown at start.\n"
           "Exit status: 0 success (flash and erase: every CPU programmed and verified, skipped as\n"
           "identical, or erased), 1 failure, 2 usage error.\n";
}

CliOptions CliParseOptions(int argc, const char* const* argv) {
    CliOptions o;
    auto value = [&](int& i, const std::string& name) -> std::string {
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
            o.error = name + " needs a value";
            return {};
        }
        return argv[++i];
    };
    auto number = [&](int& i, const std::string& name, uint32_t maximum) -> std::optional<uint32_t> {
        const std::string text = value(i, name);
        uint32_t v = 0;
        if (!o.error.empty()) {
            return std::nullopt;
        }
        if (!CliNumber(text, maximum, v)) {
            o.error = "bad value for " + name + ": " + text;
            return std::nullopt;
        }
        return v;
    };
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (CliIsShellOption(arg)) {
            o.error = CliCheckShellOption(arg);
            o.shellArgs.push_back(arg);
        } else if (arg == "--port") {
            o.port = value(i, arg);
        } else if (arg == "--udp") {
            o.udp = value(i, arg);
            if (o.error.empty() && !CliIsIpv4(o.udp)) {
                o.error = "bad gateway address " + o.udp + ": not an IPv4 address (e.g. 192.168.0.100)";
            }
        } else if (arg == "--com") {
            if (auto v = number(i, arg, 8); v && *v >= 1) {
                o.com = static_cast<int>(*v);
            } else if (o.error.empty()) {
                o.error = "--com takes 1 to 8";
            }
        } else if (arg == "--node") {
            if (auto v = number(i, arg, 255)) {
                o.node = std::to_string(*v);
            }
        } else if (arg.size() == 7 && arg.rfind("--time", 0) == 0 && arg[6] >= '1' && arg[6] <= '5') {
            o.time[arg[6] - '1'] = number(i, arg, 1000000);
        } else if (arg == "--retries") {
            o.retries = number(i, arg, 255);
        } else if (arg == "--erase-timeout") {
            const std::string text = value(i, arg);
            uint32_t seconds = 0;
            if (o.error.empty() && CliNumber(text, CLI_ERASE_TIMEOUT_MAX_S, seconds) && seconds >= 1) {
                o.eraseTimeoutS = seconds;
            } else if (o.error.empty()) {
                o.error = "--erase-timeout takes whole seconds from 1 to " + std::to_string(CLI_ERASE_TIMEOUT_MAX_S) +
                          ", not " + text;
            }
        } else if (arg == "--baud") {
            const std::string rate = value(i, arg);
            if (rate == "9600") {
                o.baudChoice = 1;
            } else if (rate == "19200") {
                o.baudChoice = 2;
            } else if (rate == "38400") {
                o.baudChoice = 3;
            } else if (o.error.empty()) {
                o.error = "--baud takes 9600, 19200 or 38400";
            }
        } else if (arg == "--no-block-test") {
            o.noBlockTest = true;
        } else if (arg == "--no-device-check") {
            o.noDeviceCheck = true;
        } else if (arg == "--reset") {
            o.resetAfter = true;
        } else if (!arg.empty() && arg[0] == '-') {
            o.error = "unknown option " + arg;
        } else if (o.command.empty()) {
            o.command = arg;
        } else {
            o.operands.push_back(arg);
        }
    }
    return o;
}

std::string CliCheckCommand(const CliOptions& o) {
    const std::string& c = o.command;
    const size_t operands = c == "info" || c == "flash" ? 1 : 0;
    if (c != "ports" && c != "info" && c != "connect" && c != "flash" && c != "erase" && c != "reset") {
        return c.empty() ? "no command given" : "unknown command " + c;
    }
    if (o.operands.size() != operands) {
        return operands ? c + " takes one FILE" : c + " takes no arguments";
    }
    if (c != "ports" && c != "info" && o.port.empty() == o.udp.empty()) {
        return c + " needs either --port DEVICE or --udp ADDRESS";
    }
    // Every command that opens the line talks to one node; guessing node 0 would reach another.
    if (c != "ports" && c != "info" && o.node.empty()) {
        return c + " needs --node N, the node number of the target";
    }
    return "";
}
