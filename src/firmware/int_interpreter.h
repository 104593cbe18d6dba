#pragma once
// The container interpreter: reads the keyword lines of a container's text part into the
// container record, one image record per image block, and cuts the binary part that follows
// the 0x1A byte into the images' byte buffers.

#include <cstdint>
#include <string>

#include "firmware/fw_records.h"

constexpr uint8_t INT_MAX_STRAY_TOKENS = 100;
constexpr uint8_t INT_MAX_IMAGES = 255;

// Results of IntInterpreter.
constexpr int8_t INT_OK = 0;
constexpr int8_t INT_FILE_ERROR = -1;

// The container record is expected cleared. The buffer stays the caller's. Returns INT_OK or
// INT_FILE_ERROR; what was stored before a failure stays in the record, and `why` (when given)
// gets the check that failed in a few words.
int8_t IntInterpreter(const uint8_t* buffer, uint32_t length, ContDataRecord* container,
                      std::string* why = nullptr);
