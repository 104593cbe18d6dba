/*
 * Brings the program up, runs its event loop and shuts it down. Start-up loads four panels, keeps
 * their handles in globals shared with the shell's other sources, and leaves the main window
 * dimmed under the terms of use until they are accepted. ShellMain enters the loop after a
 * completed start-up and saves the preferences when it ends; refusing the terms ends the loop too.
 * The order matters: the checks for other running programs precede the panels, and the main panel
 * must be loaded before anything is written to its log.
 */
#include "shell/shell_main.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "comqueue/cq_element.h"
#include "cycle/mcycle.h"
#include "hmi/hmi_log_style.h"
#include "hmi/hmi_panels.h"
#include "platform/calendar.h"
#include "platform/host.h"
#include "platform/process_list.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_cmdline.h"
#include "shell/shell_connect.h"
#include "shell/shell_fields.h"
#include "shell/shell_inifile.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "shell/shell_prefs.h"
#include "shell/shell_status.h"
#include "shell/shell_stop.h"
#include "ui/ui.h"
#include "ui/ui_tick_clock.h"

int panelMain;
int panelSett;
int panelIntro;
int panelHelp;

int ShellPanelMain() {
    return panelMain;
}

int ShellPanelSettings() {
    return panelSett;
}

int ShellPanelIntro() {
    return panelIntro;
}

int ShellPanelHelp() {
    return panelHelp;
}

