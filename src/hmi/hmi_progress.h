#pragma once
// The main panel's progress bar: follows a running flash, erase or bootloader update.

// Called on every text-timer tick; touches the bar only when what it shows changes.
void HmiShowProgress();
