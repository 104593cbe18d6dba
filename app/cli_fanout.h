#pragma once
// Several lines or nodes in one call: one child tessaron-cli per line and node, the nodes of a
// line one after the other, the lines side by side; their output passed on line by line with
// its place in front, and a table of every node run at the end.

#include "cli_options.h"

// Runs the children and returns the worst exit class among them.
int CliFanoutRun(const CliOptions& options, int argc, char** argv);
