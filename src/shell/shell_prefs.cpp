#include "shell/shell_prefs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/int_number.h"
#include "platform/prefs.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "records/rec_path.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"

namespace {

constexpr const char* PREF_RING = "connection/ring";
constexpr const char* PREF_NODE = "connection/node";
constexpr const char* PREF_GATEWAY = "connection/gateway";
constexpr const char* PREF_FOLDER = "files/folder";
constexpr const char* PREF_GEOMETRY = "window/geometry";
constexpr int SHELL_IP_FIELDS[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};

bool shellPrefsOn = false;
bool shellPrefsWarned = false;  // an unwritable store is reported once

bool ShellIsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(RecPath(path), error);
}

std::string ShellRecentKey(int index) {
    return "files/recent" + std::to_string(index + 1);
}

// Whole non-negative numbers separated by one character each; false when the text is not so.
bool ShellReadNumbers(const std::string& text, int* numbers, int count) {
    int read = 0;
    int value = -1;
    for (const char c : text + ",") {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 100000) {
                return false;
            }
        } else {
            if (value < 0 || read == count) {
                return false;
            }
            numbers[read++] = value;
            value = -1;
        }
    }
    return read == count;
}

void ShellRestoreRing() {
    int ring = -1;
    if (!ShellReadNumbers(PrefGet(PREF_RING), &ring, 1)) {
        return;
    }
    const bool port = ring >= 1 && ring <= SER_PORT_COUNT && !SerGetPortDevice(ring).empty();
    if (port || ring == RING_CONNECT_UDP) {
        UiSetCtrlInt(panelMain, RING_CONNECT, ring);
    }
}

void ShellRestoreNode() {
    int node = -1;
    if (ShellReadNumbers(PrefGet(PREF_NODE), &node, 1) && node <= 255) {
        UiSetCtrlString(panelMain, STR_NODE_NO, std::to_string(node));
    }
}

void ShellRestoreGateway() {
    int ip[4] = {};
    if (!ShellReadNumbers(PrefGet(PREF_GATEWAY), ip, 4)) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (ip[i] > 255) {
            return;
        }
    }
    for (int i = 0; i < 4; ++i) {
        UiSetCtrlInt(panelMain, SHELL_IP_FIELDS[i], ip[i]);
    }
}

void ShellRestoreGeometry() {
    UiRect g;
    if (std::sscanf(PrefGet(PREF_GEOMETRY).c_str(), "%d,%d,%d,%d", &g.x, &g.y, &g.width, &g.height) == 4) {
        UiSetPanelGeometry(panelMain, g);
    }
}

void ShellShowRecentFiles() {
    std::vector<UiRingItem> items = {{SHELL_RECENT_PROMPT, 0}};
    const std::vector<std::string> recent = ShellPrefsRecentFiles();
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const std::string::size_type cut = recent[i].find_last_of('/');
        items.push_back(
            {cut == std::string::npos ? recent[i] : recent[i].substr(cut + 1), static_cast<int>(i + 1)});
    }
    UiSetRingItems(panelMain, RING_RECENT, items);
}

}  // namespace

void ShellPrefsRestore() {
    ShellRestoreRing();
    ShellRestoreNode();
    ShellRestoreGateway();
    ShellRestoreGeometry();
    shellPrefsOn = true;
    ShellShowRecentFiles();
}

void ShellPrefsOff() {
    shellPrefsOn = false;
}

bool ShellPrefsSave() {
    if (!shellPrefsOn) {
        return true;
    }
    PrefSet(PREF_RING, std::to_string(UiGetCtrlInt(panelMain, RING_CONNECT)));
    PrefSet(PREF_NODE, std::to_string(IntToNumber(UiGetCtrlString(panelMain, STR_NODE_NO).c_str()) & 0xFFU));
    std::string gateway;
    for (int i = 0; i < 4; ++i) {
        gateway += std::to_string(UiGetCtrlInt(panelMain, SHELL_IP_FIELDS[i])) + (i < 3 ? "." : "");
    }
    PrefSet(PREF_GATEWAY, gateway);
    const UiRect g = UiGetPanelGeometry(panelMain);
    if (g.width > 0 && g.height > 0) {
        PrefSet(PREF_GEOMETRY, std::to_string(g.x) + "," + std::to_string(g.y) + "," +
                                   std::to_string(g.width) + "," + std::to_string(g.height));
    }
    const bool written = PrefSync();
    if (!written && !shellPrefsWarned) {
        shellPrefsWarned = true;
        std::fprintf(stderr, "tessaron: the settings store cannot be written; choices are not remembered\n");
    }
    return written;
}

void ShellPrefsNoteFile(const std::string& path) {
    if (!shellPrefsOn) {
        return;
    }
    const std::string::size_type cut = path.find_last_of('/');
    if (cut != std::string::npos) {
        PrefSet(PREF_FOLDER, cut == 0 ? "/" : path.substr(0, cut));
    }
    std::vector<std::string> recent = ShellPrefsRecentFiles();
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    recent.resize(std::min<std::size_t>(recent.size(), SHELL_RECENT_FILES));
    for (int i = 0; i < SHELL_RECENT_FILES; ++i) {
        PrefSet(ShellRecentKey(i), i < static_cast<int>(recent.size()) ? recent[i] : std::string());
    }
    ShellShowRecentFiles();
    ShellPrefsSave();
}

std::string ShellPrefsFolder() {
    if (!shellPrefsOn) {
        return {};
    }
    const std::string folder = PrefGet(PREF_FOLDER);
    return ShellIsFolder(folder) ? folder : std::string();
}

std::vector<std::string> ShellPrefsRecentFiles() {
    std::vector<std::string> recent;
    if (!shellPrefsOn) {
        return recent;
    }
    for (int i = 0; i < SHELL_RECENT_FILES; ++i) {
        const std::string path = PrefGet(ShellRecentKey(i));
        if (!path.empty()) {
            recent.push_back(path);
        }
    }
    return recent;
}
