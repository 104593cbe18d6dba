/*
 * Gives the shared CPU table, its row count and the sub-machines' parameter records their storage.
 */
#include "cycle/mcycle_records.h"

#include "cycle/mcycle_internal.h"

CpuDataRecord CpuData[MC_CPU_ROWS];
CpuDataRecord* ptrCpuData;
uint8_t ubMcConnectedCpuCnt;
uint8_t CpuSwitch;
BlockDataRecord BlockData;
FlashDataRecord FlashData;
FlashDataRecord FlashDataNoCrc;
EraseDataRecord EraseData;
CrcDataRecord CrcData;
