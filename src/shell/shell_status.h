#pragma once
// The main window's status line and title, composed from the connection, the open file and the
// busy mark. The text timer refreshes them; they change on screen only when their text does.

#include <string>

#include "shell/shell_callbacks.h"

void ShellStatusRefresh();
// The node of the settings record: in use while connected, else the one chosen (0: none).
unsigned ShellNodeNumber();
// A notice shown in the status line until replaced ("" for none): a dropped connection, a wait.
void ShellStatusSetNotice(const std::string& notice);
// The open command names the file it made ready (empty: none).
void ShellStatusSetFile(const std::string& path);

// Flash, erase and reset are dimmed, each with its reason in the tooltip, while the tool is busy
// or no node is connected, flash also while no file is open; the ring and the Connect button
// follow the connection (shell_commands.cpp, shell_connect.cpp).
void ShellCommandsRefresh();

// The text timer: the line queue and progress bar (hmi), then the status line and title.
SHELL_CTRL_CALLBACK(SHELL_TXT_TIMER_Callback);
