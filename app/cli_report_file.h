#pragma once
// Report files: one run record per line, appended so that runs writing the same file at once
// never mix their lines and a crash never leaves half a line.

#include <string>

// Empty when the report file can be written (it need not exist yet), else the reason.
std::string CliCheckReportPath(const std::string& path);
// Appends the line and its line end with one write under an exclusive lock, then syncs;
// empty when done, else the reason.
std::string CliAppendReportLine(const std::string& path, const std::string& line);