namespace {

char shellVersion[16];

void ShellLog(const char* text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

void ShellFillTerms() {
    const char* const lines[] = {
        "Quendrix | OMBR\n",
        "Tessaron\n",
        "(c) Quendrix | OMBR. All rights reserved. This tool is licensed for the service\n",
        "of Quendrix control units by trained personnel only.\n",
        "Software is provided \"as is\".\n",
        "Press ACCEPT to confirm these terms of use.\n",
        "Press DO NOT ACCEPT to exit program.\n",
    };
    for (const char* line : lines) {
        UiTextBoxAppend(panelIntro, TXT_INTRO, line);
    }
}

}  // namespace

const char* ShellVersionText() {
    // The text goes into a static buffer, so the returned pointer stays valid; a later call writes
    // the same text again. Nine characters and the terminator fit the 16 bytes.
    std::snprintf(shellVersion, sizeof(shellVersion), "SW%04d-%02d", SHELL_SW_NUMBER, SHELL_SW_REVISION);
    return shellVersion;
}

// Compares the first length characters of the running process names and returns 1 at the first
// match. A length one past the end of name takes in the terminator and makes the match exact:
// Morvelquist.exe has 15 characters, so with 16 a longer name that merely begins with it does not
// match. The comparison is case-sensitive. A failed listing returns 0, as if the program were not
// running.
int FindProcess(const char* name, int length) {
    std::vector<std::string> names;
    if (!PlatformListProcessNames(names)) {
        return 0;
    }
    for (const std::string& running : names) {
        if (std::strncmp(running.c_str(), name, static_cast<std::size_t>(length)) == 0) {
            return 1;
        }
    }
    return 0;
}

void WriteSystemInformation() {
    // Reads the system clock directly, so a clock set through ShellLogClock does not change these
    // lines. The calendar fields need offsets: tm_year 126 and tm_mon 11 print as 2026-12.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    PlatformLocalTime(now, local);
    char text[64];
    std::snprintf(text, sizeof(text), "Date: %04d-%02d-%02d\n", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    ShellLog(text);
    std::snprintf(text, sizeof(text), "Time: %02d:%02d:%02d\n", local.tm_hour, local.tm_min, local.tm_sec);
    ShellLog(text);
    const std::string system = UiSystemName();
    if (!system.empty()) {
        ShellLog(("Operating system: " + system + "\n").c_str());
    }
}

ShellStartResult ShellStartUp(int& argc, char** argv, bool singleInstance) {
    if (UiInit(argc, argv) != 0) {
        return SHELL_START_FAILED;
    }
    // Without singleInstance a second copy may start; the check for the sibling program below
    // applies either way.
    if (singleInstance) {
        bool otherRunning = false;
        if (UiCheckForDuplicateAppInstance(true, otherRunning) != 0) {
            return SHELL_START_FAILED;
        }
        if (otherRunning) {
            return SHELL_OTHER_INSTANCE;
        }
    }
    if (FindProcess(SHELL_SIBLING_PROGRAM, 16)) {
        UiMessagePopup("Warning", "Please close Morvelquist before using Tessaron.");
        return SHELL_START_FAILED;
    }
    ShellReadCommandLine(argc, argv);
    ShellPrefsOff();  // the GUI turns remembering on once its panels are up

    panelMain = UiLoadPanel(ShellMainPanelResource());
    if (panelMain < 0) {
        return SHELL_START_FAILED;
    }
    // Set before the first log line, so the styler is in place for the start-up lines as well.
    UiTextBoxSetStyler(panelMain, TXT_LOG, HmiLogLineStyle);
    panelSett = UiLoadPanel(ShellSettingsPanelResource());
    if (panelSett < 0) {
        return SHELL_START_FAILED;
    }
    UiSetPanelOwner(panelSett, panelMain);  // stays in front of the main window while open
    panelHelp = UiLoadPanel(ShellHelpPanelResource());
    if (panelHelp < 0) {
        return SHELL_START_FAILED;
    }
    UiSetPanelOwner(panelHelp, panelSett);
    panelIntro = UiLoadPanel(ShellIntroPanelResource());
    if (panelIntro < 0) {
        return SHELL_START_FAILED;
    }
    HmiSetPanels(HmiPanelIds{panelMain, TABLE_CPU, TABLE_FILE, TXT_LOG, PROGRESS_RUN, RING_CONNECT,
                             CMD_FLASH_ALL, CMD_ERASE_ALL, CMD_TARGET_RESET});
    UiDisplayPanel(panelMain);
    // Stays dimmed until INTRO_CMD_ACCEPT_Callback clears it: the window is visible, but the terms
    // come first.
    UiSetPanelDimmed(panelMain, true);
    ShellLabelComPorts();
    ShellFieldsLoaded();
    ShellStatusSetNotice("");

    ShellStatusSetFile("");
    ShellStatusRefresh();

    const std::string projectDir = UiGetProjectDir();
    McycleReadIniFile(projectDir.c_str());

    // Three appends make one line, because the line break comes with the last: "Software Rev.
    // SW0077-07".
    ShellLog("Software Rev. ");
    ShellLog(ShellVersionText());
    ShellLog("\n");
    WriteSystemInformation();
    ShellLog("\n");

    UiDisplayPanel(panelIntro);
    ShellFillTerms();

    UiSetCtrlDimmed(panelMain, CMD_FLASH_ALL, true);
    UiSetCtrlDimmed(panelMain, CMD_ERASE_ALL, true);
    UiSetCtrlDimmed(panelMain, CMD_TARGET_RESET, true);

    McycleStateMachine(MC_SIGNAL_INIT);
    ShellFieldsStart();
    CqComQueueInit();
    ShellCommandsRefresh();  // each dimmed command says why from the first moment
    return SHELL_STARTED;
}

int ShellMain(int argc, char** argv) {
    switch (ShellStartUp(argc, argv, true)) {
        case SHELL_STARTED:
            break;
        case SHELL_OTHER_INSTANCE:
            return 0;
        case SHELL_START_FAILED:
            return -1;
    }
    // Done here and not in ShellStartUp, which leaves remembering off, so another caller of the
    // start-up does not get the saved choices from it.
    ShellPrefsRestore();
    McycleClockSet(UiTickSourceNowUs);  // the timers run in real time from here on
    UiRunUserInterface();
    ShellPrefsSave();
    UiDiscardPanel(panelMain);
    return 0;
}

int MAIN_Callback(int, int event, void*, int eventData1, int) {
    if (event == EVENT_KEYPRESS && eventData1 == UI_KEY_ESC) {
        McycleRequestAbort();
        ShellStopRequest();  // as the STOP button: a flash or erase stops at its next safe point
    }
    return 0;
}

int INTRO_CMD_ACCEPT_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        UiDiscardPanel(panelIntro);
        UiSetPanelDimmed(panelMain, false);
    }
    return 0;
}

int INTRO_CMD_DISCARD_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        UiDiscardPanel(panelIntro);
        // ShellMain still calls ShellPrefsSave once the loop has ended, so remembering has to be
        // off before UiQuitUserInterface.
        ShellPrefsOff();  // nothing of this start is remembered
        UiMessagePopup("", "Terms of use not accepted !\nProgram will be terminated.");
        UiQuitUserInterface();
    }
    return 0;
}
