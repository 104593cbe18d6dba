#pragma once
// The main window's status line and title, composed from the connection, the open file and the
// busy mark. The text timer refreshes them; they change on screen only when their text does.

#include <string>

#include "shell/shell_callbacks.h"

void ShellStatusRefresh();
// The node in use while connected, else the one typed in the field.
unsigned ShellNodeNumber();
// The open command names the file it made ready (empty: none).
void ShellStatusSetFile(const std::string& path);

// The text timer: the line queue and progress bar (hmi), then the status line and title.
SHELL_CTRL_CALLBACK(SHELL_TXT_TIMER_Callback);
