// The open-firmware command of the main panel: chooses a file, lets the firmware module read
// and check it, shows what it reports in the log window and the file table, and marks it
// ready to flash. The button asks the file pop-up; the command itself takes a path, for the
// command-line front end as well.

#include <string>
#include <vector>

#include "cycle/mcycle.h"
#include "cycle/mcycle_bar_text.h"
#include "cycle/mcycle_file_fit.h"
#include "firmware/fw_open.h"
#include "firmware/fw_reader.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "records/rec_user_data.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "shell/shell_prefs.h"
#include "shell/shell_status.h"
#include "ui/ui.h"

namespace {

constexpr uint8_t SHELL_ACCESS_SERVICE = 9;
constexpr const char* SHELL_OPEN_READY_LINE = "FW OPEN: ready to flash !\n";

UiFileSelect ShellOpenFwRequest(uint8_t accessLevel) {
    UiFileSelect request;
    request.defaultDirectory = ShellPrefsFolder();
    if (request.defaultDirectory.empty()) {
        request.defaultDirectory = "C";
    }
    request.title = "Select File";
    request.save = false;
    if (accessLevel == SHELL_ACCESS_SERVICE) {
        request.defaultSpec = "*.fct;*.FCT";
        request.typeList = "*.BIN;*.bin";
        request.restrictExtension = false;
    } else {
        request.defaultSpec = "*.FCT";
        request.typeList = "";
        request.restrictExtension = true;
    }
    return request;
}

// The open command's lines go straight into the log box, ahead of queued lines; the file
// table's texts go through the line queue.
void ShellOpenFwShow(const std::vector<FwOpenShown>& shown) {
    for (const FwOpenShown& item : shown) {
        if (item.ubKind == FW_SHOWN_LOG_LINE) {
            UiTextBoxAppend(panelMain, TXT_LOG, item.text.c_str());
            continue;
        }
        if (item.ubRow > UiTableRowCount(panelMain, TABLE_FILE)) {
            continue;
        }
        if (item.bLabel) {
            UiTableSetRowLabel(panelMain, TABLE_FILE, item.ubRow, item.label.c_str());
        }
        HmiTableOut(item.text.c_str(), static_cast<uint16_t>(panelMain), TABLE_FILE, 1, item.ubRow);
    }
}

}  // namespace

void ShellCmdOpenFirmware(const std::string& path) {
    if (UiGetWaitCursor()) {
        return;
    }
    McycleSetFirmwareReady(false, false);
    HmiClrFileTable(McycleCpuRows());
    // The CPU rows' green or red told of the file before: with another one they tell nothing.
    for (uint8_t row = 1; row <= McycleCpuRows() && row != 0; ++row) {
        HmiSetTableColFwCell(panelMain, row, HMI_COLOR_WHITE);
    }
    if (path.empty()) {
        UiTextBoxAppend(panelMain, TXT_LOG, "FW OPEN: aborted !\n");
        return;
    }
    std::vector<FwOpenShown> shown;
    // A path that is no file is named as such at any level.
    if (!FwOpenCheckPath(path, shown)) {
        ShellOpenFwShow(shown);
        return;
    }
    // Image files are for the service level only; the pop-up restricts the choice, and a
    // choice that slipped past it is treated as none.
    if (McycleAccessLevel() != SHELL_ACCESS_SERVICE && FwOpenExtension(path) != "fct") {
        UiTextBoxAppend(panelMain, TXT_LOG, "FW OPEN: aborted !\n");
        return;
    }
    const int result = FwOpenRead(path, shown);
    const bool ready =
        result == FW_READ_APPLICATION || result == FW_READ_BOOT_UPDATE || result == FW_READ_USER_DATA;
    McycleSetFirmwareReady(ready, result == FW_READ_BOOT_UPDATE);
    ShellCommandsRefresh();  // at once: F5 right after opening must not find it dimmed
    const McFileFitRecord fit = McycleFileFit();
    if (fit.bChecked && !fit.why.empty()) {
        // Ready it is (the tables mark what does not fit), but not ready to flash this node.
        const std::string why =
            "file does not fit node " + std::to_string(RecSettings().ubNodeNo) + ": " + fit.why;
        for (FwOpenShown& item : shown) {
            if (item.ubKind == FW_SHOWN_LOG_LINE && item.text == SHELL_OPEN_READY_LINE) {
                item.text = "FW OPEN: refused for node " + std::to_string(RecSettings().ubNodeNo) + ": " +
                            fit.why + "\n";
            }
        }
        McycleBarFileRefused(why);
    } else if (ready) {
        McycleBarForget();  // an old refusal on the bar is no longer true
    }
    ShellOpenFwShow(shown);
    ShellStatusSetFile(ready ? path : std::string());
    if (ready) {
        ShellPrefsNoteFile(path);
    }
}

int CMD_OPEN_FW_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || UiGetWaitCursor()) {
        return 0;
    }
    std::string path;
    const int chosen = UiFileSelectPopup(ShellOpenFwRequest(McycleAccessLevel()), path);
    ShellCmdOpenFirmware(chosen == 1 ? path : std::string());
    return 0;
}

// A file of the recent list opens as if chosen in the pop-up, with the same checks.
int RING_RECENT_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_MOUSE_WHEEL) {
        return 1;
    }
    if (event != EVENT_COMMIT) {
        return 0;
    }
    const int chosen = UiGetCtrlInt(panelMain, RING_RECENT);
    const std::vector<std::string> recent = ShellPrefsRecentFiles();
    UiSetCtrlInt(panelMain, RING_RECENT, 0);
    if (chosen >= 1 && chosen <= static_cast<int>(recent.size())) {
        ShellCmdOpenFirmware(recent[static_cast<std::size_t>(chosen - 1)]);
    }
    return 0;
}

// One file dropped opens with the open command's checks and lines; a drop of several is refused
// in the same words' style, and a drop while the tool is busy does nothing, as the button.
void SHELL_DROP_Callback(int, const std::vector<std::string>& paths) {
    if (UiGetWaitCursor() || UiIsCtrlDimmed(panelMain, CMD_OPEN_FW)) {
        return;
    }
    if (paths.size() != 1) {
        const std::string line =
            "FW OPEN: " + std::to_string(paths.size()) + " files dropped, drop one file at a time !\n";
        UiTextBoxAppend(panelMain, TXT_LOG, line);
        return;
    }
    ShellCmdOpenFirmware(paths.front());
}
