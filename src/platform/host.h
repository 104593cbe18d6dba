#pragma once
// What the program tells about the machine it runs on.

#include <string>

// The machine's network name; empty when it cannot be read.
std::string PlatformHostName();
// Tells this user's sessions from other users' on the same machine (a user number or name).
std::string PlatformUserKey();
