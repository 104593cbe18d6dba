#pragma once
// The firmware module's own state, for its files and its tests only.

#include "firmware/fw_records.h"

extern ContDataRecord ContData;  // the opened file
