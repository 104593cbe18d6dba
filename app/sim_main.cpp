// tessaron-sim: a simulated node on a pseudo-terminal, a serial device or behind a UDP gateway,
// for working without hardware. Prints where it serves as the first line on standard output (the
// device to open, or "udp ADDRESS:PORT"), serves until Ctrl-C or SIGTERM.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "sim/sim_gateway.h"
#include "sim/sim_node.h"
#include "sim/sim_serial.h"

namespace {

// Turns a command line into simulated nodes and serves them on one transport until asked to stop.
// SimMainParse fills a SimMainOptions through the small text parsers above it, and main builds one
// node per number from it, applies faults, preloads and tracing, then opens either the gateway or
// the serial side. The serve loop shares three flags with the signal handler: a wake makes the
// serve call return, then main prints a dump or ends. Nothing is opened before the whole command
// line has been checked, and signals are caught before the address is printed.
volatile std::sig_atomic_t gSimWake = 0;  // any stop request: leave the serve loop
volatile std::sig_atomic_t gSimStop = 0;  // Ctrl-C, SIGTERM: and end
volatile std::sig_atomic_t gSimDump = 0;  // SIGUSR1: print the state, go on

// Written by hand, since the built-in help of CLI11 is switched off in SimMainParse. It repeats
// ranges and defaults that the checks in SimMainCpu and SimMainParse enforce, so a changed limit
// or a new option has to be changed here as well.
const char kSimUsage[] =
    "Usage: tessaron-sim [options]\n"
    "Serves a simulated node of up to 8 CPUs on a pseudo-terminal, with --device on a serial\n"
    "device, or with --udp behind an Ethernet gateway. The first line on standard output is the\n"
    "device to open as the serial port, or \"udp ADDRESS:PORT\" with the port the gateway listens\n"
    "on; Ctrl-C or SIGTERM stops, SIGUSR1 (not on Windows) prints the state of every CPU. Numbers\n"
    "may be decimal or 0x-hexadecimal.\n"
    "\n"
    "Node:\n"
    "  --node N[,N...]        node number (default 1): telegrams 0x600+N in, 0x580+N out; with\n"
    "                         --udp a list (e.g. 17,33,49) puts several nodes behind the gateway,\n"
    "                         each with the CPUs, preloads and faults given, and memory of its own\n"
    "  --cpu DESC             add a CPU, up to 8 in all; the first has bootloader address 0, the\n"
    "                         others answer at node number + index (default: one CPU SIM-CPU0)\n"
    "                         DESC = NAME[,rev=NNNN-II][,block=N][,index=I][,app=ADDR][,info=ADDR]\n"
    "                                [,flash=SIZE][,no-info-function]\n"
    "                           NAME   CPU image name, 8 characters (at info + 0x18)\n"
    "                           rev    bootloader revision number and index (default 0001-00)\n"
    "                           block  programming block size in units of 256 bytes, 1-4 (2)\n"
    "                           index  address offset from the node number (the CPU's position)\n"
    "                           app    application start, below it the bootloader (0x4000)\n"
    "                           info   bootloader information block (0x2000)\n"
    "                           flash  flash size from address 0 (0x40000)\n"
    "                           no-info-function  function 0x15 is not supported\n"
    "  --sdo-variant V        the first CPU's application: row 0-3 of the switch command table\n"
    "                         (0: format 2, object 0x2000, 0x2B 0xA0; 1: format 0, 0x2100;\n"
    "                         2: format 0, 0x2000; 3: format 1, 0x2000; rows 1-3: 0x23 0xA0000)\n"
    "                         or none: no SDO at all (default 0)\n"
    "  --boot                 start the first CPU in its bootloader, not its application\n"
    "  --baud RATE            line speed at start: 9600, 19200 or 38400 (default 9600)\n"
    "  --udp ADDRESS:PORT     serve through a UDP gateway at this IPv4 address and port instead\n"
    "                         of a pseudo-terminal (port 0: any free one), e.g. 127.0.0.1:49152;\n"
    "                         the address is the gateway's own, written into every frame, so it\n"
    "                         must be one of this host's (not 0.0.0.0). Answers go to the sender\n"
    "                         of the last valid frame. There is no line speed on Ethernet\n"
    "  --preload FILE         load an image (.bin) or container (.fct) file into the CPUs it\n"
    "                         names (8 characters, else the first 5); may be repeated\n"
    "\n"
    "Faults (CPU is the position 0-7 in the --cpu list):\n"
    "  --seed N               seed of the drops and corruptions (default 1): the same seed and\n"
    "                         the same telegrams give the same faults\n"
    "  --drop PERMILLE        lose this many of every 1000 received telegrams\n"
    "  --corrupt PERMILLE     change one byte in this many of every 1000 answers; behind the\n"
    "                         gateway, a byte of the answer's frame after its check is computed\n"
    "  --late PCT:MS          hold PCT % of the answers back MS ms on their way (the CPU is free\n"
    "                         meanwhile, so a request sent again gets a second answer); answers\n"
    "                         that change the line speed are never held\n"
    "  --reject-speed CPU     the CPU refuses every line-speed request\n"
    "  --crc-fail CPU:B:K     the block that follows B programmed blocks gets a wrong CRC-16\n"
    "                         answer the first K times (B = 0: the first block, and the block\n"
    "                         test of the connection before it)\n"
    "  --prog-fail CPU:N[:K]  programming requests N to N+K-1 are refused (from 1; K = 1)\n"
    "  --slow-erase CPU:MS    every erase takes MS milliseconds longer\n"
    "  --mute CPU:N           the CPU answers N requests, then none (0: none at all, nor its\n"
    "                         application's SDOs when it is the first CPU)\n"
    "  --mute-after N         the line dies once the node's N-th answer (all CPUs, from 1) has\n"
    "                         gone out: nothing passes either way, the node runs on\n"
    "  --mute-for S           ... and comes back after S seconds of the node's clock (e.g. 2.5;\n"
    "                         without it the line stays dead)\n"
    "\n"
    "Output:\n"
    "  --trace                every telegram and every change of program or line speed to stderr\n"
    "  --dump                 the state of every CPU to stdout when stopped\n"
    "  --strict-baud          pass bytes garbled while the rate set on the device differs from\n"
    "                         the node's line speed, as a real line would (pseudo-terminal only)\n"
    "  --link PATH            also make PATH a symbolic link to the device (pseudo-terminal only)\n"
    "  --device NAME          serve on this serial device instead of a pseudo-terminal (e.g.\n"
    "                         /dev/ttyS0, COM5: one end of a null-modem pair); Windows has no\n"
    "                         pseudo-terminals and needs --device or --udp\n"
    "  --help                 this text\n";

// Runs as a signal handler, so it only sets flags; printing or freeing here could break into the
// same library call in the interrupted code. The loop in main does the work once the serve call
// has returned.
void SimMainSignal(int kind) {
    gSimWake = 1;
    if (kind == PLATFORM_STOP_DUMP) {
        gSimDump = 1;
    } else {
        gSimStop = 1;
    }
}

// The context is the node's entry in tracePrefixes in main, for example "node 17: ", or an empty
// string when there is one node. The string is read at each trace line, so it has to live as long
// as the node traces.
void SimMainTrace(void* context, const char* line) {
    const std::string* prefix = static_cast<const std::string*>(context);
    std::fprintf(stderr, "%s%s\n", prefix != nullptr ? prefix->c_str() : "", line);
}

// Takes the whole text or nothing, and leaves value untouched on failure, so a caller's default
// survives. Empty text needs its own test because strtoull would stop at the terminator and look
// successful with 0.
bool SimMainNumber(const std::string& text, uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // Base 0 lets the prefix choose: 0x10 is 16, 10 is 10, and a leading 0 means octal. The 64-bit
    // type matters where unsigned long has 32 bits: there 0x100000000 would be clamped to
    // 0xFFFFFFFF and pass the range check, while here it is seen as too large.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// Seconds with an optional fraction, more than 0 and at most a day, into milliseconds.
bool SimMainSeconds(const std::string& text, uint32_t& ms) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Written as !(seconds > 0.0) so that "nan", which strtod accepts, is refused too: every
    // comparison with it is false. "inf" fails the upper limit.
    if (*end != '\0' || !(seconds > 0.0) || seconds > 86400.0) {
        return false;
    }
    // Rounds to the nearest millisecond: 2.5 gives 2500. A day is 86400000, well within 32 bits. A
    // value such as 0.0004 rounds to 0 and is refused below, because SimMainParse reads 0 as
    // "--mute-for not given".
    ms = static_cast<uint32_t>(seconds * 1000.0 + 0.5);
    return ms > 0;
}

// "a:b:c" into up to `count` numbers; at least `needed` of them.
bool SimMainNumbers(const std::string& text, uint32_t* values, size_t needed, size_t count) {
    size_t n = 0;
    size_t start = 0;
    while (n < count) {
        const size_t colon = text.find(':', start);
        // Without a further colon, colon is npos and the length becomes huge, which substr cuts at
        // the end of the text. An empty field, as in "1::2", fails in SimMainNumber.
        if (!SimMainNumber(text.substr(start, colon - start), values[n++])) {
            return false;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
        // A colon after the last permitted number means there is more text, so "1:2:3" is refused
        // when count is 2. Leaving the loop here instead would silently drop the surplus.
        if (n == count) {
            return false;
        }
    }
    return n >= needed;
}

// Splits at commas: the first part is the name, the others are keys in any order. Keys that are
// missing leave the field as the caller passed it, and a key given twice takes the later value. On
// failure cpu may be partly changed, so the caller has to give it up.
bool SimMainCpu(const std::string& desc, SimCpuConfig& cpu) {
    size_t start = 0;
    bool first = true;
    // The comparison is <= so that a trailing comma still yields one last, empty part, which
    // matches no key and is refused. After the final part start is set to size + 1, which ends the
    // loop.
    while (start <= desc.size()) {
        const size_t comma = desc.find(',', start);
        const std::string part = desc.substr(start, comma - start);
        start = comma == std::string::npos ? desc.size() + 1 : comma + 1;
        if (first) {
            if (part.empty() || part.size() > 8) {
                return false;
            }
            SimCpuSetName(cpu, part.c_str());
            first = false;
            continue;
        }
        const size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        uint32_t v = 0;
        if (key == "no-info-function" && eq == std::string::npos) {
            cpu.bNoBootInfoFunction = true;
        } else if (key == "rev") {
            unsigned number = 0;
            unsigned index = 0;
            // %u reads decimal even with leading zeros, so "0010-02" gives 10 and 2; SimMainNumber
            // would take 0010 as octal 8. Both halves must fit the 16-bit fields they are stored
            // in.
            if (std::sscanf(value.c_str(), "%u-%u", &number, &index) != 2 || number > 0xFFFF ||
                index > 0xFFFF) {
                return false;
            }
            cpu.uwBootMajor = static_cast<uint16_t>(number);
            cpu.uwBootMinor = static_cast<uint16_t>(index);
        } else if (key == "block" && SimMainNumber(value, v) && v >= 1 && v <= 4) {
            cpu.ubBlockUnits = static_cast<uint8_t>(v);
        } else if (key == "index" && SimMainNumber(value, v) && v <= 0xFF) {
            cpu.ubIndex = static_cast<uint8_t>(v);
        } else if (key == "app" && SimMainNumber(value, v)) {
            cpu.udAppStart = v;
        } else if (key == "info" && SimMainNumber(value, v)) {
            cpu.udBootInfoAddr = v;
        } else if (key == "flash" && SimMainNumber(value, v) && v >= 0x1000 && v <= 0x4000000) {
            cpu.udFlashSize = v;
        } else {
            return false;
        }
    }
    return !first;
}

// The result of SimMainParse, preset to what runs without any option: node 1 on a pseudo-terminal.
// Whether udpAddress is empty decides between gateway and serial side throughout, so it must never
// be set to an empty string by a valid --udp.
struct SimMainOptions {
    SimNodeConfig config = SimDefaultConfig(1);
    std::vector<uint8_t> nodes{1};  // the node numbers; more than one only behind a gateway
    SimFaults faults;
    std::vector<std::string> preload;
    std::string link;
    std::string device;      // empty: a pseudo-terminal
    std::string udpAddress;  // empty: serve on a pseudo-terminal
    uint16_t udpPort = 0;
    bool trace = false;
    bool dump = false;
    bool strictBaud = false;
};

// Guards the index into faults.cpu. It tests against the maximum, not the number of CPUs given,
// because a --cpu may still follow later on the command line.
bool SimMainCpuIndex(uint32_t cpu) {
    return cpu < SIM_MAX_CPUS;
}

// "ADDRESS:PORT"; the address is checked when the gateway opens.
bool SimMainUdp(const std::string& text, SimMainOptions& o) {
    const size_t colon = text.rfind(':');
    uint32_t port = 0;
    if (colon == std::string::npos || colon == 0 || !SimMainNumber(text.substr(colon + 1), port) ||
        port > 0xFFFF) {
        return false;
    }
    o.udpAddress = text.substr(0, colon);
    o.udpPort = static_cast<uint16_t>(port);
    return true;
}

// "17,33,49": node numbers 0..255, each once.
bool SimMainNodes(const std::string& text, std::vector<uint8_t>& nodes) {
    // Drops the preset node 1, and also the list of an earlier --node, so the last one given
    // counts. The order of the list is the order in which main creates and dumps the nodes.
    nodes.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        uint32_t v = 0;
        if (!SimMainNumber(text.substr(start, comma - start), v) || v > 0xFF ||
            std::find(nodes.begin(), nodes.end(), v) != nodes.end()) {
            return false;
        }
        nodes.push_back(static_cast<uint8_t>(v));
        if (comma == std::string::npos) {
            return true;
        }
        start = comma + 1;
    }
}

// Thrown by an option that cannot take its value; the parse stops at the first one.
struct SimMainBadValue {
    std::string option;
};

// Returns 0 to go on, 1 after --help, 2 on a usage error (message printed).
int SimMainParse(int argc, char** argv, SimMainOptions& o) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    int cpus = 0;
    CLI::App app("tessaron-sim");
    // One command line on every system: an argument that starts with '/' is a path, never an option.
    app.allow_windows_style_options(false);
    // Called without a name this removes the built-in help flag, which frees -h and --help for the
    // callback below that leads to kSimUsage.
    app.set_help_flag();
    // Collects unknown arguments instead of throwing, so they can be reported after the parse in
    // this program's own words.
    app.allow_extras();
    // Every option acts when it is read, in the order given; a help stops the parse at once.
    auto option = [&](const std::string& name, auto&& take) {
        app.add_option_function<std::string>(name,
                                             [take, name](const std::string& value) {
                                                 if (!take(value)) {
                                                     throw SimMainBadValue{name};
                                                 }
                                             })
            ->trigger_on_parse();
    };
    auto flag = [&](const std::string& name, bool& target) {
        app.add_flag_callback(name, [&target] { target = true; })->trigger_on_parse();
    };
    app.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); })->trigger_on_parse();
    flag("--boot", o.config.bStartInBoot);
    flag("--trace", o.trace);
    flag("--dump", o.dump);
    flag("--strict-baud", o.strictBaud);
    option("--node", [&](const std::string& value) { return SimMainNodes(value, o.nodes); });
    option("--cpu", [&](const std::string& value) {
        // Keeps cpus++ below inside config.cpu: a ninth --cpu is refused before anything is
        // stored.
        if (cpus >= SIM_MAX_CPUS) {
            return false;
        }
        SimCpuConfig cpu;
        // The position in the list is the default address offset, and index= in the description
        // can replace it. The third --cpu thus gets index 2 unless it says otherwise.
        cpu.ubIndex = static_cast<uint8_t>(cpus);
        const bool ok = SimMainCpu(value, cpu);
        o.config.cpu[cpus++] = cpu;
        return ok;
    });
    option("--sdo-variant", [&](const std::string& value) {
        if (value == "none") {
            o.config.ubSdoVariant = SIM_SDO_NONE;
            return true;
        }
        uint32_t v = 0;
        // The value is stored even when it is out of range. That has no effect, because a false
        // return throws, the parse ends and main exits without using the options. Several handlers
        // below work the same way.
        const bool ok = SimMainNumber(value, v) && v <= 3;
        o.config.ubSdoVariant = static_cast<uint8_t>(v);
        return ok;
    });
    option("--baud", [&](const std::string& value) {
        uint32_t v = 0;
        const bool ok = SimMainNumber(value, v) && (v == 9600 || v == 19200 || v == 38400);
        o.config.udStartBaud = v;
        return ok;
    });
    option("--preload", [&](const std::string& value) {
        o.preload.push_back(value);
        return true;
    });
    option("--link", [&](const std::string& value) {
        o.link = value;
        return true;
    });
    option("--device", [&](const std::string& value) {
        o.device = value;
        return !value.empty();
    });
    option("--udp", [&](const std::string& value) { return SimMainUdp(value, o); });
    option("--seed", [&](const std::string& value) { return SimMainNumber(value, o.faults.udSeed); });
    for (const char* name : {"--drop", "--corrupt"}) {
        // A reference into o.faults, so the capture stays valid after this turn of the loop has
        // ended, when the parse calls the handler.
        uint16_t& permille =
            std::string(name) == "--drop" ? o.faults.uwDropPermille : o.faults.uwCorruptPermille;
        option(name, [&permille](const std::string& value) {
            uint32_t v = 0;
            const bool ok = SimMainNumber(value, v) && v <= 1000;
            permille = static_cast<uint16_t>(v);
            return ok;
        });
    }
    option("--late", [&](const std::string& value) {
        uint32_t v[2] = {0, 0};
        // Both numbers are required: "20:1500" holds 20 % of the answers back by 1500 ms.
        const bool ok = SimMainNumbers(value, v, 2, 2) && v[0] <= 100;
        o.faults.ubLatePercent = static_cast<uint8_t>(v[0]);
        o.faults.udLateMs = v[1];
        return ok;
    });
    option("--reject-speed", [&](const std::string& value) {
        uint32_t cpu = 0;
        const bool ok = SimMainNumber(value, cpu) && SimMainCpuIndex(cpu);
        if (ok) {
            o.faults.cpu[cpu].bRejectSpeed = true;
        }
        return ok;
    });
    option("--crc-fail", [&](const std::string& value) {
        uint32_t v[3] = {0, 0, 1};
        // The repeat count is limited to 255 because it is stored in 8 bits. The faults are
        // written only after the CPU index has been checked, since it selects the array element.
        const bool ok = SimMainNumbers(value, v, 3, 3) && SimMainCpuIndex(v[0]) && v[2] <= 0xFF;
        if (ok) {
            o.faults.cpu[v[0]].udCrcFailBlock = v[1];
            o.faults.cpu[v[0]].ubCrcFailTimes = static_cast<uint8_t>(v[2]);
        }
        return ok;
    });
    option("--prog-fail", [&](const std::string& value) {
        // The 1 is the default for K: "0:5" refuses request 5 only, while "0:5:3" refuses requests
        // 5, 6 and 7.
        uint32_t v[3] = {0, 0, 1};
        const bool ok = SimMainNumbers(value, v, 2, 3) && SimMainCpuIndex(v[0]);
        if (ok) {
            o.faults.cpu[v[0]].udProgFailAt = v[1];
            o.faults.cpu[v[0]].udProgFailTimes = v[2];
        }
        return ok;
    });
    option("--mute-after", [&](const std::string& value) {
        // 0 is refused because the check after the parse takes it to mean that --mute-after was
        // not given.
        return SimMainNumber(value, o.faults.udLineMuteAfter) && o.faults.udLineMuteAfter > 0;
    });
    option("--mute-for",
           [&](const std::string& value) { return SimMainSeconds(value, o.faults.udLineMuteMs); });
    for (const char* name : {"--slow-erase", "--mute"}) {
        // Captured by value below: unlike o, this variable no longer exists when the handler runs.
        const bool mute = std::string(name) == "--mute";
        option(name, [&o, mute](const std::string& value) {
            uint32_t v[3] = {0, 0, 1};
            const bool ok = SimMainNumbers(value, v, 2, 2) && SimMainCpuIndex(v[0]);
            if (ok) {
                if (mute) {
                    o.faults.cpu[v[0]].udMuteAfter = v[1];
                } else {
                    o.faults.cpu[v[0]].udEraseExtraMs = v[1];
                }
            }
            return ok;
        });
    }

    try {
        // CLI11 takes a vector of arguments from its back, so it must be passed in reverse for
        // options to act in the order typed. args itself stays in the original order for the
        // message below that names the last argument.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::CallForHelp&) {
        std::fputs(kSimUsage, stdout);
        return 1;
    } catch (const SimMainBadValue& bad) {
        std::fprintf(stderr, "tessaron-sim: bad or missing value for %s (see --help)\n", bad.option.c_str());
        return 2;
    } catch (const CLI::ArgumentMismatch&) {
        // Only the last argument can run out of values.
        std::fprintf(stderr, "tessaron-sim: bad or missing value for %s (see --help)\n", args.back().c_str());
        return 2;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tessaron-sim: %s (see --help)\n", e.what());
        return 2;
    }
    const std::vector<std::string> unknown = app.remaining();
    if (!unknown.empty()) {
        std::fprintf(stderr, "tessaron-sim: unknown option %s (see --help)\n", unknown.front().c_str());
        return 2;
    }
    // Without --cpu the count and the CPU of the default configuration stay. Otherwise the first
    // --cpu has already overwritten entry 0, and only the count is left to set.
    if (cpus > 0) {
        o.config.ubCpuCount = static_cast<uint8_t>(cpus);
    }
    // Checks that involve two options wait until the parse is over, because the options may come
    // in either order.
    if (o.faults.udLineMuteMs != 0 && o.faults.udLineMuteAfter == 0) {
        std::fprintf(stderr, "tessaron-sim: --mute-for needs --mute-after (see --help)\n");
        return 2;
    }
    if (o.udpAddress.empty() && o.nodes.size() > 1) {
        std::fprintf(stderr,
                     "tessaron-sim: several nodes need --udp: a serial line reaches one node (see --help)\n");
        return 2;
    }
    if (!o.device.empty() && (!o.udpAddress.empty() || !o.link.empty())) {
        std::fprintf(
            stderr,
            "tessaron-sim: --device serves one serial device, without --udp or --link (see --help)\n");
        return 2;
    }
    if (!o.udpAddress.empty() && !o.link.empty()) {
        std::fprintf(stderr, "tessaron-sim: --link needs a pseudo-terminal, not --udp (see --help)\n");
        return 2;
    }
    return 0;
}

