#pragma once
// --log FILE: the whole log of a run, each line with its UTC time stamp, appended as the run goes.

#include <string>

// Opens the file for appending; empty when done, else the reason.
std::string CliLogOpen(const std::string& path);
// Closes the file; lines after it go nowhere.
void CliLogClose();
// One line, time-stamped, control characters replaced, written and flushed at once. The first
// write that fails (a full disk) is told on stderr at once; nothing more is written.
void CliLogLine(const std::string& line);
// Why the log could not be written whole; empty while it could.
std::string CliLogProblem();
// The line as it is written, without its time stamp: no control characters.
std::string CliLogClean(const std::string& line);
// Text the front end shows besides the log window's lines (tables, summaries): printed on stdout
// when `print`, and into the log either way, each line of it stamped (blank lines left out).
void CliShow(const std::string& text, bool print);
