/*
 * Turns the command line into a CliOptions and decides, before a port is opened, whether it makes
 * sense. CliParseOptions takes out the program's own options, gives the rest to CLI11 and stores
 * the first problem it meets in the error field. CliCheckCommand, which main calls when that field
 * is empty, then tests what only the whole line shows, such as operands, lines, nodes, tags and
 * CPU places. Problems travel as text, where an empty string means none. Node numbers are kept as
 * decimal text, and CliCpusForNode moves the CPU addresses of the first node to another.
 */
#include "cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/pbc_devices.h"
#include "platform/udp.h"
#include "records/rec_node_no.h"

namespace {

// Upper end of --erase-timeout in seconds; the usage text repeats 3600 as plain text, so the two
// must change together.
constexpr uint32_t CLI_ERASE_TIMEOUT_MAX_S = 3600;

// Changes ASCII letters alone, whatever the locale, and keeps the length, which
// CliCheckShellOption relies on when it cuts a prefix matched in lower case from the argument as
// typed.
std::string CliLower(const std::string& text) {
    std::string lower;
    for (char c : text) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return lower;
}

// Compares prefixes and ignores case, because the value is glued on: -UDPPORTSRC:5000 matches as
// -udpportsrc: does. What matches here is kept from CLI11, which would take it for short options.
bool CliIsShellOption(const std::string& arg) {
    const std::string lower = CliLower(arg);
    return lower.rfind("-l9", 0) == 0 || lower.rfind("-l0", 0) == 0 || lower.rfind("-udpportsrc:", 0) == 0 ||
           lower.rfind("-udpportdest:", 0) == 0;
}

// Accepts decimal, or hex after 0x, from 0 to maximum, and writes value only on success. A leading
// zero does not mean octal: 010 is 10, and 0x1F is 31. The sign test is needed because strtoull
// takes a minus and wraps the result around.
bool CliNumber(const std::string& text, uint32_t maximum, uint32_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // strtoull reports overflow through errno and does not clear it itself. The 0x is skipped by
    // hand; a bare 0x, too short to count as hex, stops the conversion at the x and is refused.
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
    uint32_t address = 0;
    return PlatformUdpParseIpv4(text, address);
}

// The program reads its UDP port options like atoi and takes what it gets; here a port that is
// not a plain number in its range is refused before anything starts.
std::string CliCheckShellOption(const std::string& arg) {
    const std::string lower = CliLower(arg);
    const struct {
        const char* prefix;
        uint32_t minimum;
        const char* range;
    } ports[] = {{"-udpportsrc:", 0, "0..65535 (0 = chosen by the system)"},
                 {"-udpportdest:", 1, "1..65535"}};
    // -l9 and -l0 match neither prefix and pass. For the ports the digit test refuses the 0x form
    // that CliNumber would take: -udpportsrc:0x10 is bad, -udpportsrc:0 is good, and
    // -udpportdest:0 falls below its minimum of 1.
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

// The parser's refusal in the program's words: an option that ran out of values can only be the
// last argument.
std::string CliParseProblem(const CLI::ParseError& error, const std::vector<std::string>& args) {
    // The case is told by the ending of CLI11's message, so that ending is compared; the size test
    // keeps the start position from wrapping below zero. With --port as the last argument the text
    // becomes "--port needs a value".
    const std::string what = error.what();
    const std::string missing = " missing";
    const bool runOut = dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
                        what.size() > missing.size() &&
                        what.compare(what.size() - missing.size(), missing.size(), missing) == 0;
    return runOut && !args.empty() ? args.back() + " needs a value" : what;
}

// "0,18,19": CPU addresses, each once; the problem in words, or empty.
std::string CliParseCpuList(const std::string& text, std::vector<uint8_t>& cpus) {
    cpus.clear();
    if (text.find_first_not_of(", ") == std::string::npos) {
        return "--cpus needs a list of CPU addresses, e.g. 0,18,19";
    }
    size_t at = 0;
    while (true) {
        // With 0,18,19 the commas at 1 and 4 give the items 0, 18 and 19, and the missing third
        // comma ends the loop. A trailing comma leaves an empty item, which CliNumber refuses.
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        uint32_t address = 0;
        if (!CliNumber(item, 255, address)) {
            return "bad CPU address in --cpus: '" + item + "' (0-255)";
        }
        if (std::find(cpus.begin(), cpus.end(), address) != cpus.end()) {
            return "--cpus names CPU " + item + " twice";
        }
        cpus.push_back(static_cast<uint8_t>(address));
        if (comma == std::string::npos) {
            return "";
        }
        at = comma + 1;
    }
}

// "17,33,49": node numbers, decimal or 0x-hex, each once, as decimal text; the problem or empty.
std::string CliParseNodeList(const std::string& text, std::vector<std::string>& nodes) {
    // Cleared first, so a second --node replaces the earlier list rather than adding to it.
    nodes.clear();
    size_t at = 0;
    while (true) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        uint8_t node = 0;
        if (item.empty() && text.find_first_not_of(", ") == std::string::npos) {
            return "--node needs a node number or a list, e.g. 17 or 17,33,49";
        }
        // An item with a blank or tab in it is refused whatever RecParseNodeNo makes of it, so
        // "17, 33" is bad because of the space after the comma.
        if (!RecParseNodeNo(item, node) || item.find_first_of(" \t") != std::string::npos) {
            return "bad value for --node: " + (item.empty() ? "an empty item in " + text : item);
        }
        // The comparison uses the decimal form, so 0x11,17 counts as the same node named twice.
        if (std::find(nodes.begin(), nodes.end(), std::to_string(node)) != nodes.end()) {
            return "--node names node " + item + " twice";
        }
        nodes.push_back(std::to_string(node));
        if (comma == std::string::npos) {
            return "";
        }
        at = comma + 1;
    }
}

// A CPU is found at 0 (the first) or at node number + 1..7; others are never looked for.
std::string CliCheckCpuRange(const CliOptions& o, const std::string& nodeText) {
    // nodeText must be the decimal text CliParseNodeList stores, since stoul throws on text
    // without a number. For node 17 the last place is 24, so --cpus 0,18,30 is refused with the
    // range "0 or 18-24".
    const std::vector<uint8_t> cpus = CliCpusForNode(o, nodeText);
    const uint32_t node = static_cast<uint32_t>(std::stoul(nodeText));
    const uint32_t last = std::min(node + 7, 255u);
    const std::string range =
        node < last ? "0 or " + std::to_string(node + 1) + "-" + std::to_string(last) : "0";
    for (const uint8_t address : cpus) {
        if (address != 0 && (address <= node || address > last)) {
            const std::string from = o.expectDevice.empty() ? "--cpus" : "--expect-device " + o.expectDevice;
            return from + ": CPU " + std::to_string(address) + " cannot be at node " + nodeText +
                   " (CPUs there: " + range + ")";
        }
    }
    return "";
}

// Several lines or nodes: each line named once, serial ports and gateways not mixed, the
// built-in node alone.
std::string CliCheckLines(const CliOptions& o) {
    if (!o.ports.empty() && !o.udps.empty()) {
        return "--port and --udp: give one, not both";
    }
    const std::vector<std::string>& lines = o.ports.empty() ? o.udps : o.ports;
    // Each line is looked up among the i lines before it, so the second mention is the one found.
    // The names are compared as typed.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (std::find(lines.begin(), lines.begin() + static_cast<long>(i), lines[i]) !=
            lines.begin() + static_cast<long>(i)) {
            return (o.ports.empty() ? "--udp names gateway " : "--port names ") + lines[i] + " twice";
        }
    }
    const bool several = lines.size() > 1 || o.nodes.size() > 1;
    if (several && std::find(o.ports.begin(), o.ports.end(), "sim") != o.ports.end()) {
        return "--port sim serves one node on one line: not with several ports or nodes";
    }
    // The position in the list becomes the COM number, so a ninth port would have none.
    if (o.ports.size() > 8) {
        return "at most 8 serial ports (COM1..COM8)";
    }
    if (o.ports.size() > 1 && o.comGiven) {
        return "--com names one port: several ports are COM1, COM2, ... in the order given";
    }
    return "";
}

}  // namespace

