#pragma once
// --log FILE: the whole log of a run, each line with its UTC time stamp, appended as the run goes.

#include <string>

// Opens the file for appending; empty when done, else the reason.
std::string CliLogOpen(const std::string& path);
// Closes the file; lines after it go nowhere.
void CliLogClose();
// One line, time-stamped, control characters replaced, written and flushed at once.
void CliLogLine(const std::string& line);
// The line as it is written, without its time stamp: no control characters.
std::string CliLogClean(const std::string& line);
