#pragma once
// The main panel's progress bar: shows what the running flash, erase or bootloader update
// last pushed; 0 and no text when none runs.

#include <string>

// Notes what the bar is to show; the next text-timer tick shows it.
void HmiSetProgress(int percent, const std::string& text);
// Called on every text-timer tick; touches the bar only when what it shows changes.
void HmiShowProgress();
// Forgets what was pushed: nothing runs.
void HmiProgressClear();
