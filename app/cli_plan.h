#pragma once
// The plan command's table: what a flash of the opened file would do to each connected CPU.

#include "cli_exit.h"
#include "cli_options.h"

// Works out the plan, prints it (not with --json: the run record carries it) and returns how a
// flash would end: success when it would go ahead, else the cause the flash would give.
CliOutcome CliCommandPlan(const CliOptions& options);
