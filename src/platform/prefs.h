#pragma once
// The operator's remembered choices, per user, in the platform's usual place for them
// (~/.config/tessaron/tessaron.conf on Linux). Keys are "group/name", values text. A store that
// cannot be read gives the fallbacks; one that cannot be written is only reported by PrefSync.

#include <string>

std::string PrefGet(const std::string& key, const std::string& fallback = {});
void PrefSet(const std::string& key, const std::string& value);
// Writes out what was set. False when the store could not be written.
bool PrefSync();
// Keeps the store in this file instead of the user's (tests); empty goes back to the user's.
void PrefUseFile(const std::string& path);
