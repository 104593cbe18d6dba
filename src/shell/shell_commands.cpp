// The main panel's target and log commands. They check that the program is ready, report a
// refusal in the log, and otherwise post a signal to the cycle; no target work is done here.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cycle/mcycle.h"
#include "devices/pbc_devices.h"
#include "hmi/hmi_controls.h"
#include "platform/ui.h"
#include "records/rec_user_data.h"
#include "shell/shell_busy.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_panels.h"
#include "shell/shell_state.h"

namespace {

int shellTestRow = 1;

void ShellLog(const char* text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

bool ShellConnected() {
    return (ubMcFlag[1] & MCF_CONNECTED) != 0;
}

// Busy from the moment the reset is asked for: a command given before the next tick starts
// reset control must be refused as well, not swallowed by the run.
void ShellPostReset() {
    McycleSignalQueuePut(MC_SIGNAL_RESET);
    UiSetWaitCursor(true);
}

void ShellResetAndQuit() {
    McycleReset();
    UiQuitUserInterface();
}

// Writes every line of the log window to the file; false when the file could not be written.
bool ShellWriteLog(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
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
    if (event != EVENT_COMMIT || ShellBusy()) {
        return 0;
    }
    ubMcCpuNumber = 0;
    HmiClrControlTable(ubMcCpuCounter);
    if (!ShellConnected()) {
        ShellLog("FW FLASH: ERROR, no target connected\n");
    } else {
        ShellPostReset();
    }
    return 0;
}

int CMD_EXIT_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    if (UiGetWaitCursor() || ubMcAccessLevel == 9 || (ubMcFlag[0] & MCF_TARGET_RESET) || !ShellConnected()) {
        ShellResetAndQuit();
        return 0;
    }
    if (HmiYesNoMessageBox("Reset", "Reset before Quit?")) {
        ubMcCpuNumber = 0;
        ubMcFlag[1] |= MCF_QUIT_AFTER_RESET;
        HmiClrControlTable(ubMcCpuCounter);
        ShellPostReset();
    } else {
        ShellResetAndQuit();
    }
    return 0;
}

int CMD_FLASH_ALL_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || ShellBusy()) {
        return 0;
    }
    if (!(ubMcFlag1 & MCF_FW_READY)) {
        ShellLog("FW FLASH: ERROR, no firmware opened\n");
    } else if (!ShellConnected()) {
        ShellLog("FW FLASH: ERROR, no target connected\n");
    } else {
        ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ERASE_ONLY);
        McycleSignalQueuePut(MC_SIGNAL_FLASH);
    }
    return 0;
}

int CMD_ERASE_ALL_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || ShellBusy()) {
        return 0;
    }
    if (!ShellConnected()) {
        ShellLog("FW FLASH: ERROR, no target connected\n");
        return 0;
    }
    if (PBC_CheckOn()) {
        PBC_Reset(static_cast<uint8_t>(UserData.udDeviceCheck));
    }
    ubMcFlag[1] |= MCF_ERASE_ONLY;
    McycleSignalQueuePut(MC_SIGNAL_FLASH);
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
