// The main panel's target and log buttons. The target buttons give the commands of
// shell_command_layer.h; the log buttons and the exit are the GUI's own.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_controls.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "records/rec_path.h"
#include "records/rec_user_data.h"
#include "shell/shell_busy.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_internal.h"
#include "shell/shell_log_name.h"
#include "shell/shell_panels.h"
#include "shell/shell_prefs.h"
#include "shell/shell_status.h"

namespace {

int shellTestRow = 1;

void ShellLog(const char* text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

void ShellResetAndQuit() {
    McycleReset();
    UiQuitUserInterface();
}

// Writes every line of the log window to the file; false when the file could not be written.
bool ShellWriteLog(const std::string& path) {
    std::FILE* file = PlatformOpenFile(RecPath(path), "w");
    if (file == nullptr) {
        return false;
    }
    const int lines = UiTextBoxLineCount(panelMain, TXT_LOG);
    bool written = true;
    for (int i = 0; i < lines && written; ++i) {
        const std::string line = UiTextBoxLine(panelMain, TXT_LOG, i);
        written =
            std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fputc('\n', file) != EOF;
    }
    return std::fclose(file) == 0 && written;
}

}  // namespace

int CMD_TARGET_RESET_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ShellCmdReset();
    }
    return 0;
}

int CMD_EXIT_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    if (UiGetWaitCursor() || McycleAccessLevel() == 9 || McycleTargetWasReset() || !McycleIsConnected()) {
        ShellResetAndQuit();
        return 0;
    }
    if (HmiYesNoMessageBox("Reset", "Reset before Quit?")) {
        HmiClrControlTable(McycleCpuRows());
        ShellPostReset(true);
    } else {
        ShellResetAndQuit();
    }
    return 0;
}

int CMD_FLASH_ALL_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ShellCmdFlashAll();
    }
    return 0;
}

// The button asks first (No is the default); the command layer itself never asks, so the
// command-line front end erases at once.
int CMD_ERASE_ALL_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // Busy or not connected, the command layer refuses (and logs) without a question.
    if (!UiGetWaitCursor() && McycleIsConnected()) {
        const unsigned cpus = McycleConnectedCpuCount();
        const std::string question =
            (cpus == 1 ? std::string("Erase the CPU") : "Erase all " + std::to_string(cpus) + " CPUs") +
            " of node " + std::to_string(RecSettings().ubNodeNo) + "? " +
            (cpus == 1 ? "Its application will be gone." : "Their applications will be gone.");
        if (HmiYesNoMessageBox("Erase", question.c_str()) != 1) {
            return 0;
        }
    }
    ShellCmdEraseAll();
    return 0;
}

int CMD_LOG_CLR_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT && !ShellBusy()) {
        UiTextBoxClear(panelMain, TXT_LOG);
    }
    return 0;
}

int CMD_LOG_SAVE_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || ShellBusy()) {
        return 0;
    }
    UiFileSelect request;
    request.defaultDirectory = ShellPrefsFolder();
    request.defaultName = ShellLogFileName(ShellNodeNumber(), ShellLogNow());
    request.defaultSpec = "*.log";
    request.save = true;
    request.restrictExtension = true;
    std::string path;
    if (UiFileSelectPopup(request, path) <= 0) {
        return 0;
    }
    if (!ShellWriteLog(path)) {
        const std::string reason = std::strerror(errno);
        ShellLog(("LOG: can't write file " + path + ": " + reason + "\n").c_str());
    } else {
        ShellLog(("LOG: saved to " + path + "\n").c_str());
    }
    return 0;
}

int CMD_TEST_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    HmiInsertTableCell(panelMain);
    HmiSetTableCellLabel(panelMain, shellTestRow, "PWM4");
    ++shellTestRow;
    return 0;
}
