#pragma once
// Command line of the headless front end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli_tags.h"

struct CliOptions {
    std::vector<std::string> shellArgs;  // the program's own options (-l9, -udpportsrc:N, ...)
    std::string command;                 // connect, flash, erase, reset, info, ports
    std::vector<std::string> operands;   // e.g. the firmware file
    std::string error;                   // set when the command line is unusable
    bool help = false;
    bool version = false;  // --version

    std::string port;  // serial device, or "sim" for the in-process node (the first --port)
    int com = 1;       // COM number the log calls the port
    bool comGiven = false;
    std::string udp;   // gateway address instead of a serial port (the first --udp)
    std::string node;  // node number text, decimal; empty = not given (the first of --node)
    // Every --port, --udp and node of --node, in the order given; more than one of a kind makes
    // the front end run one child per line and node.
    std::vector<std::string> ports;
    std::vector<std::string> udps;
    std::vector<std::string> nodes;
    // Settings panel fields; unset ones keep their defaults.
    std::optional<uint32_t> time[5];
    std::optional<uint32_t> retries;
    std::optional<uint32_t> eraseTimeoutS;  // answer time-out of each try of an erase
    std::optional<int> baudChoice;          // 1 = 9600, 2 = 19200, 3 = 38400
    bool noBlockTest = false;
    bool noDeviceCheck = false;
    bool resetAfter = false;  // --reset after a good flash or erase
    // The CPU addresses the connect expects: --cpus, or the CPUs of --expect-device; empty = all.
    std::vector<uint8_t> cpus;
    bool cpusGiven = false;         // --cpus was given
    std::string expectDevice;       // --expect-device NAME
    bool requireBlockMode = false;  // a connect without block mode fails
    // Run records: appended to each --report FILE; --json prints it instead of the summary.
    std::vector<std::string> reports;
    bool json = false;
    bool quiet = false;  // no log lines, CPU table or progress: only the summary (or the record)
    // --tag [PLACE:]KEY=VALUE, copied into the records of the units at PLACE (all without one);
    // --log FILE, the log with a time stamp per line.
    std::vector<CliTag> tags;
    std::string logFile;
};

CliOptions CliParseOptions(int argc, const char* const* argv);
// Empty when the command, its operands and the connection options fit together, else the problem.
std::string CliCheckCommand(const CliOptions& options);
const char* CliUsage();
// One line for a call with options but no command: the form and the commands.
const char* CliShortUsage();
// The CPU addresses the connect of one node expects. --cpus names the addresses for the first
// node of --node; every other node has its CPUs at the same places (node number + the same
// index), so 0,18,19 for nodes 17,33 is 0,34,35 at node 33. --expect-device's are the catalogue's.
std::vector<uint8_t> CliCpusForNode(const CliOptions& options, const std::string& node);
// The lines of the call: every --port, or every --udp.
const std::vector<std::string>& CliLines(const CliOptions& options);
