// The main panel's target and log buttons. The target buttons give the commands of
// shell_command_layer.h; the log buttons and the exit are the GUI's own.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_file_fit.h"
#include "cycle/mcycle_records.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"
#include "hmi/hmi_controls.h"
#include "platform/files.h"
#include "records/rec_path.h"
#include "records/rec_user_data.h"
#include "shell/shell_busy.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_connect.h"
#include "shell/shell_internal.h"
#include "shell/shell_log_name.h"
#include "shell/shell_panel_help.h"
#include "shell/shell_panels.h"
#include "shell/shell_prefs.h"
#include "shell/shell_status.h"
#include "ui/ui.h"

namespace {

void ShellLog(const char* text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

// "Node 17 is blank: its variant can't be checked.\nFlash P0282 (KVU7-N-OPAL-XS)?" when no CPU of
// the node holds an application, else "".
std::string ShellBlankNodeQuestion() {
    const unsigned cpus = McycleConnectedCpuCount();
    for (unsigned i = 0; i < cpus; ++i) {
        if (!(McycleCpu(static_cast<int>(i)).udCpuFlags & CPU_APP_INVALID)) {
            return std::string();
        }
    }
    if (cpus == 0) {
        return std::string();
    }
    const int image = McycleFileFit().firstCpuImage;
    if (image < 0) {
        return std::string();
    }
    const uint16_t firmware = FwContData().ptrImage[static_cast<size_t>(image)].uwFirmwareMajor;
    char number[8];
    std::snprintf(number, sizeof number, "P%04u", static_cast<unsigned>(firmware));
    char device[21] = {};
    std::string what = number;
    const char* names[3] = {nullptr, nullptr, nullptr};
    for (unsigned i = 0; i < cpus && i < 3; ++i) {
        names[i] = McycleCpu(static_cast<int>(i)).chCpuName;
    }
    if (PBC_GetDeviceNameOf(firmware, names, device) == 1) {
        what += " (" + std::string(device) + ")";
    }
    // Two lines: a pop-up that wraps would break the device name at one of its hyphens.
    return "Node " + std::to_string(RecSettings().ubNodeNo) +
           " is blank: its variant can't be checked.\nFlash " + what + "?";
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
    switch (UiYesNoCancelPopup("Reset", "Reset before Quit?")) {
        case UI_ANSWER_YES:
            HmiClrControlTable(McycleCpuRows());
            ShellPostReset(true);
            break;
        case UI_ANSWER_NO:
            ShellResetAndQuit();
            break;
        default:
            break;  // the operator stays
    }
    return 0;
}

// Each target command is dimmed exactly while it could not work, and its tooltip says why.
void ShellCommandsRefresh() {
    const bool busy = UiGetWaitCursor() || !McycleIsIdle();
    for (int control : {CMD_FLASH_ALL, CMD_ERASE_ALL, CMD_TARGET_RESET}) {
        const char* why = nullptr;
        if (busy) {
            why = " Dimmed while the tool works with the target.";
        } else if (!McycleIsConnected()) {
            why = McycleTargetWasReset() ? " Dimmed: the node was reset; connect again first."
                                         : " Dimmed: no target connected; connect first.";
        } else if (control == CMD_FLASH_ALL && !McycleFirmwareReady()) {
            why = " Dimmed: no firmware file open; open one first.";
        }
        const bool dimmed = why != nullptr;
        if (UiIsCtrlDimmed(panelMain, control) != dimmed) {
            UiSetCtrlDimmed(panelMain, control, dimmed);
        }
        ShellSetTooltip(control, ShellHelpText(control) + (dimmed ? why : ""));
    }
    ShellConnectRefresh();
}

// The button refuses a file made for another device before anything is sent, and asks before
// flashing a blank node, whose variant no check can tell (No is the default). The command layer
// itself does neither: tessaron-cli has the run's own device check and --expect-device.
int CMD_FLASH_ALL_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    if (!UiGetWaitCursor() && McycleIsConnected() && McycleFirmwareReady()) {
        const McFileFitRecord fit = McycleFileFit();
        if (fit.bOtherDevice) {
            ShellLog(("FW FLASH: refused, file does not fit node " + std::to_string(RecSettings().ubNodeNo) +
                      ": " + fit.why + "\n")
                         .c_str());
            return 0;
        }
        // A file that does not fit is refused by the run before anything is sent: no question.
        const std::string question = fit.why.empty() ? ShellBlankNodeQuestion() : std::string();
        if (!question.empty() && HmiYesNoMessageBox("Blank node", question.c_str()) != 1) {
            ShellLog("FW FLASH: not started, the blank node's variant was not confirmed\n");
            return 0;
        }
    }
    ShellCmdFlashAll();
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

// A log longer than the window shows is asked about first: Ctrl+L is quickly pressed.
int CMD_LOG_CLR_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || ShellBusy()) {
        return 0;
    }
    const int lines = UiTextBoxLineCount(panelMain, TXT_LOG);
    if (lines > UiTextBoxVisibleLineCount(panelMain, TXT_LOG) &&
        HmiYesNoMessageBox("Clear log",
                           ("Clear all " + std::to_string(lines) + " lines of the log?").c_str()) != 1) {
        return 0;
    }
    UiTextBoxClear(panelMain, TXT_LOG);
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
