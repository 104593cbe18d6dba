#include "cycle/mcycle_records.h"

CpuDataRecord CpuData[MC_CPU_ROWS];
CpuDataRecord* ptrCpuData;
uint8_t ubMcConnectedCpuCnt;
uint8_t CpuSwitch;
BlockDataRecord BlockData;
FlashDataRecord FlashData;
FlashDataRecord FlashDataNoCrc;
EraseDataRecord EraseData;
CrcDataRecord CrcData;
