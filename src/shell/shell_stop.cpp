#include "shell/shell_stop.h"

#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_line_watch.h"
#include "hmi/hmi_progress.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_internal.h"
#include "shell/shell_panel_help.h"
#include "shell/shell_panels.h"
#include "shell/shell_status.h"
#include "ui/ui.h"

namespace {

const char* shellStopAsked = nullptr;  // the log prefix of the activity asked to stop, until it ends
std::string shellWaitNotice;           // the notice this file put on the status line

bool ShellStopRunning() {
    return McycleMachineActive(MC_MACHINE_CONNECT_CONTROL) || McycleMachineActive(MC_MACHINE_FLASH_CONTROL);
}

// The replace phase of a bootloader update must run to its end: a CPU without a bootloader
// cannot be reached again.
bool ShellStopForbidden() {
    return McycleMachineActive(MC_MACHINE_BOOT_UPDATE);
}

void ShellStopShowButton() {
    const bool running = UiGetWaitCursor() && ShellStopRunning();
    const char* label = SHELL_STOP_LABEL;
    if (running && ShellStopForbidden()) {
        label = SHELL_NO_STOP_LABEL;
    } else if (running && shellStopAsked != nullptr) {
        label = SHELL_STOPPING_LABEL;
    }
    const bool dimmed = !running || label != SHELL_STOP_LABEL;
    if (UiIsCtrlDimmed(panelMain, CMD_STOP) != dimmed) {
        UiSetCtrlDimmed(panelMain, CMD_STOP, dimmed);
    }
    if (UiGetCtrlString(panelMain, CMD_STOP) != label) {
        UiSetCtrlString(panelMain, CMD_STOP, label);
    }
    ShellSetTooltip(CMD_STOP, label == SHELL_NO_STOP_LABEL
                                  ? "Can't stop now: a bootloader is being replaced, and a CPU without a "
                                    "bootloader could not be reached again."
                                  : ShellHelpText(CMD_STOP));
}

// The cycle's one notion of a silent line, on the bar and the status line while a run waits.
void ShellStopShowWait() {
    const std::string notice = UiGetWaitCursor() ? McycleLineNotice() : std::string();
    if (notice == shellWaitNotice) {
        return;
    }
    HmiSetProgressNotice(notice);
    ShellStatusSetNotice(notice);
    shellWaitNotice = notice;
}

}  // namespace

void ShellStopRequest() {
    if (!UiGetWaitCursor() || !ShellStopRunning() || ShellStopForbidden() || shellStopAsked != nullptr) {
        return;
    }
    shellStopAsked = McycleMachineActive(MC_MACHINE_FLASH_CONTROL) ? "FW FLASH: " : "CONNECT: ";
    McycleRequestStop();
    ShellStopShowButton();
}

void ShellStopRefresh() {
    if (shellStopAsked != nullptr && !UiGetWaitCursor() && McycleIsIdle()) {
        UiTextBoxAppend(panelMain, TXT_LOG, std::string(shellStopAsked) + "stopped by the operator\n");
        shellStopAsked = nullptr;
        // The next step, not the button below the dimmed STOP (Exit): flash again, or first
        // connect again where the stop closed the connection.
        ShellCommandsRefresh();
        UiSetActiveCtrl(panelMain, UiIsCtrlDimmed(panelMain, CMD_FLASH_ALL) ? CMD_CONNECT : CMD_FLASH_ALL);
    }
    ShellStopShowButton();
    ShellStopShowWait();
}

int CMD_STOP_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ShellStopRequest();
    }
    return 0;
}
