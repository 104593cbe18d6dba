#pragma once
// The machines of a flash, erase, reset or bootloader-update run.

#include <cstddef>
#include <cstdint>
#include <string>

void McycleFlashStateMachine(uint16_t signal);             // 0x07: one pass of blocks into a CPU
void McycleBootloaderUpdateStateMachine(uint16_t signal);  // 0x0B: the update program replaces the bootloader
void McycleResetControlStateMachine(uint16_t signal);      // 0x0C: reset every CPU, last found first
void McycleEraseStateMachine(uint16_t signal);             // 0x0D: erase the ranges of EraseData
void McycleFlashControlStateMachine(uint16_t signal);      // 0x0E: flash or erase every CPU
// Flash control has been through every CPU and ends the run next.
bool McycleFlashControlFinishing();

// What a running erase waits for and since when, as "waiting for CPU 0 to finish erasing: 45 s
// of 200 s, try 2 of 6". False (and text empty) when the erase machine has no request out.
bool McycleEraseWaitText(char* text, std::size_t size);
// Forgets what the CPUs' erases took; at every connect.
void McycleEraseForget();
// While an erase request's answer is awaited and the node has been silent for silentMs: the words
// that say both a long erase and a dead line ("CPU 18: no answer for 55 s: erasing, or the line is
// dead (its erase may take up to 200 s, try 1 of 6)"), or a compact form for a 79-column line.
// False while the erase awaits nothing.
bool McycleEraseSilenceText(uint32_t silentMs, bool compact, std::string& text);
// How the last erase ended, beyond EraseData.ubError.
struct McEraseEndRecord {
    bool bRequested = false;  // an erase request went out: the CPU may have erased, all or part
    bool bStopped = false;    // the operator stopped the wait: the erase is not confirmed
    bool bNoAnswer = false;   // the tries ran out without a valid answer to the size or erase request
    std::string words;        // then: "no answer to the erase request (6 tries of 200 s)"
};
const McEraseEndRecord& McycleEraseEnd();
