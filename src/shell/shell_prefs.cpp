/*
 * Carries the operator's choices between the preference store and the main panel as plain text
 * values. Restoring parses and range-checks the stored numbers and skips a value that fails, so
 * the panel keeps what it had. It then sets one flag; while that flag is off, saving, noting a
 * file and reading back the folder or recent list do nothing. Noting an opened file rewrites the
 * recent list, refreshes its ring and saves the other choices in the same pass.
 */
#include "shell/shell_prefs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "records/rec_node_no.h"
#include "records/rec_path.h"
#include "records/rec_user_data.h"
#include "shell/shell_fields.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "ui/prefs.h"
#include "ui/ui.h"

namespace {

constexpr const char* PREF_RING = "connection/ring";
constexpr const char* PREF_NODE = "connection/node";
constexpr const char* PREF_GATEWAY = "connection/gateway";
constexpr const char* PREF_FOLDER = "files/folder";
constexpr const char* PREF_GEOMETRY = "window/geometry";  // read only: what older versions wrote
constexpr const char* PREF_PLACE = "window/place";

bool shellPrefsOn = false;
bool shellPrefsWarned = false;  // an unwritable store is reported once
// The ring entry chosen last (0: none), also while nothing is connected; kept across a reset and
// a dropped connection, and saved for the next start.
int shellPrefsRing = 0;

// The error_code overload makes a missing or unreadable folder answer false instead of throwing.
bool ShellIsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(RecPath(path), error);
}

// Keys count from 1: index 0 gives "files/recent1".
std::string ShellRecentKey(int index) {
    return "files/recent" + std::to_string(index + 1);
}

// Whole non-negative numbers separated by one character each; false when the text is not so.
bool ShellReadNumbers(const std::string& text, int* numbers, int count) {
    int read = 0;
    // -1 means no digit has been seen since the last separator, which tells an empty field from a
    // real 0.
    int value = -1;
    // The added comma closes the last number through the same branch as the others. An empty text
    // meets it with value still -1 and is refused.
    for (const char c : text + ",") {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            // Tested after each digit, so value is at most 100000 before the next multiplication
            // and the int can't overflow.
            if (value > 100000) {
                return false;
            }
        } else {
            // Catches two separators in a row, a leading sign, and one number too many before it
            // would be written past the array. Numbers already stored stay there, so callers use
            // the array only after true.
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
    // A serial entry's ring value is its COM number. A stored 0, nothing chosen, fails this test
    // and the gateway test, so nothing is restored.
    const bool serial = ring >= 1 && ring <= SER_PORT_COUNT;
    if (!serial && ring != RING_CONNECT_UDP) {
        return;
    }
    shellPrefsRing = ring;
    if (serial && SerGetPortDevice(ring).empty()) {
        UiTextBoxAppend(panelMain, TXT_LOG,
                        "CONNECT: COM" + std::to_string(ring) +
                            ", used last time, has no device now: plug the adapter in or choose a port\n");
    }
}

void ShellRestoreNode() {
    int node = -1;
    // The range is tested on the int, before the cast to 8 bits would turn 273 into 17.
    if (ShellReadNumbers(PrefGet(PREF_NODE), &node, 1) && node >= REC_NODE_MIN && node <= REC_NODE_MAX) {
        ShellFieldsSetNodeNo(static_cast<uint8_t>(node));
    }
}

void ShellRestoreGateway() {
    int ip[4] = {};
    if (!ShellReadNumbers(PrefGet(PREF_GATEWAY), ip, 4)) {
        return;
    }
    // Collected in full before the panel is touched: "192,168,300,1" parses, fails at 300 and
    // changes nothing.
    uint8_t octets[4];
    for (int i = 0; i < 4; ++i) {
        if (ip[i] > 255) {
            return;
        }
        octets[i] = static_cast<uint8_t>(ip[i]);
    }
    ShellFieldsSetGateway(octets);
}

void ShellRestoreGeometry() {
    // The newer place value has priority; the older geometry is tried when it is not accepted, and
    // then needs all four numbers.
    if (UiSetPanelPlace(panelMain, PrefGet(PREF_PLACE))) {
        return;
    }
    UiRect g;
    if (std::sscanf(PrefGet(PREF_GEOMETRY).c_str(), "%d,%d,%d,%d", &g.x, &g.y, &g.width, &g.height) == 4) {
        UiSetPanelGeometry(panelMain, g);
    }
}

// A file by its name; where two names are alike, with its folder: "demo.fct (customer-a)", or
// the whole folder where the folders' names are alike too.
void ShellShowRecentFiles() {
    std::vector<UiRingItem> items = {{SHELL_RECENT_PROMPT, 0}};
    const std::vector<std::string> recent = ShellPrefsRecentFiles();
    // Counts the recent files whose given part equals that of one path. The path itself is in the
    // list, so a result above 1 means another file shares it.
    const auto count = [&recent](auto part, const std::filesystem::path& of) {
        return std::count_if(recent.begin(), recent.end(),
                             [&](const std::string& other) { return part(RecPath(other)) == part(of); });
    };
    const auto name = [](const std::filesystem::path& p) { return p.filename(); };
    const auto folderName = [](const std::filesystem::path& p) { return p.parent_path().filename(); };
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const std::filesystem::path path = RecPath(recent[i]);
        std::string label = RecPathText(path.filename());
        if (count(name, path) > 1) {
            // Name and folder name must match in the same other entry. /a/x/demo.fct and
            // /b/x/demo.fct both need the whole folder; /a/x/demo.fct and /b/y/demo.fct are told
            // apart by "(x)" and "(y)".
            const bool foldersAlike =
                std::count_if(recent.begin(), recent.end(), [&](const std::string& other) {
                    return name(RecPath(other)) == name(path) &&
                           folderName(RecPath(other)) == folderName(path);
                }) > 1;
            label += " (" + RecPathText(foldersAlike ? path.parent_path() : folderName(path)) + ")";
        }
        // Position plus one, because 0 belongs to the prompt: the newest file has ring value 1.
        items.push_back({label, static_cast<int>(i + 1)});
    }
    UiSetRingItems(panelMain, RING_RECENT, items);
}

}  // namespace

