#pragma once
// The record of the run under way, collected as the run goes and written at its end to every
// --report file and, with --json, to stdout.

#include <string>

#include "cli_options.h"

// Starts the record: the time, host, connection and command of the options.
void CliRecordBegin(const CliOptions& options);
// The firmware file the command opens, with its SHA-256.
void CliRecordFile(const std::string& path);
// Takes the CPUs of the run just ended (flash, erase, reset) from the cycle.
void CliRecordTakeRun();
// Ends the record with the exit class, writes it where the options ask, and returns the class.
int CliRecordFinish(int exitCode);
// SHA-256 of a file as 64 lower-case hex digits; empty when it cannot be read.
std::string CliFileSha256(const std::string& path);
