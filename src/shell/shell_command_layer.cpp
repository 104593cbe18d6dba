#include "shell/shell_command_layer.h"

#include "cycle/mcycle.h"
#include "devices/pbc_devices.h"
#include "hmi/hmi_controls.h"
#include "shell/shell_busy.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"

namespace {

void ShellCmdLog(const char* text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

}  // namespace

void ShellCmdFlashAll() {
    if (ShellBusy()) {
        return;
    }
    if (!McycleFirmwareReady()) {
        ShellCmdLog("FW FLASH: ERROR, no firmware opened\n");
    } else if (!McycleIsConnected()) {
        ShellCmdLog("FW FLASH: ERROR, no target connected\n");
    } else {
        McycleStartFlash(false);
    }
}

bool ShellCmdPlan(McPlanRecord& plan) {
    if (ShellBusy()) {
        return false;
    }
    if (!McycleFirmwareReady()) {
        ShellCmdLog("FW FLASH: ERROR, no firmware opened\n");
    } else if (!McycleIsConnected()) {
        ShellCmdLog("FW FLASH: ERROR, no target connected\n");
    } else {
        plan = McycleFlashPlan();
        return true;
    }
    return false;
}

void ShellCmdEraseAll() {
    if (ShellBusy()) {
        return;
    }
    if (!McycleIsConnected()) {
        ShellCmdLog("FW FLASH: ERROR, no target connected\n");
        return;
    }
    if (PBC_CheckOn()) {
        PBC_Reset(static_cast<uint8_t>(RecSettings().udDeviceCheck));
    }
    McycleStartFlash(true);
}

void ShellCmdReset() {
    if (ShellBusy()) {
        return;
    }
    HmiClrControlTable(McycleCpuRows());
    if (!McycleIsConnected()) {
        ShellCmdLog("FW FLASH: ERROR, no target connected\n");
    } else {
        ShellPostReset(false);
    }
}

// Busy from the moment the reset is asked for: a command given before the next tick starts
// reset control must be refused as well, not swallowed by the run.
void ShellPostReset(bool quitAfterReset) {
    McycleStartReset(quitAfterReset);
    UiSetWaitCursor(true);
}
