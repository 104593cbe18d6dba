#pragma once
// The cycle's own state, shared by the cycle's files (and white-box tests of the cycle). Other
// modules use the functions of mcycle.h.

#include <cstdint>

#include "comqueue/cq_element.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"

extern uint16_t uwMcycleState;
extern uint8_t ubMcFlag[2];  // MCF_* bits of mcycle.h
extern uint8_t ubMcFlag1;
extern uint8_t ubMcAccessLevel;
extern uint8_t ubMcCpuCounter;

extern uint16_t uwMcSignalQueue[MC_SIGNAL_QUEUE_SIZE];
extern uint8_t ubMcQueueCounterIn;
extern uint8_t ubMcQueueCounterOut;
extern uint8_t ubMcSignalQueueCounter;
extern uint16_t uwMcStackMemory[MC_STACK_SIZE];
extern int16_t swStackPointer;

// Cycle globals that the activity machines share.
extern uint8_t ubMcCanHandle;
extern uint32_t udMcWaitTimer;
extern uint8_t ubMcCmdCnt;
extern uint16_t uwMcImageBlockCnt;
extern uint8_t ubMcBootSwitchRetError;
extern uint8_t ubMcCpuNumber;  // address of the CPU being reset

extern CpuDataRecord CpuData[MC_CPU_ROWS];
extern CpuDataRecord* ptrCpuData;
extern uint8_t ubMcConnectedCpuCnt;
extern uint8_t CpuSwitch;
extern BlockDataRecord BlockData;
extern FlashDataRecord FlashData;
extern FlashDataRecord FlashDataNoCrc;
extern EraseDataRecord EraseData;
extern CrcDataRecord CrcData;

extern McRunResultRecord McRunResult;

// Result of the last bootloader update: 0 = new bootloader in place with the image's revision
// and the application area empty, 1 = anything else.
extern uint8_t ubMcBootUpdateError;
extern CqDataElement cqMcCanData;  // staging element of block data
