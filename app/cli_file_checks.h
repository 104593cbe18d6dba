#pragma once
// What the opened file alone decides, before the connect sends anything: a bootloader update
// over the Ethernet gateway, and with --expect-device NAME a file that does not fit NAME's
// catalogue row. The flash run and the plan would refuse such a file later for the same cause.

#include <string>

#include "cli_exit.h"
#include "cli_options.h"

// Success, or the refusal (CLI_CAUSE_FILE_NOT_FOR_NODE) and why; `path` as the user gave it.
CliOutcome CliCheckFileAlone(const CliOptions& options, const std::string& path);
// With --expect-device: the first image whose CPU name is none of the device's, whose firmware
// number is not the device's (with the device check on), or a device CPU without an image; empty
// when the file fits. `file` names the file in the text.
std::string CliFileMisfit(const std::string& deviceName, bool checkFirmware, const std::string& file);
