#pragma once
// The optional, read-only settings file: it supplies the gateway's address. It is looked for next
// to the program, then in the user's configuration folder, then in the system's; the first found
// is read.

#include <string>
#include <vector>

constexpr const char* SHELL_INI_NAME = "Tessaron.ini";
constexpr const char* SHELL_INI_SYSTEM_DIR = "/etc/tessaron";

void McycleReadIniFile(const char* projectDir);
// The folders searched, in order: projectDir, then the search tail.
std::vector<std::string> ShellIniSearchDirs(const char* projectDir);
// The first of the folders that holds the settings file as a regular file, empty when none does.
std::string ShellIniFind(const std::vector<std::string>& dirs);
// The folders after the program's own: $XDG_CONFIG_HOME/tessaron (~/.config/tessaron without it)
// and /etc/tessaron. Tests give their own; an empty list goes back to these.
std::vector<std::string> ShellIniDefaultTail();
void ShellIniSetSearchTail(const std::vector<std::string>& dirs);
