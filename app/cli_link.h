#pragma once
// What the connect ended up with, as the headless front end reports and checks it: the transfer
// line of the summaries, the summary of a failed connect, and the checks of --require-block-mode
// and --expect-device.

#include <string>

#include "cli_exit.h"
#include "cli_options.h"

// "Transfer: block mode, 38400 Bd", or what fell back from what the settings asked for.
std::string CliTransferLine();
// Why the connect failed, and its cause.
CliOutcome CliConnectFailure(const CliOptions& options);
// What failed, the CPUs found so far and the transfer line; on stdout when `print`, into the log
// either way.
void CliPrintConnectFailure(const CliOutcome& failure, bool print = true);
// After a good connect command: the CPUs connected and the transfer line (stdout and log, as above).
void CliPrintConnectSummary(bool print);
// Success when the connection is what the options require, else why not: no block mode
// (--require-block-mode), another device (--expect-device).
CliOutcome CliCheckConnection(const CliOptions& options);
// "Connect: 19.3 s"
std::string CliConnectTimeLine();
