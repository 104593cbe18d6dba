#pragma once
// The program driven for the operator: start-up, settings, connection, commands, and the event
// loop run until the cycle rests.

#include "cli_options.h"

// Start-up as the GUI does it, with the terms of use accepted by the call.
bool CliStart(const CliOptions& options, const char* program);
// The settings panel filled from the options and confirmed.
void CliApplySettings(const CliOptions& options);
// Chooses the connection on the connection ring and runs the connect; true when connected.
bool CliConnect(const CliOptions& options);
// Opens a firmware file with the open-firmware button; true when it is ready to flash.
bool CliOpenFirmware(const std::string& path);
// Presses a main-panel button and runs the event loop until the cycle rests again.
void CliPressAndWait(int control);
