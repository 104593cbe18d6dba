#pragma once
// Marks, in the CPU table and the file table, what of the opened file does not fit the connected
// node: " — no image" after a CPU's firmware and " — no CPU" after an image's version, or
// " — other device" after every image's version when the file is made for another device; all on
// red. Refreshed with the status line; a mark goes when the file or the node changes.

#include <string>

void ShellFitMarksRefresh();
// "file does not fit node 17: no image for VY5_M060", or "" when it fits or nothing is checked.
std::string ShellFitText();
