#include <string>

#include "devices/pbc_devices.h"
#include "hmi/hmi_controls.h"
#include "platform/ui.h"
#include "records/rec_user_data.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_panels.h"
#include "shell/shell_state.h"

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

}  // namespace

int CMD_SETTINGS_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT || UiGetWaitCursor()) {
        return 0;
    }
    UserData.udDeviceCheck = PBC_CheckOn() ? 1 : 0;
    UiSetCtrlInt(panelSett, NUM_TIME1, static_cast<int>(UserData.udTime1));
    UiSetCtrlInt(panelSett, NUM_TIME2, static_cast<int>(UserData.udTime2));
    UiSetCtrlInt(panelSett, NUM_TIME3, static_cast<int>(UserData.udTime3));
    UiSetCtrlInt(panelSett, NUM_TIME4, static_cast<int>(UserData.udTime4));
    UiSetCtrlInt(panelSett, NUM_TIME5, static_cast<int>(UserData.udTime5));
    UiSetCtrlInt(panelSett, NUM_RETRIES, static_cast<int>(UserData.udRetries));
    UiSetCtrlInt(panelSett, CHK_DEVICE_CHECK, static_cast<int>(UserData.udDeviceCheck));
    UiSetCtrlInt(panelSett, CHK_BLOCK_TEST, (UserData.ubOptions & OPT_BLOCK_TEST) ? 1 : 0);
    if (UserData.ubOptions & OPT_BAUD_38400) {
        UiSetCtrlInt(panelSett, RING_BAUD, SHELL_RING_BAUD_38400);
    } else if (UserData.ubOptions & OPT_BAUD_9600) {
        UiSetCtrlInt(panelSett, RING_BAUD, SHELL_RING_BAUD_9600);
    } else if (UserData.ubOptions & OPT_BAUD_19200) {
        UiSetCtrlInt(panelSett, RING_BAUD, SHELL_RING_BAUD_19200);
    }
    UiDisplayPanel(panelSett);
    return 0;
}

int CMD_SETT_OK_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    UserData.udTime1 = ShellReadNumber(NUM_TIME1);
    UserData.udTime2 = ShellReadNumber(NUM_TIME2);
    UserData.udTime3 = ShellReadNumber(NUM_TIME3);
    UserData.udTime4 = ShellReadNumber(NUM_TIME4);
    UserData.udTime5 = ShellReadNumber(NUM_TIME5);
    UserData.udRetries = ShellReadNumber(NUM_RETRIES);
    UserData.udDeviceCheck = ShellReadNumber(CHK_DEVICE_CHECK);
    if (UiGetCtrlInt(panelSett, CHK_BLOCK_TEST) != 0) {
        UserData.ubOptions |= OPT_BLOCK_TEST;
    } else {
        UserData.ubOptions &= static_cast<uint8_t>(~OPT_BLOCK_TEST);
    }
    UserData.ubOptions &= static_cast<uint8_t>(~OPT_BAUD_MASK);
    switch (UiGetCtrlInt(panelSett, RING_BAUD)) {
        case SHELL_RING_BAUD_9600:
            UserData.ubOptions |= OPT_BAUD_9600;
            break;
        case SHELL_RING_BAUD_19200:
            UserData.ubOptions |= OPT_BAUD_19200;
            break;
        case SHELL_RING_BAUD_38400:
            UserData.ubOptions |= OPT_BAUD_38400;
            break;
        default:
            break;
    }
    PBC_Reset(static_cast<uint8_t>(UserData.udDeviceCheck));
    UiHidePanel(panelSett);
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
