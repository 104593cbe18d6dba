#pragma once
// The operator's remembered choices, per user, in the platform's usual place for them
// (~/.config/tessaron/tessaron.conf on Linux). Keys are "group/name", values text. A store that
// cannot be read gives the fallbacks; one that cannot be written is only reported by PrefSync.
// The store is chosen at link time with the UI backend: the GUI's keeps the choices (QSettings),
// the headless programs' keeps them in memory for the run.

#include <string>

std::string PrefGet(const std::string& key, const std::string& fallback = {});
void PrefSet(const std::string& key, const std::string& value);
// Writes out what was set. False when the store could not be written.
bool PrefSync();
// Keeps the store in this file instead of the user's (tests); empty goes back to the user's.
void PrefUseFile(const std::string& path);
