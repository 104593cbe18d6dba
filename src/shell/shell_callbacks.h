#pragma once
// Control and panel callbacks of the program's panels.

#include <string>
#include <vector>

#define SHELL_CTRL_CALLBACK(name) \
    int name(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
#define SHELL_PANEL_CALLBACK(name) \
    int name(int panel, int event, void* callbackData, int eventData1, int eventData2)

// Start-up and terms of use.
SHELL_PANEL_CALLBACK(MAIN_Callback);
SHELL_CTRL_CALLBACK(INTRO_CMD_ACCEPT_Callback);
SHELL_CTRL_CALLBACK(INTRO_CMD_DISCARD_Callback);

// Settings.
SHELL_CTRL_CALLBACK(CMD_SETTINGS_Callback);
SHELL_CTRL_CALLBACK(CMD_SETT_OK_Callback);
SHELL_CTRL_CALLBACK(CMD_SETT_HELP_Callback);
SHELL_PANEL_CALLBACK(PANEL_SETT_Callback);
SHELL_CTRL_CALLBACK(CMD_HELP_OK_Callback);
SHELL_PANEL_CALLBACK(PANEL_HELP_Callback);

// Target and log commands.
SHELL_CTRL_CALLBACK(CMD_TARGET_RESET_Callback);
SHELL_CTRL_CALLBACK(CMD_EXIT_Callback);
SHELL_CTRL_CALLBACK(CMD_FLASH_ALL_Callback);
SHELL_CTRL_CALLBACK(CMD_ERASE_ALL_Callback);
SHELL_CTRL_CALLBACK(CMD_LOG_CLR_Callback);
SHELL_CTRL_CALLBACK(CMD_LOG_SAVE_Callback);
SHELL_CTRL_CALLBACK(CMD_STOP_Callback);

// Connection controls.
SHELL_CTRL_CALLBACK(RING_CONNECT_Callback);
SHELL_CTRL_CALLBACK(CMD_CONNECT_Callback);
SHELL_CTRL_CALLBACK(STR_NODE_NO_Callback);
SHELL_CTRL_CALLBACK(MAIN_NUM_IP_Callback);

// Open firmware (firmware module).
SHELL_CTRL_CALLBACK(CMD_OPEN_FW_Callback);
SHELL_CTRL_CALLBACK(RING_RECENT_Callback);

// Files dropped onto the main window open as the open-firmware button's choice would.
void SHELL_DROP_Callback(int panel, const std::vector<std::string>& paths);
