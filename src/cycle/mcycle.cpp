#include "cycle/mcycle.h"

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle_dispatch.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_line_watch.h"
#include "cycle/mcycle_progress.h"
#include "cycle/mcycle_records.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_user_data.h"
#include "ui/ui.h"

uint16_t uwMcycleState;
uint8_t ubMcFlag[2];
uint8_t ubMcFlag1;

uint16_t uwMcSignalQueue[MC_SIGNAL_QUEUE_SIZE];
uint8_t ubMcQueueCounterIn;
uint8_t ubMcQueueCounterOut;
uint8_t ubMcSignalQueueCounter;
uint16_t uwMcStackMemory[MC_STACK_SIZE];
int16_t swStackPointer;

uint8_t ubMcCanHandle;
uint32_t udMcWaitTimer;
uint8_t ubMcCmdCnt;
uint16_t uwMcImageBlockCnt;
uint8_t ubMcBootSwitchRetError;
uint8_t ubMcAccessLevel;
uint8_t ubMcCpuCounter = 8;
uint8_t ubMcCpuNumber;

namespace {

McycleClockFn mcClock = nullptr;
bool mcClockStarted = false;
uint64_t uqMcClockCountedUs;  // clock reading up to which the counter has been advanced

uint32_t udMcRetriesSeen;  // the queue's running re-send count, as far as it was attributed

// Re-sends that happened while a bootloader request was in flight belong to the CPU it
// addresses (request byte 1): the first row, the rows connected so far, and the one being
// connected. Probes of absent CPUs and the SDOs to the application belong to no row.
void McycleNoteRetries() {
    const uint32_t total = CqRetryCount();
    const uint32_t added = total - udMcRetriesSeen;
    udMcRetriesSeen = total;
    if (added == 0 || !M16FlashExchangeWaiting()) {
        return;
    }
    const uint8_t address = M16FlashExchangeCpu();
    for (int i = 0; i < MC_CPU_ROWS && i <= ubMcConnectedCpuCnt; ++i) {
        if (CpuData[i].ubCpuAddress == address) {
            CpuData[i].udRetries += added;
            return;
        }
    }
}

// Signal queue, stack and the cycle's own counters; shared by init and reset.
void McycleClearCycleState() {
    for (uint16_t& slot : uwMcSignalQueue) {
        slot = 0;
    }
    for (uint16_t& slot : uwMcStackMemory) {
        slot = 0;
    }
    ubMcFlag[0] = 0;
    ubMcFlag[1] = 0;
    ubMcQueueCounterIn = 0;
    ubMcQueueCounterOut = 0;
    ubMcSignalQueueCounter = 0;
    swStackPointer = 0;
    ubMcCanHandle = 0;
    uwMcycleState = 0;
    udMcWaitTimer = 0;
    ubMcCmdCnt = 0;
    uwMcImageBlockCnt = 0;
    ubMcBootSwitchRetError = 0;
    ptrCpuData = nullptr;
}

void McycleClearCpuRows() {
    for (CpuDataRecord& row : CpuData) {
        row = CpuDataRecord{};
    }
}

// The transfer records own their lists; assigning empty records releases them.
void McycleClearTransferRecords() {
    FlashData = FlashDataRecord{};
    FlashDataNoCrc = FlashDataRecord{};
    CrcData = CrcDataRecord{};
    BlockData = BlockDataRecord{};
    EraseData = EraseDataRecord{};
    cqMcCanData = CqDataElement{};
}

void McycleStartUp() {
    McycleInit();
    CqComQueueInit();
    CommandInit();
    HmiInit();
    McycleProgressForget();
    McycleDefault();
    PBC_InitDeviceConfTable();
    HmiSetLogPriority(HI_PRIO_LOG);
    uwMcycleState = MC_STATE_IDLE;
}

}  // namespace

int MAIN_TIMER_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK) {
        McycleTick();
    }
    return 0;
}

