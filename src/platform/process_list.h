#pragma once
// The executable names of the running processes, for the start-up check against a sibling
// program. Returns false when the list cannot be taken.

#include <string>
#include <vector>

bool PlatformListProcessNames(std::vector<std::string>& names);