// main prints this on stdout for --help and on stderr after the start-up log of a bare call.
// Limits, defaults and exit codes are typed out by hand, so a change to a check in this file, to
// the ranking in CliWorstClass or to an exit code has to be made here as well.
const char* CliUsage() {
    return "Usage: tessaron-cli [options] COMMAND [ARGS]\n"
           "\n"
           "Commands:\n"
           "  connect            connect the node and list its CPUs\n"
           "  flash FILE         open FILE, connect and flash every CPU of the node (FILE must hold an\n"
           "                     image for each)\n"
           "  plan FILE          open FILE, connect and print per CPU what a flash would do (program,\n"
           "                     skip as identical, update bootloader, refuse and why); nothing is erased\n"
           "                     or written; exit 0 when the flash would go ahead, 4 when refused\n"
           "  erase              connect and erase the start of every CPU's application\n"
           "  reset              connect and reset every CPU of the node\n"
           "  info FILE          open FILE as the open-firmware command does; exit 0 when it is\n"
           "                     ready to flash (level 0 takes container files only, -l9 also images)\n"
           "  ports              list the devices behind COM1..COM8\n"
           "\n"
           "Connection:\n"
           "  --port DEVICE      serial device (/dev/ttyUSB0, /dev/pts/3, ...) or 'sim' for a built-in\n"
           "                     simulated three-CPU node; may be given up to 8 times\n"
           "  --com N            the COM number (1-8) the device is used as and the log names (default 1);\n"
           "                     several ports are COM1, COM2, ... in the order given\n"
           "  --udp ADDRESS      the Ethernet gateway's IPv4 address instead of a serial port; may be\n"
           "                     given more than once\n"
           "  --node N[,N...]    node number, decimal or 0x-hex (1-247), or a list of them (17,33,49);\n"
           "                     needed by connect, flash, erase and reset\n"
           "  --reset            after a good flash or erase, reset the node\n"
           "  --cpus LIST        the CPU addresses to expect, e.g. 0,18,19 (0 the first CPU, node number\n"
           "                     + 1..7 the others): only these are looked for, and the connect fails\n"
           "                     when one does not answer; with several nodes the addresses are those\n"
           "                     of the first node, and every node has its CPUs at the same places\n"
           "                     (0,18,19 with --node 17,33: 0,34,35 at node 33)\n"
           "  --expect-device NAME  expect the CPUs of NAME, a device of the catalogue (which places them\n"
           "                     at 0, 18 and 19: node 17); not together with --cpus; before the connect\n"
           "                     every image of the file must be for a CPU of NAME and its firmware\n"
           "                     number, and every CPU of NAME needs an image (else exit 4); after the\n"
           "                     connect the device found must be NAME, else exit 1\n"
           "  --require-block-mode  fail with exit 3 before anything is erased when the connect\n"
           "                     ends in four-byte mode\n"
           "\n"
           "Output:\n"
           "  --report FILE      append the run's record, one line of JSON, to FILE (created when\n"
           "                     missing; may be given more than once); a FILE that cannot be written\n"
           "                     is refused before anything is connected (exit 2)\n"
           "  --json             print the run's record on stdout in place of the summary; the log\n"
           "                     lines stay on stdout unless --quiet is given too\n"
           "  --quiet            print no log lines, CPU table or progress: only the summary (with\n"
           "                     --json only the record); problems still go to stderr\n"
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
           "Several lines and nodes:\n"
           "  With more than one --port or --udp, or a list of nodes, each line and node is run by a\n"
           "  tessaron-cli of its own with the same options: the nodes of one line one after the other,\n"
           "  the lines side by side. Every line they print is prefixed with where it runs\n"
           "  (\"[/dev/pts/3] \", \"[192.168.0.100 node 33] \"), and a table of every node run and its\n"
           "  CPUs ends the output; on a terminal one status line shows each run meanwhile. Gateways\n"
           "  side by side get -udpportsrc:0 unless one is given. --log FILE gives each run a log of\n"
           "  its own, FILE with the place before its extension (L2.log: L2.dev_ttyUSB0.log). The exit\n"
           "  status is the worst of the runs' (5 > 4 > 3 > 2 > 1 > 6 > 0); a run killed before its end\n"
           "  counts as 1. Ctrl-C or SIGTERM is passed on to the running nodes, which stop at their\n"
           "  next safe point, and the nodes not started yet are not started (exit 5); a second\n"
           "  signal ends them and the call at once.\n"
           "\n"
           "Program options (as for tessaron):\n"
           "  -l9, -l0           access level 9 (service) or 0 (standard)\n"
           "  -udpportsrc:N      local UDP port, 0-65535 (0 = chosen by the system)\n"
           "  -udpportdest:N     gateway UDP port, 1-65535 (default 49152)\n"
           "  -h, --help         this text\n"
           "\n"
           "Running tessaron-cli accepts the terms of use shown at start.\n"
           "Exit status (the same for plan and flash of the same file and node; every failure ends\n"
           "with one line on stderr naming its cause, also with --quiet):\n"
           "  0  success (flash and erase: every CPU programmed and verified, skipped as identical,\n"
           "     or erased)\n"
           "  1  the run failed on the target (erase, programming, verification, version read,\n"
           "     bootloader update, reset), or --expect-device names another device\n"
           "  2  usage error (one line and 'see --help'), or a report/log file that is not a\n"
           "     regular file or cannot be written\n"
           "  3  no connection: the port cannot be opened, no answer, no switch to the bootloader,\n"
           "     a CPU the device has did not answer (named), --require-block-mode unmet\n"
           "  4  file refused: unreadable, corrupt, made for another device or for CPUs the device\n"
           "     does not have; all of it is checked before anything is erased, and what the file\n"
           "     alone decides (--expect-device, a bootloader update over the gateway) before the\n"
           "     connect\n"
           "  5  interrupted (Ctrl-C: \"interrupted by the operator\"; SIGTERM: \"terminated\")\n"
           "  6  the run went well but a report file could not take its record, or the --log file\n"
           "     could not be written (a full disk)\n"
           "\n"
           "Production line:\n"
           "  --version          the program's version and bootloader protocol\n"
           "  --tag [PLACE:]KEY=VALUE  copied into the record and the log under tags; with PLACE only\n"
           "                     for the units there: a node number (17:serial=SN-4711), a line as\n"
           "                     given to --port or --udp (/dev/ttyUSB1:serial=...), or LINE:NODE;\n"
           "                     without it for every unit. At most 16 per unit; KEY 1-32 of letters,\n"
           "                     digits, _-. ; VALUE 1-128 printable characters\n"
           "  --log FILE         append the whole log, each line with a UTC time stamp (ms): first the\n"
           "                     run's id (the record's \"run\"), the command line, tags, file and\n"
           "                     place, last the summary, the reason and the exit code; also each\n"
           "                     send that brought no good answer, and the answers dropped as late or\n"
           "                     unasked (lines \"trace: ...\")\n"
           "  --json             with plan, ports, info: one JSON object per line on stdout\n"
           "\n"
           "Environment: TESSARON_COM1..TESSARON_COM8 put a device behind a COM number.\n"
           "\n"
           "Ctrl-C (SIGINT) or SIGTERM stops a run at its next safe point: between blocks, never\n"
           "within one. The run ends as failed, the port is closed, the summary printed, exit 5;\n"
           "a second signal ends the program at once. A CPU stopped in the middle keeps its\n"
           "bootloader; its application is marked invalid and a new flash programs it.\n";
}

