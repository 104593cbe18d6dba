#pragma once
// The machines of a flash, erase, reset or bootloader-update run.

#include <cstdint>

void McycleFlashStateMachine(uint16_t signal);               // 0x07: one pass of blocks into a CPU
void McycleBootloaderUpdateStateMachine(uint16_t signal);    // 0x0B: the update program replaces the bootloader
void McycleResetControlStateMachine(uint16_t signal);        // 0x0C: reset every CPU, last found first
void McycleEraseStateMachine(uint16_t signal);               // 0x0D: erase the ranges of EraseData
void McycleFlashControlStateMachine(uint16_t signal);        // 0x0E: flash or erase every CPU

// Result of the last bootloader update: 0 = new bootloader in place with the image's revision
// and the application area empty, 1 = anything else.
extern uint8_t ubMcBootUpdateError;
