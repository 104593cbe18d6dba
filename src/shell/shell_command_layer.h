#pragma once
// The operator's commands, one function each, for the GUI's buttons and the command-line front
// end alike. Each checks that the program is ready, logs a refusal as the buttons always have,
// and otherwise hands the work to the cycle; none waits for the cycle. The connection commands
// are in shell_connect.cpp, the settings in shell_settings.cpp and the open command in
// shell_open_fw.cpp, beside their helpers.

#include <cstdint>
#include <string>
#include <vector>

#include "cycle/mcycle_flash_plan.h"
#include "records/rec_user_data.h"

struct ShellConnectChoice {
    int ring;                // the connection ring's entry: 0 none, 1..8 serial port, or the gateway
    uint8_t ubNodeNo;        // node number of the target's first CPU
    uint8_t ubGatewayIp[4];  // as written, first octet first; used for the gateway only
    // The CPU addresses the connect expects (0, node number + 1..7); empty: search them all.
    std::vector<uint8_t> expectedCpus;
};

// Closes the connection in use and connects as chosen (or only closes for entry 0).
void ShellCmdConnect(const ShellConnectChoice& choice);
// Opens and checks a firmware file and reports it; an empty path is an aborted choice. The
// open-firmware button asks the file pop-up for the path (shell_open_fw.cpp).
void ShellCmdOpenFirmware(const std::string& path);
void ShellCmdFlashAll();
void ShellCmdEraseAll();
// What FLASH ALL would do to each CPU with the opened file, worked out at once and sending
// nothing; false (refused aloud as FLASH ALL refuses) without a file or a connection.
bool ShellCmdPlan(McPlanRecord& plan);
void ShellCmdReset();
// Posts the reset and shows the program busy at once (the exit button's reset-before-quit, too).
void ShellPostReset(bool quitAfterReset);
// The settings as the settings panel shows them for editing: device check as the catalogue
// check stands now, one baud rate.
UserDataRecord ShellCmdSettingsToEdit();
// Takes the settings into use (and shows them on the settings panel while it is open).
void ShellCmdApplySettings(const UserDataRecord& settings);
