/*
 * Holds the help texts of the main and settings panels in one table and puts them on the controls.
 * While a panel description is being built, ShellAddPanelHelp copies the matching tooltips and
 * shortcuts into it, so they are in place before the panel is loaded. Afterwards ShellSetTooltip
 * replaces the tooltip of a main panel control, and ShellHelpText gives back the table's text for
 * it. A list of the texts already set keeps repeated refreshes from calling the UI again for
 * nothing.
 */
#include "shell/shell_panel_help.h"

#include <string>
#include <vector>

#include "shell/shell_panels.h"

namespace {

// An entry belongs to a panel and a control together, because the lookups compare both ids.
struct ShellHelp {
    int panel;
    int control;
    const char* tooltip;
    const char* shortcut;  // "" for none
};

// The order of the entries does not matter, since the lookups go by id. A control without an entry
// keeps the tooltip and shortcut it was built with. The shortcut is separate from the key named in
// the tooltip text, so a new key has to be entered in both places: CMD_OPEN_FW has Ctrl+O in each.
constexpr ShellHelp SHELL_HELP[] = {
    {PANEL_MAIN, RING_CONNECT,
     "Where the node is: a serial port or the Ethernet gateway. Shows a port only while it is "
     "connected or connecting. Choosing an entry closes the previous connection and connects at once; "
     "\"not connected\" only closes it.",
     ""},
    {PANEL_MAIN, STR_NODE_NO,
     "Node number of the target's first CPU, 1..247 (17 or 0x11), read when a connection is made. "
     "Changing it drops an open connection.",
     ""},
    {PANEL_MAIN, CMD_CONNECT,
     "Connect the port chosen last (also after a reset or at the next start) with the node number "
     "entered; connects again when connected.",
     ""},
    {PANEL_MAIN, NUM_IP_1, "Gateway address, first part. Read when the Ethernet gateway is chosen.", ""},
    {PANEL_MAIN, NUM_IP_2, "Gateway address, second part. Read when the Ethernet gateway is chosen.", ""},
    {PANEL_MAIN, NUM_IP_3, "Gateway address, third part. Read when the Ethernet gateway is chosen.", ""},
    {PANEL_MAIN, NUM_IP_4, "Gateway address, fourth part. Read when the Ethernet gateway is chosen.", ""},
    {PANEL_MAIN, CMD_OPEN_FW,
     "Open a firmware file (Ctrl+O); a file may also be dropped onto the window. Does nothing while "
     "the tool works with the target.",
     "Ctrl+O"},
    {PANEL_MAIN, RING_RECENT, "The last five files opened: choosing one opens it as Open firmware would.",
     ""},
    {PANEL_MAIN, CMD_FLASH_ALL, "Program every connected CPU from the opened file (F5).", "F5"},
    {PANEL_MAIN, CMD_ERASE_ALL, "Erase the application of every connected CPU.", ""},
    {PANEL_MAIN, CMD_TARGET_RESET, "Reset every CPU of the node; connect again afterwards.", ""},
    {PANEL_MAIN, CMD_SETTINGS, "Times, retries, line speed, block mode and the device check.", ""},
    {PANEL_MAIN, CMD_EXIT, "Quit; with a target connected, asks whether to reset it first.", ""},
    {PANEL_MAIN, CMD_LOG_CLR,
     "Empty the log window (Ctrl+L). Does nothing while the tool works with the target.", "Ctrl+L"},
    {PANEL_MAIN, CMD_LOG_SAVE,
     "Save the log window to a .log file (Ctrl+S). Does nothing while the tool works with the target.",
     "Ctrl+S"},
    {PANEL_MAIN, CMD_STOP,
     "Stop the connect, flash or erase under way (Esc) at its next safe point, between two requests. "
     "Dimmed while nothing runs, and while a bootloader is being replaced.",
     ""},
    {PANEL_MAIN, TABLE_CPU,
     "One row per connected CPU: bootloader and firmware revision; green when programmed or identical, "
     "red on an error.",
     ""},
    {PANEL_MAIN, TABLE_FILE, "One row per image of the opened file: CPU name and version.", ""},
    {PANEL_MAIN, TXT_LOG,
     "Everything the tool does. Errors in red, the result of a run in bold. Ctrl+F searches.", "Ctrl+F"},
    {PANEL_MAIN, PROGRESS_RUN, "Progress of the whole run.", ""},
    {PANEL_MAIN, STATUS_LINE, "Connection, open file, and whether the tool is busy.", ""},
    {PANEL_SETT, NUM_TIME1, "The target's limit for a request telegram to be complete after its first byte.",
     ""},
    {PANEL_SETT, NUM_TIME2,
     "This PC's limit for the first byte of an answer: raise it for a slow line or gateway.", ""},
    {PANEL_SETT, NUM_TIME3, "This PC's limit for an acknowledge to be complete after its first byte.", ""},
    {PANEL_SETT, NUM_TIME4, "The target's limit for the first byte of a data block after it acknowledged it.",
     ""},
    {PANEL_SETT, NUM_TIME5, "The target's limit for a data block to be complete after its first byte.", ""},
    {PANEL_SETT, NUM_RETRIES, "Repetitions of a telegram after an error.", ""},
    {PANEL_SETT, RING_BAUD, "Line speed used after connecting on a serial line; no effect over the gateway.",
     ""},
    {PANEL_SETT, CHK_BLOCK_TEST, "At connect, test block transfers and program in blocks if they work.", ""},
    {PANEL_SETT, CHK_DEVICE_CHECK,
     "Name the device from the catalogue after a connect, and check that a file fits it before flashing.",
     ""},
    {PANEL_SETT, CMD_SETT_HELP, "A short reminder of what the times mean.", ""},
    {PANEL_SETT, CMD_SETT_OK, "Take these settings into use and close the panel.", ""},
};

// The tooltips set since the main panel was loaded.
struct ShellShownTip {
    int control;
    std::string text;
};
// Holds at most one entry per control, because ShellSetTooltip looks for an existing entry before
// it adds one. A tooltip that came from SHELL_HELP is not recorded here until ShellSetTooltip is
// called for that control.
std::vector<ShellShownTip> shellShownTips;

}  // namespace

