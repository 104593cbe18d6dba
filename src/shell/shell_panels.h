#pragma once
// The three panels of the program and the ids of their controls.

#include "ui/ui.h"

// Resource ids.
constexpr int PANEL_INTRO = 1;
constexpr int PANEL_MAIN = 2;
constexpr int PANEL_SETT = 3;
constexpr int PANEL_HELP = 4;

// Main panel.
constexpr int RING_CONNECT = 2;
constexpr int CMD_FLASH_ALL = 4;
constexpr int CMD_ERASE_ALL = 7;
constexpr int CMD_TARGET_RESET = 8;
constexpr int NUM_IP_1 = 11;
constexpr int NUM_IP_2 = 12;
constexpr int NUM_IP_3 = 13;
constexpr int NUM_IP_4 = 14;
constexpr int STR_NODE_NO = 15;
constexpr int TABLE_FILE = 20;
constexpr int TABLE_CPU = 21;
constexpr int TXT_LOG = 25;
constexpr int CMD_OPEN_FW = 30;
constexpr int CMD_SETTINGS = 31;
constexpr int CMD_EXIT = 32;
constexpr int CMD_LOG_CLR = 33;
constexpr int CMD_LOG_SAVE = 34;
constexpr int CMD_STOP = 35;
constexpr int RING_RECENT = 36;
constexpr int CMD_CONNECT = 37;
constexpr int MAIN_TIMER = 40;
constexpr int TXT_TIMER = 41;
constexpr int PROGRESS_RUN = 42;
constexpr int STATUS_LINE = 43;

// Settings panel.
constexpr int NUM_TIME1 = 2;
constexpr int NUM_TIME2 = 3;
constexpr int NUM_TIME3 = 4;
constexpr int NUM_TIME4 = 5;
constexpr int NUM_TIME5 = 6;
constexpr int NUM_RETRIES = 7;
constexpr int CHK_BLOCK_TEST = 9;
constexpr int RING_BAUD = 22;
constexpr int CHK_DEVICE_CHECK = 23;
constexpr int CMD_SETT_OK = 24;
constexpr int CMD_SETT_HELP = 25;

// Settings help panel: the help text in the text boxes' fixed-width font, so its columns line up.
constexpr int TXT_HELP = 2;
constexpr int CMD_HELP_OK = 3;

// Terms-of-use panel.
constexpr int TXT_INTRO = 2;
constexpr int INTRO_CMD_ACCEPT = 3;
constexpr int INTRO_CMD_DISCARD = 4;

// The stop button's own label, the one it shows once asked, and the one while a run cannot be
// stopped (its tooltip says why).
constexpr const char* SHELL_STOP_LABEL = "STOP (Esc)";
constexpr const char* SHELL_STOPPING_LABEL = "Stopping...";
constexpr const char* SHELL_NO_STOP_LABEL = "Can't stop now";

// First entry of the recent-files ring, which opens nothing.
constexpr const char* SHELL_RECENT_PROMPT = "Recent files";

// The gateway address the main panel starts with, unless the settings file gives one.
constexpr uint8_t SHELL_DEFAULT_GATEWAY[4] = {192, 168, 0, 100};

// Ring value of the Ethernet gateway entry.
constexpr int RING_CONNECT_UDP = 100;

UiPanelResource ShellMainPanelResource();
UiPanelResource ShellSettingsPanelResource();
UiPanelResource ShellIntroPanelResource();
UiPanelResource ShellHelpPanelResource();

// Handles of the loaded panels, for the front ends and tests that drive them.
int ShellPanelMain();
int ShellPanelSettings();
int ShellPanelIntro();
int ShellPanelHelp();
