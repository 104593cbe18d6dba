#pragma once
// What a unit's --log file says besides the run's own log: a head that ties it to its record
// (the program, the run's id, the command line, the tags, the file and the unit's place) and a
// tail after the summary (the run's reason and the exit code).

#include <string>
#include <vector>

#include "cli_options.h"
#include "cli_run_record.h"

// The head's lines; the first names the program and the run's id, as the record's "run" does.
std::vector<std::string> CliLogHeadLines(const CliRunRecord& record, const CliOptions& options,
                                         const std::vector<std::string>& argv);
// The tail's lines: "reason: ..." and "exit code: N (class)".
std::vector<std::string> CliLogTailLines(const std::string& reason, int exitCode);
// The arguments as a shell would take them back: words with other characters than letters,
// digits and _-.,/:=@%+ in single quotes.
std::string CliCommandLineText(const std::vector<std::string>& argv);
// "port /dev/ttyUSB0 (COM1), node 17", "gateway 192.168.0.100:49152, node 17", or "no node".
std::string CliPlaceText(const CliOptions& options);