void SimMainPrintDump(const SimNode& node) {
    auto dump = std::make_unique<SimNodeDump>();
    SimNodeGetDump(node, *dump);
    std::fputs(SimNodeDumpText(*dump).c_str(), stdout);
    // Standard output is buffered in blocks when it goes to a pipe or file, so without the flush a
    // dump asked for by signal would not show while the node keeps running.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    PlatformConsoleStart();
    SimMainOptions options;
    const int parsed = SimMainParse(argc, argv, options);
    if (parsed != 0) {
        // The exit status is 0 after help, 2 for a usage error and 1 for the failures below in
        // loading a file or opening the transport.
        return parsed == 1 ? 0 : 2;
    }
    // Every node alike but for its number; each has its own memory, line speed and faults.
    std::vector<SimNodePtr> nodes;
    // Plain pointers for the gateway call, which takes an array of them. The nodes belong to the
    // vector above; its growth moves only the owning pointers, so these stay valid.
    std::vector<SimNode*> nodeList;
    std::vector<std::string> tracePrefixes;
    for (const uint8_t number : options.nodes) {
        SimNodeConfig config = options.config;
        config.ubNodeNo = number;
        nodes.push_back(SimNodeCreate(config));
        nodeList.push_back(nodes.back().get());
        tracePrefixes.push_back(options.nodes.size() > 1 ? "node " + std::to_string(number) + ": " : "");
    }
    // A second loop, because tracing keeps the address of an element of tracePrefixes. All
    // prefixes have to be in place first: a later push_back could move them and leave earlier
    // nodes with a dangling pointer.
    for (size_t i = 0; i < nodes.size(); ++i) {
        SimNode& node = *nodes[i];
        SimNodeSetFaults(node, options.faults);
        for (const std::string& file : options.preload) {
            std::string message;
            const int loaded = SimNodePreloadFile(node, file.c_str(), &message);
            // All nodes have the same CPUs and load the same files, so the message of the first
            // one is enough.
            if (i == 0) {
                std::fprintf(stderr, "tessaron-sim: %s: %s", file.c_str(), message.c_str());
            }
            if (loaded < 0) {
                return 1;
            }
        }
        if (options.trace) {
            SimNodeSetTrace(node, true, SimMainTrace, &tracePrefixes[i]);
        }
    }

    // Only one of the two is opened, but both are closed at the end, so the close functions have
    // to accept an object that was never opened.
    SimSerial pty;
    SimGateway gateway;
    const bool udp = !options.udpAddress.empty();
    std::string where;
    if (udp) {
        if (SimGatewayOpen(gateway, options.udpAddress.c_str(), options.udpPort) != 0) {
            std::fprintf(stderr, "tessaron-sim: udp %s:%u: %s\n", options.udpAddress.c_str(), options.udpPort,
                         gateway.error.c_str());
            return 1;
        }
        where = "udp " + options.udpAddress + ":" + std::to_string(gateway.uwPort);
    } else {
        pty.bStrictBaud = options.strictBaud;
        const bool device = !options.device.empty();
        if ((device ? SimSerialOpenDevice(pty, options.device) : SimSerialOpenPty(pty)) != 0) {
            std::fprintf(stderr, "tessaron-sim: %s: %s\n",
                         device ? options.device.c_str() : "pseudo-terminal", pty.error.c_str());
            return 1;
        }
        if (!options.link.empty()) {
            std::error_code error;
            // create_symlink fails if the path exists, for example a link left by a killed run, so
            // the old entry is removed first. The error of the removal is overwritten by the next
            // call, which alone decides; a path that did not exist is no error.
            std::filesystem::remove(options.link, error);
            std::filesystem::create_symlink(pty.slavePath, options.link, error);
            if (error) {
                std::fprintf(stderr, "tessaron-sim: --link: %s\n", error.message().c_str());
                SimSerialClose(pty);
                return 1;
            }
        }
        where = pty.slavePath;
    }
    // Caught before the line that tells a script where to connect: a stop sent right after it ends
    // the node in order.
    PlatformCatchStops(SimMainSignal, true);
    std::printf("%s\n", where.c_str());
    // A script reading this line through a pipe would otherwise wait for it, as nothing else may
    // be written for a long time. The readable summary goes to stderr to keep this line first and
    // on its own.
    std::fflush(stdout);
    std::string numbers;
    for (const uint8_t number : options.nodes) {
        numbers += (numbers.empty() ? "" : ",") + std::to_string(number);
    }
    std::fprintf(stderr, "tessaron-sim: node%s %s, %u CPU(s)%s, serving on %s\n", nodes.size() > 1 ? "s" : "",
                 numbers.c_str(), options.config.ubCpuCount, nodes.size() > 1 ? " each" : "", where.c_str());

    auto printDump = [&] {
        for (const SimNodePtr& node : nodes) {
            SimMainPrintDump(*node);
        }
        if (udp) {
            std::printf("gateway: frames in %u, out %u, ignored %u, corrupted %u\n", gateway.udFramesIn,
                        gateway.udFramesOut, gateway.udIgnored, gateway.udCorrupted);
            std::fflush(stdout);
        }
    };
    while (gSimStop == 0) {
        if (udp) {
            SimGatewayServeNodes(nodeList.data(), static_cast<int>(nodeList.size()), gateway, &gSimWake);
        } else {
            // One node is enough here: SimMainParse refuses a longer list without --udp.
            SimSerialServe(*nodes[0], pty, &gSimWake);
        }
        // A dump request is cleared and serving goes on, while a stop keeps the flag set. Left at
        // 1 after a dump, the serve call would return at once each time. It is cleared before
        // gSimDump is read, so a request arriving later sets it again and is seen on the next
        // turn.
        gSimWake = gSimStop;
        if (gSimDump != 0) {
            // Reset before printing, so that a request arriving during the output leads to another
            // dump and is not lost.
            gSimDump = 0;
            printDump();
        }
    }
    if (options.dump) {
        printDump();
    }
    // The device goes away with this process, so the link would point nowhere. An error, such as a
    // link already deleted by someone else, does not matter at this point.
    if (!options.link.empty()) {
        std::error_code ignored;
        std::filesystem::remove(options.link, ignored);
    }
    SimGatewayClose(gateway);
    SimSerialClose(pty);
    return 0;
}