void ShellAddPanelHelp(UiPanelResource& panel) {
    // A newly built main panel carries the table's tooltips again, so the remembered texts no
    // longer describe it. Without the clear, ShellSetTooltip could take a text as already shown
    // and leave the new panel without it.
    if (panel.resourceId == PANEL_MAIN) {
        shellShownTips.clear();
    }
    for (UiCtrlResource& control : panel.controls) {
        for (const ShellHelp& help : SHELL_HELP) {
            // A control with id 0 is passed over, so captions without an id cannot pick up help by
            // accident.
            if (help.panel != panel.resourceId || help.control != control.id || control.id == 0) {
                continue;
            }
            control.tooltip = help.tooltip;
            control.shortcut = help.shortcut;
        }
    }
}

void ShellSetTooltip(int control, const std::string& tooltip) {
    // The first call for a control reaches the UI even if the text equals the table's. After that
    // only a change does: the texts "A", "A", "B" in turn make two UI calls, for the first "A" and
    // for "B".
    for (ShellShownTip& shown : shellShownTips) {
        if (shown.control == control) {
            if (shown.text != tooltip) {
                shown.text = tooltip;
                UiSetCtrlTooltip(ShellPanelMain(), control, tooltip);
            }
            return;
        }
    }
    shellShownTips.push_back({control, tooltip});
    UiSetCtrlTooltip(ShellPanelMain(), control, tooltip);
}

std::string ShellHelpText(int control) {
    for (const ShellHelp& help : SHELL_HELP) {
        // Limited to the main panel, so an equal id on the settings panel cannot answer in its
        // place.
        if (help.panel == PANEL_MAIN && help.control == control) {
            return help.tooltip;
        }
    }
    return std::string();
}
