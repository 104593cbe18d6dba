#pragma once
// The program driven for the operator: start-up, settings, connection, commands, and the event
// loop run until the cycle rests.

#include <string>

#include "cli_options.h"

// Start-up as the GUI does it, with the terms of use accepted by the call.
bool CliStart(const CliOptions& options, const char* program);
// The settings in use changed as the options say, as the settings panel would change them.
void CliApplySettings(const CliOptions& options);
// Connects as the options say and runs the connect; true when connected.
bool CliConnect(const CliOptions& options);
// Seconds the last connect took, from the connection's choice to its end.
double CliConnectSeconds();
// Opens a firmware file; true when it is ready to flash.
bool CliOpenFirmware(const std::string& path);
// Why the file just opened is not ready to flash, in one line: the open command's own words.
std::string CliOpenProblem(const std::string& path);
// Gives an operator's command (ShellCmdFlashAll and the like) and runs the event loop until
// the cycle rests again.
void CliRunCommand(void (*command)());
// SIGINT and SIGTERM: the first asks the cycle to stop at its next safe point (the watch timer
// passes it on), a second ends the program at once with CLI_EXIT_INTERRUPTED.
void CliCatchInterrupts();
bool CliInterrupted();
// Why the run stopped, for its record and last line: "interrupted by the operator" (Ctrl-C) or
// "terminated" (SIGTERM; on Windows also Ctrl-Break or a closed console).
std::string CliStopReason();
std::string CliStopWords(int stopKind);
