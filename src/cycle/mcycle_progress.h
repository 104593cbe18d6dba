#pragma once
// How far a flash, erase or bootloader-update run has come, for progress bars: read from the
// state word, the state stack and the records the run works on; nothing here changes them, and
// the percentage of a run never goes back.

#include <cstdint>

struct McProgressRecord {
    bool bActive;            // a flash, erase or update run is going on
    uint8_t ubPercent;       // of the whole run, each CPU weighted by its image's bytes, and by block
    uint8_t ubCpuRow;        // CPU table row worked on, from 1
    const char* chPhase;     // "preparing", "erasing", "programming", "verifying", "updating bootloader"
    char chWait[80];         // while an erase request is out: what is awaited and how long, else ""
    char chCpuName[9];       // of the CPU worked on
    uint32_t udSecondsLeft;  // estimate once a few blocks are through, else 0
};

void McycleGetProgress(McProgressRecord& progress);
// Hands the progress bar's percentage, text and colour to the operator interface when they
// changed: the run or connect going on, else the result of the last one (mcycle_bar_text.h).
void McycleProgressPush();
// The operator interface started afresh: the next push hands the progress on, changed or not.
void McycleProgressForget();
