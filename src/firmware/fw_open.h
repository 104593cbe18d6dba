#pragma once
// Opening a firmware file: reads and checks it into the container record and tells, as data,
// what the open-firmware command shows: its log lines and file-table rows, in order.

#include <cstdint>
#include <string>
#include <vector>

// Results of FwOpenRead besides those of the image reader (FW_READ_*).
constexpr int FW_OPEN_FILE_ERROR = -3;
constexpr int FW_OPEN_NOT_PROGRAMMABLE = -4;  // a flash run would leave a section out or write it twice

constexpr uint8_t FW_SHOWN_LOG_LINE = 0;  // a line for the log window, with its own line end
constexpr uint8_t FW_SHOWN_FILE_ROW = 1;  // the text of a file-table row, maybe with its label

struct FwOpenShown {
    uint8_t ubKind;
    std::string text;
    uint8_t ubRow;  // file-table row from 1
    bool bLabel;    // the row's label is set as well
    std::string label;
};

// The last three characters of the path, lower-cased ("fct", "bin").
std::string FwOpenExtension(const std::string& path);
// False, with the lines naming why, for a path that is no readable file (a directory, a pipe).
bool FwOpenCheckPath(const std::string& path, std::vector<FwOpenShown>& shown);
// Reads the file into the container record and reports it. FW_READ_APPLICATION,
// FW_READ_BOOT_UPDATE and FW_READ_USER_DATA mean it is ready to flash.
int FwOpenRead(const std::string& path, std::vector<FwOpenShown>& shown);