// The program name in argv[0] is skipped, and a null entry counts as an empty argument. When a
// problem comes back in the error field, the fields read up to then stay filled in, since main
// looks at help before it looks at error.
CliOptions CliParseOptions(int argc, const char* const* argv) {
    CliOptions o;
    // The program's own options look like short options with a value glued on (-l9, -udpportsrc:N);
    // they are taken out here, in their order, so later ones win as they do in the program.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (!CliIsShellOption(arg)) {
            args.push_back(arg);
            continue;
        }
        o.error = CliCheckShellOption(arg);
        o.shellArgs.push_back(arg);
        if (!o.error.empty()) {
            // A help asked for before the bad option still wins.
            for (const std::string& before : args) {
                // CLI11 has not run yet, so the help flags are looked for by hand among the
                // arguments already set aside.
                o.help = o.help || before == "-h" || before == "--help";
            }
            return o;
        }
    }

    CLI::App app("tessaron-cli");
    // One command line on every system: an argument that starts with '/' is a path, never an option.
    app.allow_windows_style_options(false);
    // Removes CLI11's own help flag, which would end the parse with an exception; -h and --help
    // are declared below as a plain flag.
    app.set_help_flag();
    // Unknown arguments are collected instead of throwing, so the loop after the parse can name
    // them in the program's words.
    app.allow_extras();
    // Every option acts when it is read, so the first bad one is the one named.
    auto option = [&](const std::string& name, auto&& take) {
        // name and take are copied into the callback, because it runs during the parse, when the
        // caller's temporaries are gone. What take itself holds by reference, o and the helpers
        // here, lives until the function returns.
        app.add_option_function<std::string>(name,
                                             [take, name](const std::string& text) { take(name, text); })
            ->trigger_on_parse();
    };
    auto flag = [&](const std::string& name, bool& target) {
        app.add_flag_callback(name, [&target] { target = true; })->trigger_on_parse();
    };
    // Throwing ends the parse at once; ValidationError is a ParseError, so the catch below turns
    // the message into o.error.
    auto refuse = [](const std::string& message) { throw CLI::ValidationError(message); };
    auto number = [&](const std::string& name, const std::string& text, uint32_t maximum) {
        uint32_t v = 0;
        if (!CliNumber(text, maximum, v)) {
            refuse("bad value for " + name + ": " + text);
        }
        return v;
    };
    flag("-h,--help", o.help);
    flag("--version", o.version);
    option("--port", [&](const std::string&, const std::string& text) {
        if (text.empty() || text[0] == '-') {
            refuse("--port lacks its device, e.g. --port /dev/ttyUSB0 (got " +
                   (text.empty() ? "nothing" : text) + ")");
        }
        o.ports.push_back(text);
        // port mirrors the first entry, so CliCheckCommand can test it for a missing line; the
        // list keeps the order given, on which the COM numbers depend.
        o.port = o.ports.front();
    });
    option("--udp", [&](const std::string&, const std::string& text) {
        o.udps.push_back(text);
        o.udp = o.udps.front();
        if (!CliIsIpv4(text)) {
            refuse("bad gateway address " + text + ": not an IPv4 address (e.g. 192.168.0.100)");
        }
    });
    option("--com", [&](const std::string& name, const std::string& text) {
        uint32_t v = 0;
        if (!CliNumber(text, 8, v)) {
            refuse("bad value for " + name + ": " + text);
        }
        if (v < 1) {
            refuse("--com takes 1 to 8");
        }
        o.com = static_cast<int>(v);
        // Kept apart from the number, so that CliCheckLines can tell a --com that was given from
        // one left at its default.
        o.comGiven = true;
    });
    option("--node", [&](const std::string&, const std::string& text) {
        const std::string problem = CliParseNodeList(text, o.nodes);
        o.node = o.nodes.empty() ? "" : o.nodes.front();
        if (!problem.empty()) {
            refuse(problem);
        }
    });
    for (int t = 0; t < 5; ++t) {
        // t is copied into the callback, since the loop is over by the time the parse calls it;
        // --time1 fills time[0] and --time5 fills time[4].
        option("--time" + std::to_string(t + 1),
               [&o, &number, t](const std::string& name, const std::string& text) {
                   o.time[t] = number(name, text, 1000000);
               });
    }
    option("--retries",
           [&](const std::string& name, const std::string& text) { o.retries = number(name, text, 255); });
    option("--erase-timeout", [&](const std::string&, const std::string& text) {
        uint32_t seconds = 0;
        // The lower end is tested here because CliNumber checks only the upper one; 0 and 3601 get
        // the same message.
        if (!CliNumber(text, CLI_ERASE_TIMEOUT_MAX_S, seconds) || seconds < 1) {
            refuse("--erase-timeout takes whole seconds from 1 to " +
                   std::to_string(CLI_ERASE_TIMEOUT_MAX_S) + ", not " + text);
        }
        o.eraseTimeoutS = seconds;
    });
    option("--baud", [&](const std::string&, const std::string& text) {
        static const char* const rates[] = {"9600", "19200", "38400"};
        for (int choice = 1; choice <= 3; ++choice) {
            if (text == rates[choice - 1]) {
                // The stored choice is the position counted from 1, so 19200 gives 2. The text
                // must match exactly: 09600 is refused.
                o.baudChoice = choice;
                return;
            }
        }
        refuse("--baud takes 9600, 19200 or 38400");
    });
    option("--cpus", [&](const std::string&, const std::string& text) {
        // Marks the addresses as those of the first node; without the mark CliCpusForNode leaves
        // them unshifted for every node.
        o.cpusGiven = true;
        const std::string problem = CliParseCpuList(text, o.cpus);
        if (!problem.empty()) {
            refuse(problem);
        }
    });
    option("--expect-device", [&](const std::string&, const std::string& text) {
        o.expectDevice = text;
        // Fills the same list as --cpus but leaves cpusGiven unset, so the catalogue's addresses
        // are not moved for other nodes, and CliCheckCpuRange refuses them at a node where they do
        // not fit.
        if (!PBC_DeviceCpuAddresses(text.c_str(), o.cpus)) {
            refuse("--expect-device: " + text + " is no device of the catalogue");
        }
    });
    flag("--no-block-test", o.noBlockTest);
    flag("--no-device-check", o.noDeviceCheck);
    flag("--reset", o.resetAfter);
    option("--report", [&](const std::string&, const std::string& text) { o.reports.push_back(text); });
    option("--tag", [&](const std::string&, const std::string& text) {
        CliTag tag;
        const std::string problem = CliParseTag(text, tag);
        if (!problem.empty()) {
            refuse(problem);
        }
        // Tested before the push, so the list cannot grow beyond the limit; this counts the
        // options of the whole call, wherever their tags apply.
        if (o.tags.size() >= CLI_TAG_OPTIONS_MAX) {
            refuse("at most " + std::to_string(CLI_TAG_OPTIONS_MAX) + " --tag options");
        }
        o.tags.push_back(tag);
    });
    option("--log", [&](const std::string&, const std::string& text) {
        if (!o.logFile.empty()) {
            refuse("--log names one file");
        }
        o.logFile = text;
    });
    flag("--json", o.json);
    flag("--quiet", o.quiet);
    flag("--require-block-mode", o.requireBlockMode);
    // Takes the words that belong to no option: the command first, then its operands.
    std::vector<std::string> words;
    app.add_option("words", words);

    try {
        // CLI11's vector form of parse takes the arguments last first, hence the reversed
        // iterators; in plain order the command line would be read backwards.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& e) {
        o.error = CliParseProblem(e, args);
        return o;
    }
    // Reached only when the parse succeeded, so a bad value is told before an unknown option,
    // wherever the two stand.
    for (const std::string& extra : app.remaining()) {
        if (!extra.empty() && extra[0] == '-') {
            o.error = "unknown option " + extra;
            return o;
        }
    }
    if (!words.empty()) {
        o.command = words[0];
        o.operands.assign(words.begin() + 1, words.end());
    }
    return o;
}

