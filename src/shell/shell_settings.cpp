#include <string>

#include "devices/pbc_devices.h"
#include "hmi/hmi_controls.h"
#include "platform/ui.h"
#include "records/rec_user_data.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"

namespace {

constexpr int SHELL_RING_BAUD_9600 = 1;
constexpr int SHELL_RING_BAUD_19200 = 2;
constexpr int SHELL_RING_BAUD_38400 = 3;

const char* const shellSettingsHelp =
    "Time1   = SDO Req vollständig nach 1. Byte - Überwachung KVU\n"
    "Time2   = 1. Byte vollständig nach SDO Req - Überwachung PC\n"
    "Time3   = SDO Ack vollständig nach 1. Byte - Überwachung PC\n"
    "Time4   = 1. Blockbyte nach Block Ack - Überwachung KVU\n"
    "Time5   = Block vollständig nach 1. Blockbyte - Überwachung KVU\n"
    "Retries = Wiederholungen eines Telegramms bei Fehler - Überwachung PC\n";

uint32_t ShellReadNumber(int control) {
    return static_cast<uint32_t>(UiGetCtrlInt(panelSett, control));
}

void ShellSettingsShow(const UserDataRecord& settings) {
    UiSetCtrlInt(panelSett, NUM_TIME1, static_cast<int>(settings.udTime1));
    UiSetCtrlInt(panelSett, NUM_TIME2, static_cast<int>(settings.udTime2));
    UiSetCtrlInt(panelSett, NUM_TIME3, static_cast<int>(settings.udTime3));
    UiSetCtrlInt(panelSett, NUM_TIME4, static_cast<int>(settings.udTime4));
    UiSetCtrlInt(panelSett, NUM_TIME5, static_cast<int>(settings.udTime5));
    UiSetCtrlInt(panelSett, NUM_RETRIES, static_cast<int>(settings.udRetries));
    UiSetCtrlInt(panelSett, CHK_DEVICE_CHECK, static_cast<int>(settings.udDeviceCheck));
    UiSetCtrlInt(panelSett, CHK_BLOCK_TEST, (settings.ubOptions & OPT_BLOCK_TEST) ? 1 : 0);
    if (settings.ubOptions & OPT_BAUD_38400) {
        UiSetCtrlInt(panelSett, RING_BAUD, SHELL_RING_BAUD_38400);
    } else if (settings.ubOptions & OPT_BAUD_9600) {
        UiSetCtrlInt(panelSett, RING_BAUD, SHELL_RING_BAUD_9600);
    } else if (settings.ubOptions & OPT_BAUD_19200) {
        UiSetCtrlInt(panelSett, RING_BAUD, SHELL_RING_BAUD_19200);
    }
}

}  // namespace

UserDataRecord ShellCmdSettingsToEdit() {
    UserDataRecord settings = RecSettings();
    settings.udDeviceCheck = PBC_CheckOn() ? 1 : 0;
    return settings;
}

void ShellCmdApplySettings(const UserDataRecord& settings) {
    RecSettingsSet(settings);
    PBC_Reset(static_cast<uint8_t>(settings.udDeviceCheck));
    if (UiIsPanelVisible(panelSett)) {
        ShellSettingsShow(settings);
    }
}

int CMD_SETTINGS_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || UiGetWaitCursor()) {
        return 0;
    }
    // The device check shown is the catalogue check as it stands, kept even if the panel is
    // closed without OK.
    const UserDataRecord settings = ShellCmdSettingsToEdit();
    RecSettingsSet(settings);
    ShellSettingsShow(settings);
    UiDisplayPanel(panelSett);
    return 0;
}

int CMD_SETT_OK_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    UserDataRecord settings = RecSettings();
    settings.udTime1 = ShellReadNumber(NUM_TIME1);
    settings.udTime2 = ShellReadNumber(NUM_TIME2);
    settings.udTime3 = ShellReadNumber(NUM_TIME3);
    settings.udTime4 = ShellReadNumber(NUM_TIME4);
    settings.udTime5 = ShellReadNumber(NUM_TIME5);
    settings.udRetries = ShellReadNumber(NUM_RETRIES);
    settings.udDeviceCheck = ShellReadNumber(CHK_DEVICE_CHECK);
    if (UiGetCtrlInt(panelSett, CHK_BLOCK_TEST) != 0) {
        settings.ubOptions |= OPT_BLOCK_TEST;
    } else {
        settings.ubOptions &= static_cast<uint8_t>(~OPT_BLOCK_TEST);
    }
    settings.ubOptions &= static_cast<uint8_t>(~OPT_BAUD_MASK);
    switch (UiGetCtrlInt(panelSett, RING_BAUD)) {
        case SHELL_RING_BAUD_9600:
            settings.ubOptions |= OPT_BAUD_9600;
            break;
        case SHELL_RING_BAUD_19200:
            settings.ubOptions |= OPT_BAUD_19200;
            break;
        case SHELL_RING_BAUD_38400:
            settings.ubOptions |= OPT_BAUD_38400;
            break;
        default:
            break;
    }
    UiHidePanel(panelSett);
    ShellCmdApplySettings(settings);
    return 0;
}

int CMD_SETT_HELP_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        HmiOkMessageBox("Help", shellSettingsHelp);
    }
    return 0;
}

int PANEL_SETT_Callback(int, int event, void*, int, int) {
    if (event == EVENT_CLOSE) {
        UiHidePanel(panelSett);
    }
    return 0;
}
