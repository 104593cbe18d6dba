#pragma once
// The command line of one child run: the user's own, with the lines and nodes narrowed to one.

#include <string>
#include <vector>

#include "cli_options.h"

struct CliChildPlan {
    size_t line = 0;                // index into the --port or --udp list
    std::string node;               // node number, decimal
    std::string where;              // the output prefix: "[/dev/pts/3] ", "[192.168.0.100 node 33] "
    std::vector<std::string> args;  // without the program name
};

// True when the options name more than one line or node.
bool CliChildrenNeeded(const CliOptions& options);
// Every line's nodes, line after line in the order given. userArgs are the arguments as typed;
// every --port, --udp, --node and --com in them gives way to the child's one line and node.
std::vector<CliChildPlan> CliChildPlans(const CliOptions& options, const std::vector<std::string>& userArgs);
// A child's arguments with --report FILE added, where it leaves its run record for the parent.
std::vector<std::string> CliChildWithRecord(const CliChildPlan& plan, const std::string& recordPath);
