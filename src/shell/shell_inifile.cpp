#include "shell/shell_inifile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "records/rec_path.h"
#include "shell/shell_cmdline.h"
#include "shell/shell_fields.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"

namespace {

std::vector<std::string> shellIniTail;  // set by tests; empty = ShellIniDefaultTail()

// A line is examined as it streams past, so a file of any size and lines of any length are
// read in constant memory: only the start of the line (for keys and markers) and the first
// characters after its first "=" (the value) are kept.
constexpr std::size_t SHELL_INI_HEAD = 16;
constexpr std::size_t SHELL_INI_VALUE = 15;

struct ShellIniLine {
    std::string head;         // first characters of the line
    std::size_t length = 0;   // full length, without the line end
    bool hasValue = false;    // an "=" was seen
    std::string value;        // characters after the first "="
    bool lastInHead = false;  // where the last character went, to take back a trailing CR
    bool lastInValue = false;
};

bool ShellIniStartsWith(const ShellIniLine& line, const char* key) {
    const std::size_t n = std::strlen(key);
    return line.length >= n && line.head.compare(0, n, key) == 0;
}

bool ShellIniIs(const ShellIniLine& line, const char* marker) {
    return line.length == std::strlen(marker) && line.head == marker;
}

// Four dotted numbers, each read like atoi; a missing number reads as 0.
void ShellIniReadQuad(const std::string& text, int quad[4]) {
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        quad[i] = static_cast<int>(ShellAtoi(p));
        const char* dot = std::strchr(p, '.');
        p = dot != nullptr ? dot + 1 : p + std::strlen(p);
    }
}

void ShellIniLog(const char* text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

// Returns false at the end marker.
bool ShellIniApply(const ShellIniLine& line) {
    if (ShellIniIs(line, "[OptionsEnd]")) {
        return false;
    }
    int quad[4];
    char text[96];
    if (ShellIniStartsWith(line, "ip_addr") && line.hasValue) {
        ShellIniReadQuad(line.value, quad);
        std::snprintf(text, sizeof(text), "IP-Address:  %d.%d.%d.%d\n", quad[0], quad[1], quad[2], quad[3]);
        ShellIniLog(text);
        // Each octet as the field can hold it; the record takes what the fields show.
        uint8_t ip[4];
        for (int i = 0; i < 4; ++i) {
            ip[i] = static_cast<uint8_t>(std::clamp(quad[i], 0, 255));
        }
        ShellFieldsSetGateway(ip);
    } else if (ShellIniStartsWith(line, "sub_net_mask") && line.hasValue) {
        ShellIniReadQuad(line.value, quad);
        std::snprintf(text, sizeof(text), "Subnet mask: %d.%d.%d.%d\n\n", quad[0], quad[1], quad[2], quad[3]);
        ShellIniLog(text);
    }
    return true;
}

void ShellIniAddChar(ShellIniLine& line, char c) {
    line.lastInHead = line.length < SHELL_INI_HEAD;
    if (line.lastInHead) {
        line.head += c;
    }
    ++line.length;
    line.lastInValue = line.hasValue && line.value.size() < SHELL_INI_VALUE;
    if (line.lastInValue) {
        line.value += c;
    } else if (c == '=') {
        line.hasValue = true;
    }
}

// Text mode on the program's home platform turns CR LF into LF; do the same here.
void ShellIniDropCarriageReturn(ShellIniLine& line) {
    if (line.lastInHead) {
        line.head.pop_back();
    }
    if (line.lastInValue) {
        line.value.pop_back();
    }
    --line.length;
}

void ShellIniRead(std::FILE* file) {
    ShellIniLine line;
    bool lastWasCr = false;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            if (lastWasCr) {
                ShellIniDropCarriageReturn(line);
            }
            if (!ShellIniApply(line)) {
                return;
            }
            line = ShellIniLine{};
            lastWasCr = false;
            continue;
        }
        lastWasCr = c == '\r';
        ShellIniAddChar(line, static_cast<char>(c));
    }
    if (line.length > 0) {
        if (lastWasCr) {
            ShellIniDropCarriageReturn(line);
        }
        ShellIniApply(line);
    }
}

}  // namespace

std::vector<std::string> ShellIniDefaultTail() {
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = std::string(home) + "/.config";
    }
    std::vector<std::string> dirs;
    if (!config.empty()) {
        dirs.push_back(config + "/tessaron");
    }
    dirs.emplace_back(SHELL_INI_SYSTEM_DIR);
    return dirs;
}

void ShellIniSetSearchTail(const std::vector<std::string>& dirs) {
    shellIniTail = dirs;
}

std::vector<std::string> ShellIniSearchDirs(const char* projectDir) {
    std::vector<std::string> dirs = {projectDir != nullptr ? projectDir : "."};
    const std::vector<std::string> tail = shellIniTail.empty() ? ShellIniDefaultTail() : shellIniTail;
    dirs.insert(dirs.end(), tail.begin(), tail.end());
    return dirs;
}

std::string ShellIniFind(const std::vector<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + SHELL_INI_NAME;
        std::error_code error;
        if (std::filesystem::is_regular_file(RecPath(path), error)) {
            return path;
        }
    }
    return {};
}

void McycleReadIniFile(const char* projectDir) {
    const std::string path = ShellIniFind(ShellIniSearchDirs(projectDir));
    std::FILE* file = path.empty() ? nullptr : PlatformOpenFile(RecPath(path), "r");
    if (file == nullptr) {
        ShellIniLog("Using default parameters and settings\n\n");
        return;
    }
    ShellIniLog("Tessaron.ini found\n");
    ShellIniLog("Using parameters and settings from file\n\n");
    ShellIniLog("Init file: Tessaron.ini\n");
    ShellIniRead(file);
    std::fclose(file);
}
