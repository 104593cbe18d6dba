#pragma once
// One CAN telegram: what a transport delivers from the line, and an outgoing SDO telegram on its
// way to the serial writer.

#include <cstdint>

struct CqCanMsgRecord {
    uint32_t udCanId;
    uint8_t ubCanLen;
    uint8_t ubCanData[8];
};