// Returns the first problem found, or empty. main also passes in a call without a command and uses
// the text to tell a bare call from one that can run. The order matters: the command's name and
// operands are settled first, and the checks after the return for ports and info may rely on a
// line and a node being there.
std::string CliCheckCommand(const CliOptions& o) {
    const std::string& c = o.command;
    const size_t operands = c == "info" || c == "flash" || c == "plan" ? 1 : 0;
    if (c != "ports" && c != "info" && c != "connect" && c != "flash" && c != "erase" && c != "reset" &&
        c != "plan") {
        return c.empty() ? "no command given" : "unknown command " + c;
    }
    // CliCommand in main takes operands[0] without a test of its own, so this count must hold for
    // info, flash and plan.
    if (o.operands.size() != operands) {
        return operands ? c + " takes one FILE" : c + " takes no arguments";
    }
    // Tested before the line check below, which cannot tell both given from both missing, and
    // ahead of the return for ports and info, so the mix is refused for these as well.
    if (!o.ports.empty() && !o.udps.empty()) {
        return "--port and --udp: give one, not both";
    }
    // Both given was ruled out above, so equal emptiness here means that neither is there.
    if (c != "ports" && c != "info" && o.port.empty() == o.udp.empty()) {
        return c + " needs either --port DEVICE or --udp ADDRESS";
    }
    // Every command that opens the line talks to one node; guessing node 0 would reach another.
    if (c != "ports" && c != "info" && o.node.empty()) {
        return c + " needs --node N, the node number of the target";
    }
    if (o.cpusGiven && !o.expectDevice.empty()) {
        return "--cpus and --expect-device cannot be given together";
    }
    // info and ports go to no node, so their tags are checked against an empty node list.
    const std::string tags =
        CliCheckTags(o.tags, CliLines(o), c == "info" || c == "ports" ? std::vector<std::string>{} : o.nodes);
    if (!tags.empty()) {
        return tags;
    }
    if (c == "ports" || c == "info") {
        return "";
    }
    const std::string lines = CliCheckLines(o);
    if (!lines.empty()) {
        return lines;
    }
    // Each node is checked with its own addresses: --cpus 0,18,19 with --node 17,33 is tested as
    // 0,18,19 at 17 and as 0,34,35 at 33.
    for (const std::string& node : o.nodes) {
        const std::string problem = CliCheckCpuRange(o, node);
        if (!problem.empty()) {
            return problem;
        }
    }
    return "";
}

