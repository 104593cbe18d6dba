/*
 * Moves the settings between the settings record and the settings panel, and switches the device
 * check to match. Opening the panel copies the record into the controls; OK builds a new record
 * from them, checks it against one table of ranges, and stores it if every value passes. A refusal
 * leaves both the record and the typed values as they are. The same table drives the log line that
 * names what changed. The help panel works apart from this and touches no setting.
 */
#include <algorithm>
#include <string>

#include "devices/pbc_devices.h"
#include "hmi/hmi_controls.h"
#include "records/rec_user_data.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"

namespace {

// Values of the speed ring's entries, not option bits: they are translated to OPT_BAUD flags on OK
// and back when the panel is filled, so all three places must agree.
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

// A negative entry becomes 0 before the cast, which would otherwise turn -1 into 4294967295. A
// time of 0 is then refused by the range table, while 0 retries is allowed.
uint32_t ShellReadNumber(int control) {
    return static_cast<uint32_t>(std::max(0, UiGetCtrlInt(panelSett, control)));
}

// What the wire and the requests can carry: the target takes Time1, Time4 and Time5 as 16 bits,
// a request carries the retries in 8; a time of 0 would leave no time at all.
struct ShellSettingRange {
    int control;
    const char* name;
    // A pointer to the member, so one loop can read the same setting from any record, such as the
    // old and the new one.
    uint32_t UserDataRecord::*field;
    uint32_t minimum;
    uint32_t maximum;
    const char* why;
};

// Both bounds are inclusive, and the order decides which bad value is reported first and how
// changes are listed. A numeric setting added here gets its check and its log text, but still
// needs its lines where the panel is filled and read.
constexpr ShellSettingRange SHELL_SETTING_RANGES[] = {
    {NUM_TIME1, "Time1", &UserDataRecord::udTime1, 1, 65535, "the target takes it as 16 bits"},
    {NUM_TIME2, "Time2", &UserDataRecord::udTime2, 1, 1000000, "0 would leave no time to answer"},
    {NUM_TIME3, "Time3", &UserDataRecord::udTime3, 1, 1000000, "0 would leave no time"},
    {NUM_TIME4, "Time4", &UserDataRecord::udTime4, 1, 65535, "the target takes it as 16 bits"},
    {NUM_TIME5, "Time5", &UserDataRecord::udTime5, 1, 65535, "the target takes it as 16 bits"},
    {NUM_RETRIES, "Retries", &UserDataRecord::udRetries, 0, 255, "a request carries them in 8 bits"},
};

// The first value out of its range in words, or "" when every value can be used.
std::string ShellSettingsRefusal(const UserDataRecord& settings) {
    for (const ShellSettingRange& range : SHELL_SETTING_RANGES) {
        const uint32_t value = settings.*range.field;
        if (value < range.minimum || value > range.maximum) {
            // A Time1 of 70000 gives "Time1 = 70000 can't be used: it must be 1..65535 (the target
            // takes it as 16 bits)."
            return std::string(range.name) + " = " + std::to_string(value) + " can't be used: it must be " +
                   std::to_string(range.minimum) + ".." + std::to_string(range.maximum) + " (" + range.why +
                   ").";
        }
    }
    return std::string();
}

// "SETTINGS: Time1 50 -> 60, Retries 5 -> 3" for what the operator changed; "" for nothing.
std::string ShellSettingsChanges(const UserDataRecord& before, const UserDataRecord& after) {
    std::string changes;
    // Puts the comma before each entry but the first, so the callers need not know whether one
    // came before.
    const auto note = [&changes](const std::string& what) {
        changes += (changes.empty() ? "" : ", ") + what;
    };
    for (const ShellSettingRange& range : SHELL_SETTING_RANGES) {
        if (before.*range.field != after.*range.field) {
            note(std::string(range.name) + " " + std::to_string(before.*range.field) + " -> " +
                 std::to_string(after.*range.field));
        }
    }
    // 38400 is the fallback, named when neither of the other two flags is set.
    const auto baud = [](uint8_t options) {
        return (options & OPT_BAUD_9600) ? "9600" : (options & OPT_BAUD_19200) ? "19200" : "38400";
    };
    // Compares just the speed bits, so switching block mode, held in the same byte, is not
    // reported as a change of speed.
    if ((before.ubOptions & OPT_BAUD_MASK) != (after.ubOptions & OPT_BAUD_MASK)) {
        note(std::string("block speed ") + baud(before.ubOptions) + " -> " + baud(after.ubOptions) + " baud");
    }
    if ((before.ubOptions & OPT_BLOCK_TEST) != (after.ubOptions & OPT_BLOCK_TEST)) {
        note(std::string("block mode ") + ((after.ubOptions & OPT_BLOCK_TEST) ? "on" : "off"));
    }
    if (before.udDeviceCheck != after.udDeviceCheck) {
        note(std::string("device check ") + (after.udDeviceCheck != 0 ? "on" : "off"));
    }
    // The prefix and line end are added only to a real change, so the caller can test for an empty
    // text to log nothing.
    return changes.empty() ? changes : "SETTINGS: " + changes + "\n";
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
    // If no speed flag is set, the ring keeps the entry it shows. If several were set, 38400 would
    // win over 9600, and 9600 over 19200.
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
    // Taken from the catalogue, not the record, so the copy shows the check as it is in force. The
    // result is a copy; the caller decides whether to store it.
    settings.udDeviceCheck = PBC_CheckOn() ? 1 : 0;
    return settings;
}

// The catalogue forgets the device it found only when the check is switched: the status line
// keeps naming the device after an OK that left the check as it was.
void ShellCmdApplySettings(const UserDataRecord& settings) {
    RecSettingsSet(settings);
    // Compared as on or off, so any value other than 0 counts as on and a different non-zero
    // number causes no reset.
    if ((settings.udDeviceCheck != 0) != PBC_CheckOn()) {
        PBC_Reset(static_cast<uint8_t>(settings.udDeviceCheck));
    }
    // Keeps an open panel in step when settings are applied from elsewhere. On OK the panel is
    // already hidden, so this is skipped.
    if (UiIsPanelVisible(panelSett)) {
        ShellSettingsShow(settings);
    }
}

int CMD_SETTINGS_Callback(int, int, int event, void*, int, int) {
    // While the program is busy the panel doesn't open, so the record isn't written from here
    // during a run.
    if (event != EVENT_COMMIT || UiGetWaitCursor()) {
        return 0;
    }
    // The device check shown is the catalogue check as it stands, kept even if the panel is
    // closed without OK.
    const UserDataRecord settings = ShellCmdSettingsToEdit();
    // Stored before the operator edits, so that OK later compares the device check with the state
    // the panel showed.
    RecSettingsSet(settings);
    ShellSettingsShow(settings);
    UiDisplayPanel(panelSett);
    return 0;
}

int CMD_SETT_OK_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // Starts from the current record so that fields without a control here, such as the node
    // number, pass through unchanged.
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
        // The complement is computed as int, so it is cast back to the width of the options byte.
        settings.ubOptions &= static_cast<uint8_t>(~OPT_BLOCK_TEST);
    }
    // The old speed goes before the new one is set. Otherwise a change from 38400 to 9600 would
    // leave both flags, and the panel would show 38400 again.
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
    // Checked on the local copy before anything is stored, so one bad value rejects the whole
    // edit.
    const std::string refusal = ShellSettingsRefusal(settings);
    if (!refusal.empty()) {
        HmiOkMessageBox("Settings", refusal.c_str());  // the panel stays open with the values typed
        return 0;
    }
    // Must be built before the settings are applied: afterwards the record equals the new settings
    // and no change would be found.
    const std::string changes = ShellSettingsChanges(RecSettings(), settings);
    // Hidden before applying, so the controls are not filled once more for a panel that is
    // closing.
    UiHidePanel(panelSett);
    ShellCmdApplySettings(settings);
    if (!changes.empty()) {
        UiTextBoxAppend(panelMain, TXT_LOG, changes);
    }
    return 0;
}

