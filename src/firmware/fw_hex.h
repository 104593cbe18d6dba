#pragma once
// Intel HEX input for the image tool: data records with extended segment and linear
// addresses, checked record by record, gathered into runs of contiguous bytes.

#include <cstdint>
#include <string>
#include <vector>

struct FwHexRun {
    uint32_t udAddress;
    std::vector<uint8_t> ubData;
};

// Fills `runs` in ascending address order, adjacent and overlapping records merged (a later
// record overwrites an earlier one). Returns "" or the first problem with its line number.
std::string FwHexParse(const std::string& text, std::vector<FwHexRun>* runs);
