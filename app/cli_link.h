#pragma once
// What the connect ended up with, as the headless front end reports and checks it: the transfer
// line of the summaries, the summary of a failed connect, and the checks of --require-block-mode
// and --expect-device.

#include <string>

#include "cli_options.h"

// "Transfer: block mode, 38400 Bd", or what fell back from what the settings asked for.
std::string CliTransferLine();
// What failed, the CPUs found so far and the transfer line.
void CliPrintConnectFailure(const CliOptions& options);
// After a good connect command: the CPUs connected and the transfer line.
void CliPrintConnectSummary();
// CLI_EXIT_OK when the connection is what the options require, else the exit class after
// one line on stderr: no block mode (--require-block-mode), another device (--expect-device).
int CliCheckConnection(const CliOptions& options);
