#pragma once
// One notion of "the line is silent": while the cycle awaits an answer of the node, no valid
// answer has come (damaged ones do not count) for MC_LINE_SILENT_SHOWN_MS or more. Then the
// window's bar and status line and the command line's progress line say so, with the seconds
// since the node's last valid answer (or since the activity began, when that is later), and the
// log says so once when it starts and every MC_LINE_SILENT_LOG_MS while it lasts. Probes of
// addresses and speeds where no CPU may answer (the connect's search, the bootloader switch) do
// not start a silence; they go on with one that a request before them began.

#include <cstdint>
#include <string>

constexpr uint32_t MC_LINE_SILENT_SHOWN_MS = 2000;
constexpr uint32_t MC_LINE_SILENT_LOG_MS = 30000;

// An activity (connect, flash or erase run, bootloader update, reset) begins.
void McycleLineWatchStart();
// Once per main-timer tick, after the machine's step.
void McycleLineWatchStep();
// How long the node has been silent, in ms, while that is said; 0 while it is not.
uint32_t McycleLineSilentMs();
// What the window and the progress line say while the node is silent: "no answer from node 17
// since 8 s", or while a CPU erases the erase's own words, which say both ("CPU 18: no answer for
// 55 s: erasing, or the line is dead (its erase may take up to 200 s, try 1 of 6)"); a compact
// form fits a 79-column progress line. "" while the node is not silent.
std::string McycleLineNotice(bool compact = false);
