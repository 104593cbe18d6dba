#pragma once
// The operator interface's own state, for its files and its tests only.

#include <cstdint>

#include "hmi/hmi_panels.h"
#include "hmi/hmi_queue.h"

extern HiTxtEntry HiTxtQueue[HI_QUEUE_SIZE];
extern uint16_t ubHiQueueCounter;
extern uint16_t ubHiQueueCounterIn;
extern uint16_t ubHiQueueCounterOut;
extern uint8_t ubHiFlag;
extern uint8_t ubHiTxtBoxPrio;
extern uint16_t uwHiBlinkCounter;

const HmiPanelIds& HmiPanels();
