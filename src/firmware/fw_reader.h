#pragma once
// The image reader: checks one firmware image held in memory and takes it apart into an image
// record with its section list.

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/fw_records.h"

constexpr uint32_t FW_HEADER_SIZE = 26;
constexpr uint32_t FW_SECTION_HEADER_SIZE = 12;
constexpr uint32_t FW_CRC_START = 12;         // the image checksum covers offset 12 to the end
constexpr uint32_t FW_APP_HEADER_SIZE = 32;   // a section with data starts with this header
constexpr uint32_t FW_END_MARK = 0xFFFFFFFF;  // address and length of the end mark
constexpr uint32_t FW_BOOT_SECTION_ADDRESS = 0x20000;
constexpr uint32_t FW_BOOT_REVISION_OFFSET = 0x410;  // in the data of the section at 0x20000
constexpr uint32_t FW_BOOT_SECTION_MIN_SIZE = 0x414;

extern const char* const chFwImageMagic[3];  // "QX-IMG00", "QX-IMG01", "QX-IMG02"

// Results of McycleReadFwLoadFile.
constexpr int8_t FW_READ_APPLICATION = 0;
constexpr int8_t FW_READ_BOOT_UPDATE = 1;
constexpr int8_t FW_READ_USER_DATA = 2;
constexpr int8_t FW_READ_HEADER_CORRUPT = -1;  // unknown magic, or the image's layout is broken
constexpr int8_t FW_READ_CRC_ERROR = -2;

// Takes the buffer over and releases it before returning, whatever the result. Only the first
// `length` bytes (at most the buffer's size) are the image. A damaged image's `why` (when given)
// gets the check that failed in a few words: the magic, the size, the checksum, the section.
int8_t McycleReadFwLoadFile(std::vector<uint8_t> buffer, uint32_t length, ImgFileDataRecord* image,
                            std::string* why = nullptr);
