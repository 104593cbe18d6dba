#pragma once
// The one status line over several node runs, shown on a terminal while they run: where each
// runs and how far it got.

#include <string>
#include <vector>

#include "cli_node_runs.h"

// "Runs: /dev/pts/3 ok | /dev/pts/4 12 s | node 49 waiting", within `width` characters; seconds[i]
// is how long run i has been running.
std::string CliFanoutStatusLine(const std::vector<CliNodeRun>& runs, const std::vector<int>& seconds,
                                size_t width);
