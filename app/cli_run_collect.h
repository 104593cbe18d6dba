#pragma once
// The record of the run under way, collected as the run goes and written at its end to every
// --report file and, with --json, to stdout.

#include <string>

#include "cli_exit.h"
#include "cli_options.h"
#include "cli_run_record.h"

// Starts the record: the run's id, the time, host, connection, command, file and log of the
// options.
void CliRecordBegin(const CliOptions& options);
// The record as it stands: what the log's head tells.
const CliRunRecord& CliRecordSoFar();
// The firmware file the command opens: as given and absolute, its size and SHA-256.
void CliRecordFile(const std::string& path);
// Takes the CPUs of the run just ended (flash, erase, reset) from the cycle.
void CliRecordTakeRun();
// The reset run after a flash or erase (--reset): its result.
void CliRecordTakeReset();
// The plan's rows (plan), the file's images (info).
void CliRecordPlan(const std::vector<CliRunPlanCpu>& plan);
void CliRecordImages();
// Ends the record with the outcome and its exit class, writes it where the options ask, and
// returns the class; a --log file that failed, or a record that a report file could not take,
// makes a good run's class CLI_EXIT_RECORD (a report file with one line on stderr).
int CliRecordFinish(const CliOutcome& outcome);
// SHA-256 of a file as 64 lower-case hex digits; empty when it cannot be read.
std::string CliFileSha256(const std::string& path);
