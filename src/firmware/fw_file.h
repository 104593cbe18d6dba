#pragma once
// Reading a firmware file from disk, shared by the open command and the programs that take
// firmware files (the image tool, the simulated node's preload).

#include <cstdint>
#include <string>
#include <vector>

// The largest firmware file taken. Real containers hold a few images of at most a few hundred
// KiB; a file beyond this is no firmware file and would only exhaust memory.
constexpr uint64_t FW_FILE_MAX_BYTES = 64ull * 1024 * 1024;

// Why the path cannot be a firmware file without opening it: "" when it is a regular file of
// at most FW_FILE_MAX_BYTES. A directory, named pipe or device is "not a file" (reading a pipe
// or a terminal would wait for ever), a missing file gives the system's reason.
std::string FwFileProblem(const std::string& path);

// Reads the whole file into `bytes`; false with the reason in `problem` (as FwFileProblem, or
// why it could not be opened or read). The file is opened read-only and not changed.
bool FwReadFirmwareFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem);
