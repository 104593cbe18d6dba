// The cycle's state as the other modules see it: questions answered from the cycle flags and
// records, and the settings a command makes before the cycle takes its signal.

#include "cycle/mcycle_internal.h"

bool McycleIsIdle() {
    return uwMcycleState == MC_STATE_IDLE && swStackPointer == 0 && ubMcSignalQueueCounter == 0;
}

uint16_t McycleState() {
    return uwMcycleState;
}

bool McycleIsConnected() {
    return (ubMcFlag[1] & MCF_CONNECTED) != 0;
}

bool McycleFirmwareReady() {
    return (ubMcFlag1 & MCF_FW_READY) != 0;
}

// Both bits are cleared before either is set, so nothing of the previously opened file survives.
// The two arguments act independently: a boot image that is not ready still sets MCF_BOOT_IMAGE.
void McycleSetFirmwareReady(bool ready, bool bootImage) {
    ubMcFlag1 &= static_cast<uint8_t>(~(MCF_BOOT_IMAGE | MCF_FW_READY));
    if (ready) {
        ubMcFlag1 |= MCF_FW_READY;
    }
    if (bootImage) {
        ubMcFlag1 |= MCF_BOOT_IMAGE;
    }
}

bool McycleTargetWasReset() {
    return (ubMcFlag[0] & MCF_TARGET_RESET) != 0;
}

uint8_t McycleAccessLevel() {
    return ubMcAccessLevel;
}

void McycleSetAccessLevel(uint8_t level) {
    ubMcAccessLevel = level;
}

void McycleSetCpuRows(uint8_t rows) {
    ubMcCpuCounter = rows;
}

uint8_t McycleCpuRows() {
    return ubMcCpuCounter;
}

// The erase-only flag is written both ways, so a flash that follows an erase does not inherit it.
// It is set before the signal is queued, because both kinds of run share MC_SIGNAL_FLASH and
// differ only in this flag.
void McycleStartFlash(bool eraseOnly) {
    if (eraseOnly) {
        ubMcFlag[1] |= MCF_ERASE_ONLY;
    } else {
        ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ERASE_ONLY);
    }
    McycleSignalQueuePut(MC_SIGNAL_FLASH);
}

void McycleStartReset(bool quitAfterReset) {
    ubMcCpuNumber = 0;
    if (quitAfterReset) {
        ubMcFlag[1] |= MCF_QUIT_AFTER_RESET;
    }
    McycleSignalQueuePut(MC_SIGNAL_RESET);
}

void McycleRequestAbort() {
    ubMcFlag[1] |= MCF_ABORT;
}

void McycleRequestStop() {
    ubMcFlag[1] |= MCF_ABORT | MCF_STOP_RUN;
}

// Compares high bytes only, so the argument must have a zero low byte: 0x0700 matches a state word
// of 0x0712, while passing 0x0712 itself would match nothing.
bool McycleMachineActive(uint16_t machine) {
    const auto high = [](uint16_t state) { return static_cast<uint16_t>(state & 0xFF00U); };
    if (high(uwMcycleState) == machine) {
        return true;
    }
    // Entries below swStackPointer are the waiting states; anything above is left over from
    // earlier pushes.
    for (int16_t i = 0; i < swStackPointer; ++i) {
        if (high(uwMcStackMemory[i]) == machine) {
            return true;
        }
    }
    return false;
}

uint8_t McycleConnectedCpuCount() {
    return ubMcConnectedCpuCnt;
}

// Hands out the cycle's own record, not a copy, so later steps show through the reference. The
// index is not checked here; the caller keeps it in range.
const CpuDataRecord& McycleCpu(int index) {
    return CpuData[index];
}

const McRunResultRecord& McycleRunResult() {
    return McRunResult;
}
