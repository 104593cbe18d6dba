#pragma once
// The catalogue module's own state, for its files and its tests only.

#include <cstdint>

#include "devices/pbc_devices.h"

extern PBCDeviceConf PBCDeviceConfTable[PBC_TABLE_SIZE];
extern uint8_t ubPBCFlags;
