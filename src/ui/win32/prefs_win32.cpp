// The preference store of the Windows GUI: the registry under HKEY_CURRENT_USER\Software\Tessaron,
// a key "group/name" as the value "name" of the subkey "group". Values are written as they are
// set; PrefSync reports whether every write since the last sync went in. A file given by
// PrefUseFile (tests) holds the values instead, as "[group]" sections of "name=value" lines.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ui/prefs.h"
#include "ui/win32/ui_win32_internal.h"

namespace {

constexpr wchar_t PREF_WIN32_ROOT[] = L"Software\\Tessaron";

// An empty file name is what sends PrefGet, PrefSet and PrefSync to the registry. Only registry
// writes set failed; a file's errors come straight from PrefSync.
struct PrefWin32State {
    std::wstring file;                          // empty: the registry
    std::map<std::string, std::string> values;  // the file's values
    bool failed = false;                        // a write went wrong since the last sync
};

PrefWin32State& PrefWin32() {
    static PrefWin32State state;
    return state;
}

// "window/place" is value "place" of subkey "window"; "a/b/c" value "c" of "a\b".
void PrefWin32Split(const std::string& key, std::wstring& subkey, std::wstring& name) {
    // A key without a slash becomes a value directly under the root key.
    const size_t slash = key.find_last_of('/');
    subkey = PREF_WIN32_ROOT;
    if (slash != std::string::npos) {
        std::wstring group = UiWin32Wide(key.substr(0, slash));
        for (wchar_t& c : group) {
            c = c == L'/' ? L'\\' : c;
        }
        subkey += L"\\" + group;
    }
    name = UiWin32Wide(slash == std::string::npos ? key : key.substr(slash + 1));
}

// Keeps a value on one line, since the reader takes the file line by line. Backslashes are doubled
// so that a backslash followed by "n" in a value does not come back as a line end.
std::string PrefWin32Escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    }
    return out;
}

// Undoes PrefWin32Escape in one pass from the left, so an escaped backslash before an "n" stays
// those two characters. An unknown escape gives its second character, and a lone backslash at the
// end is kept.
std::string PrefWin32Unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

void PrefWin32ReadFile() {
    PrefWin32State& s = PrefWin32();
    s.values.clear();
    // A file that cannot be opened yields no lines, so the values stay empty and PrefGet returns
    // its fallbacks.
    std::ifstream in(std::filesystem::path(s.file));
    std::string line;
    std::string group;
    while (std::getline(in, line)) {
        // Carriage returns inside values are written escaped, so a raw one here belongs to the
        // line end.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        // The first "=" divides the line, so "a=b=c" gives "a" the value "b=c". Lines without a
        // name are skipped.
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            continue;
        }
        const std::string name = line.substr(0, equals);
        s.values[group.empty() ? name : group + "/" + name] = PrefWin32Unescape(line.substr(equals + 1));
    }
}

bool PrefWin32WriteFile() {
    const PrefWin32State& s = PrefWin32();
    // Gathers the keys by section, so each heading is written once; "a/b/c" goes in as "c" under
    // "a/b". The empty group sorts first, which puts its lines ahead of any heading, where the
    // reader gives them no group.
    std::map<std::string, std::map<std::string, std::string>> groups;
    for (const auto& [key, value] : s.values) {
        const size_t slash = key.find_last_of('/');
        groups[slash == std::string::npos ? "" : key.substr(0, slash)]
              [slash == std::string::npos ? key : key.substr(slash + 1)] = value;
    }
    std::ofstream out(std::filesystem::path(s.file), std::ios::binary | std::ios::trunc);
    for (const auto& [group, names] : groups) {
        if (!group.empty()) {
            out << '[' << group << "]\n";
        }
        for (const auto& [name, value] : names) {
            out << name << '=' << PrefWin32Escape(value) << '\n';
        }
    }
    // Buffered text may fail only when it reaches the file, so it is flushed before the stream's
    // state is taken as the result.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

std::string PrefGet(const std::string& key, const std::string& fallback) {
    PrefWin32State& s = PrefWin32();
    if (!s.file.empty()) {
        const auto it = s.values.find(key);
        return it != s.values.end() ? it->second : fallback;
    }
    std::wstring subkey;
    std::wstring name;
    PrefWin32Split(key, subkey, name);
    DWORD size = 0;
    // This call only asks for the size in bytes. A value that is missing or not a string gives the
    // fallback.
    if (RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        return fallback;
    }
    // The size counts the terminating zero: "abc" reports 8 bytes, which makes room for 5
    // characters, and the resize below cuts the result back to 3.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                     &size) != ERROR_SUCCESS) {
        return fallback;
    }
    value.resize(wcslen(value.c_str()));
    return UiWin32Utf8(value);
}

void PrefSet(const std::string& key, const std::string& value) {
    PrefWin32State& s = PrefWin32();
    if (!s.file.empty()) {
        // With a file, the change stays in memory until PrefSync writes it out.
        s.values[key] = value;
        return;
    }
    std::wstring subkey;
    std::wstring name;
    PrefWin32Split(key, subkey, name);
    HKEY opened = nullptr;
    // Opens the subkey, creating it first if it does not exist yet.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS) {
        s.failed = true;
        return;
    }
    const std::wstring wide = UiWin32Wide(value);
    // The registry wants the length in bytes with the terminating zero, so "abc" is 8.
    const auto bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()), bytes) !=
        ERROR_SUCCESS) {
        s.failed = true;
    }
    RegCloseKey(opened);
}

bool PrefSync() {
    PrefWin32State& s = PrefWin32();
    if (!s.file.empty()) {
        return PrefWin32WriteFile();
    }
    const bool written = !s.failed;
    // A failure is reported by one sync only; the next starts afresh.
    s.failed = false;
    return written;
}

// Switches the store and drops the values held in memory, including those not yet synced. An empty
// path returns to the registry.
void PrefUseFile(const std::string& path) {
    PrefWin32State& s = PrefWin32();
    s.file = UiWin32Wide(path);
    s.values.clear();
    s.failed = false;
    if (!s.file.empty()) {
        PrefWin32ReadFile();
    }
}