void ShellPrefsRestore() {
    ShellRestoreRing();
    ShellRestoreNode();
    ShellRestoreGateway();
    ShellRestoreGeometry();
    // Must come before the ring is filled, since the recent list reads as empty while remembering
    // is off.
    shellPrefsOn = true;
    ShellShowRecentFiles();
}

void ShellPrefsRingChosen(int ring) {
    if (ring != 0) {
        shellPrefsRing = ring;
    }
}

int ShellPrefsRememberedRing() {
    return shellPrefsRing;
}

// Writes nothing, so the stored choices survive for a later restore.
void ShellPrefsOff() {
    shellPrefsOn = false;
    shellPrefsRing = 0;
}

bool ShellPrefsSave() {
    if (!shellPrefsOn) {
        // Having nothing to save counts as success, so a caller doesn't take it for a store that
        // can't be written.
        return true;
    }
    PrefSet(PREF_RING, std::to_string(shellPrefsRing));
    // A node refused or never given leaves the remembered one.
    const uint8_t node = RecSettings().ubNodeNo;
    if (node >= REC_NODE_MIN && node <= REC_NODE_MAX) {
        PrefSet(PREF_NODE, std::to_string(node));
    }
    PrefSet(PREF_GATEWAY, ShellFieldsGatewayText());
    const std::string place = UiGetPanelPlace(panelMain);
    // An empty place leaves the stored one as it was.
    if (!place.empty()) {
        PrefSet(PREF_PLACE, place);
    }
    const bool written = PrefSync();
    // Only the message is limited to once; the result still reports each failed write.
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
    const std::filesystem::path folder = RecPath(path).parent_path();
    // A bare file name has no parent folder and keeps the folder remembered before.
    if (!folder.empty()) {
        PrefSet(PREF_FOLDER, RecPathText(folder));
    }
    std::vector<std::string> recent = ShellPrefsRecentFiles();
    // Removed before it goes to the front, so reopening C in A, B, C gives C, A, B and no
    // duplicate. The comparison is by exact text: two spellings of one path are two entries.
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    recent.resize(std::min<std::size_t>(recent.size(), SHELL_RECENT_FILES));
    // Writes all the slots, the unused ones as empty strings, so no older entry stays behind a
    // shorter list.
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
    // A folder that is gone is hidden but not erased from the store, so it is offered again once
    // it exists.
    return ShellIsFolder(folder) ? folder : std::string();
}

std::vector<std::string> ShellPrefsRecentFiles() {
    std::vector<std::string> recent;
    if (!shellPrefsOn) {
        return recent;
    }
    for (int i = 0; i < SHELL_RECENT_FILES; ++i) {
        const std::string path = PrefGet(ShellRecentKey(i));
        // Empty slots are skipped, so the result has no gaps and its positions need not match the
        // key numbers.
        if (!path.empty()) {
            recent.push_back(path);
        }
    }
    return recent;
}