void McycleClockSet(McycleClockFn clock) {
    mcClock = clock;
    mcClockStarted = false;
}

uint32_t McycleClockAdvance() {
    if (mcClock == nullptr) {
        return MC_TICK_MS;
    }
    const uint64_t nowUs = mcClock();
    if (!mcClockStarted || nowUs < uqMcClockCountedUs) {
        // The first tick starts the count; a clock that went back (none should) starts it anew.
        mcClockStarted = true;
        uqMcClockCountedUs = nowUs;
        return 0;
    }
    const uint64_t passedMs = (nowUs - uqMcClockCountedUs) / 1000u;
    if (passedMs > MC_TICK_MAX_GAP_MS) {
        uqMcClockCountedUs = nowUs;
        return MC_TICK_MS;
    }
    uqMcClockCountedUs += passedMs * 1000u;  // the part of a millisecond left over counts next time
    return static_cast<uint32_t>(passedMs);
}

bool McycleWaitOver(uint32_t until) {
    return static_cast<int32_t>(CqTimerGetCurrentTime() - until) >= 0;
}

// The answer the serial receiver is to expect, from the cycle's flags.
static uint8_t McycleRxFormat() {
    if ((ubMcFlag[0] & MCF_SDO_RX0) != 0) {
        return 0;
    }
    if ((ubMcFlag1 & MCF_SDO_RX1) != 0) {
        return 1;
    }
    if ((ubMcFlag[1] & MCF_SDO_RX2) != 0) {
        return 2;
    }
    return CQ_RX_DATA_TELEGRAM;
}

void McycleTick() {
    CqTimerAdvance(McycleClockAdvance());
    CqReadData(McycleRxFormat(), (ubMcFlag[0] & MCF_BLOCK_PENDING) != 0);
    CqHandler();
    McycleStateMachine(McycleSignalQueueGet());
}

void McycleStateMachine(uint16_t signal) {
    McycleNoteRetries();
    if (signal == MC_SIGNAL_INIT) {
        McycleStartUp();
    }
    McycleMachine machine = McycleMachineFor(static_cast<uint8_t>(uwMcycleState >> 8));
    if (machine != nullptr) {
        machine(signal);
    }
    McycleLineWatchStep();
    McycleProgressPush();
}

void McycleBasicStateMachine(uint16_t signal) {
    if ((uwMcycleState & 0xFF) != (MC_STATE_IDLE & 0xFF)) {
        return;
    }
    const uint16_t returnState = McyclePop();
    if (returnState != MC_STACK_EMPTY) {
        uwMcycleState = returnState;  // a sub-machine has finished; the signal is dropped
        return;
    }
    switch (signal) {
        case MC_SIGNAL_CONNECT:
            uwMcycleState = MC_MACHINE_CONNECT_CONTROL;
            break;
        case MC_SIGNAL_FLASH:
            uwMcycleState = MC_MACHINE_FLASH_CONTROL;
            break;
        case MC_SIGNAL_BOOT_UPDATE:
            uwMcycleState = MC_MACHINE_BOOT_UPDATE;
            break;
        case MC_SIGNAL_RESET:
            uwMcycleState = MC_MACHINE_RESET_CONTROL;
            break;
        default:
            return;
    }
    McycleLineWatchStart();
}

void McycleSignalQueuePut(uint16_t signal) {
    if ((ubMcFlag[0] & MCF_QUEUE_FULL) || signal == MC_SIGNAL_NONE) {
        return;
    }
    uwMcSignalQueue[ubMcQueueCounterIn] = signal;
    if (++ubMcSignalQueueCounter == MC_SIGNAL_QUEUE_SIZE) {
        ubMcFlag[0] |= MCF_QUEUE_FULL;
    }
    ubMcQueueCounterIn = ubMcQueueCounterIn == MC_SIGNAL_QUEUE_SIZE - 1 ? 0 : ubMcQueueCounterIn + 1;
}

