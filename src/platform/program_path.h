#pragma once
// Where the running program's executable lies, found through the system rather than argv[0]
// (which may be a bare name looked up on the PATH).

#include <filesystem>

// Empty when the system does not tell.
std::filesystem::path PlatformProgramPath();
