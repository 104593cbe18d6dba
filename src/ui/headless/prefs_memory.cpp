// The preference store of the headless programs: kept in memory for the run, written nowhere.
// They take every choice from their command line; only the GUI remembers (qt/prefs_qt.cpp).

#include <map>
#include <string>

#include "ui/prefs.h"

namespace {

std::map<std::string, std::string> prefMemory;

}  // namespace

std::string PrefGet(const std::string& key, const std::string& fallback) {
    const auto it = prefMemory.find(key);
    return it != prefMemory.end() ? it->second : fallback;
}

void PrefSet(const std::string& key, const std::string& value) {
    prefMemory[key] = value;
}

bool PrefSync() {
    return true;
}

void PrefUseFile(const std::string&) {
    prefMemory.clear();
}