uint16_t McycleSignalQueueGet() {
    if (ubMcSignalQueueCounter == 0) {
        return MC_SIGNAL_NONE;
    }
    const uint16_t signal = uwMcSignalQueue[ubMcQueueCounterOut];
    uwMcSignalQueue[ubMcQueueCounterOut] = 0;
    --ubMcSignalQueueCounter;
    ubMcFlag[0] &= static_cast<uint8_t>(~MCF_QUEUE_FULL);
    ubMcQueueCounterOut = ubMcQueueCounterOut == MC_SIGNAL_QUEUE_SIZE - 1 ? 0 : ubMcQueueCounterOut + 1;
    return signal;
}

bool McycleResetUnderWay() {
    if ((uwMcycleState & 0xFF00) == MC_MACHINE_RESET_CONTROL) {
        return true;
    }
    for (uint8_t i = 0, at = ubMcQueueCounterOut; i < ubMcSignalQueueCounter; ++i) {
        if (uwMcSignalQueue[at] == MC_SIGNAL_RESET) {
            return true;
        }
        at = at == MC_SIGNAL_QUEUE_SIZE - 1 ? 0 : static_cast<uint8_t>(at + 1);
    }
    return false;
}

void McyclePush(uint16_t state) {
    // The machines nest two deep at most; a push beyond the stack would be a programming error,
    // and dropping it keeps memory intact (the caller then simply does not resume). It is logged
    // so that a run that stops short says why.
    if (swStackPointer < 0 || swStackPointer >= MC_STACK_SIZE) {
        HmiLog("CYCLE: state stack full, return state 0x%04X dropped\n", state);
        return;
    }
    uwMcStackMemory[swStackPointer++] = state;
}

uint16_t McyclePop() {
    if (swStackPointer <= 0) {
        return MC_STACK_EMPTY;
    }
    --swStackPointer;
    const uint16_t state = uwMcStackMemory[swStackPointer];
    uwMcStackMemory[swStackPointer] = 0;
    return state;
}

// The settings of a fresh start; the operator's changes come later through the settings panel.
void McycleDefault() {
    UserDataRecord settings = RecSettings();
    settings.udTime1 = 50;
    settings.udTime2 = 200;
    settings.udTime3 = 200;
    settings.udTime4 = 2000;
    settings.udTime5 = 1000;
    settings.udRetries = 5;
    settings.udSdoTimeout = 500;
    settings.ubOptions |= OPT_BAUD_38400 | OPT_BLOCK_TEST;
    settings.udDeviceCheck = 1;
    settings.udEraseTimeoutMs = USER_ERASE_TIMEOUT_MS;
    RecSettingsSet(settings);
    PBC_Reset(static_cast<uint8_t>(settings.udDeviceCheck));
}

void McycleInit() {
    McycleClearCycleState();
    ubMcFlag1 = 0;
    ubMcConnectedCpuCnt = 0;
    CpuSwitch = 0;
    McycleClearCpuRows();
    RecSettingsSet(UserDataRecord{});
    FwContDataClear();
    McycleClearTransferRecords();
}

void McycleReset() {
    McycleClearCycleState();
    McycleClearCpuRows();
    FwContDataClear();
    McycleClearTransferRecords();
    ubMcFlag[0] &= static_cast<uint8_t>(~MCF_TARGET_RESET);
    uwMcycleState = MC_STATE_IDLE;
}

void McycleClrConnection() {
    ptrCpuData = nullptr;
    McycleClearCpuRows();
    // The rows are gone, so no target counts as connected any more; left set, the flash and
    // reset commands would start runs on empty rows over a closed line.
    ubMcFlag[1] &= static_cast<uint8_t>(~MCF_CONNECTED);
    ubMcConnectedCpuCnt = 0;
    McycleClearTransferRecords();
    ubMcFlag[0] &= static_cast<uint8_t>(~MCF_TARGET_RESET);
    uwMcycleState = MC_STATE_IDLE;
}