// For a call with options but no command; main prints it on stderr ahead of the error line. Its
// commands must match those CliCheckCommand accepts.
const char* CliShortUsage() {
    return "Usage: tessaron-cli [options] COMMAND [ARGS]   (COMMAND: connect, flash FILE, plan FILE, erase, "
           "reset, info FILE, ports)\n";
}

// Gives the CPU addresses to expect at one node, each keeping its distance from the node number.
// With 17 as the first node, address 18 is one place on, so node 33 gets 33 + 18 - 17 = 34.
// Address 0 is the first CPU at every node and is not moved.
std::vector<uint8_t> CliCpusForNode(const CliOptions& o, const std::string& node) {
    // An empty node or node list also ends here, which keeps stoi from throwing on an empty text.
    if (!o.cpusGiven || o.nodes.empty() || node.empty()) {
        return o.cpus;
    }
    const int first = std::stoi(o.nodes.front());
    const int own = std::stoi(node);
    std::vector<uint8_t> cpus;
    for (const uint8_t address : o.cpus) {
        // A place the first node cannot have stays as given, for the range check to name it.
        const bool place = address > first && address - first <= 7;
        cpus.push_back(address == 0 || !place ? address : static_cast<uint8_t>(own + address - first));
    }
    return cpus;
}

// Returns a reference into o, so it must not outlive the options. With neither kind given it is
// the empty udps list.
const std::vector<std::string>& CliLines(const CliOptions& o) {
    return o.ports.empty() ? o.udps : o.ports;
}
