#pragma once
// The node runs of one call over several lines or nodes: what each child left, its exit class,
// the worst class of all, and the table printed at the end.

#include <string>
#include <vector>

struct CliNodeRun {
    std::string line;  // serial device or gateway address
    std::string node;  // node number, decimal
    bool started = false;
    bool ended = false;
    bool exited = false;  // ended by exit(), with exitCode; else killed by signalNo
    int exitCode = 0;
    int signalNo = 0;
    std::string record;  // the child's run record (one JSON line), empty when it left none
};

// The exit class of one run: 6 when it exited so (a report file did not take its record), else its
// record's, else its exit status when it exited, else failed (1);
// a run killed or never started after an interrupt is interrupted (5).
int CliNodeRunClass(const CliNodeRun& run, bool interrupted);
// The worst of several classes: 5 > 4 > 3 > 2 > 1 > 6 > 0.
int CliWorstClass(const std::vector<int>& classes);
// One row per run: line, node, result, exit class, and each CPU's address and result.
std::string CliNodeRunTable(const std::vector<CliNodeRun>& runs, bool interrupted);