// The help in a window of its own in front of the settings, in the text boxes' fixed-width font:
// the "=" of its six lines line up as written.
int CMD_SETT_HELP_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        // Cleared first, because appending alone would add another copy of the help at each
        // opening.
        UiTextBoxClear(panelHelp, TXT_HELP);
        UiTextBoxAppend(panelHelp, TXT_HELP, shellSettingsHelp);
        UiDisplayPanel(panelHelp);
        UiSetActiveCtrl(panelHelp, CMD_HELP_OK);
    }
    return 0;
}

// Hides the help alone; the settings panel keeps the values typed so far.
int CMD_HELP_OK_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        UiHidePanel(panelHelp);
    }
    return 0;
}

// The close box and Esc do the same as the help's OK button; other events pass without effect.
int PANEL_HELP_Callback(int, int event, void*, int eventData1, int) {
    if (event == EVENT_CLOSE || (event == EVENT_KEYPRESS && eventData1 == UI_KEY_ESC)) {
        UiHidePanel(panelHelp);
    }
    return 0;
}

// The close box and Esc drop the edits.
int PANEL_SETT_Callback(int, int event, void*, int eventData1, int) {
    // Nothing is undone here: the edits exist only in the controls, which are filled from the
    // record at the next opening.
    if (event == EVENT_CLOSE || (event == EVENT_KEYPRESS && eventData1 == UI_KEY_ESC)) {
        UiHidePanel(panelSett);
    }
    return 0;
}
