#pragma once
// Command line of the headless front end.

#include <string>
#include <vector>

struct CliOptions {
    std::vector<std::string> shellArgs;   // options passed on to the program's own command line
    std::string command;                  // connect, flash, erase, reset, info, ports
    std::vector<std::string> operands;    // e.g. the firmware file
    std::string error;                    // set when the command line is unusable
    bool help = false;
};

CliOptions CliParseOptions(int argc, const char* const* argv);
const char* CliUsage();
