#pragma once
// The file name the save-log pop-up proposes: "tessaron-node17-2026-12-15-1432.log", the node
// number and the local date and time to the minute.

#include <ctime>
#include <string>

std::string ShellLogFileName(unsigned node, std::time_t when);
// The clock the proposal reads; tests fix it (nullptr: the system's clock again).
void ShellLogClock(std::time_t (*now)());
std::time_t ShellLogNow();
