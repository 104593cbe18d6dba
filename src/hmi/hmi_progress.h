#pragma once
// The main panel's progress bar: shows what the cycle last pushed (the run or connect going on,
// or the result of the last one); an empty bar without text when there is none.

#include <string>

#include "ui/ui.h"

// Notes what the bar is to show; the next text-timer tick shows it.
void HmiSetProgress(int percent, const std::string& text, UiProgressState state = UI_PROGRESS_RUNNING);
// A text shown instead of the running bar's own while not empty ("no answer from node 17 since
// 8 s"); a result is always shown as pushed.
void HmiSetProgressNotice(const std::string& notice);
// Called on every text-timer tick; touches the bar only when what it shows changes.
void HmiShowProgress();
// Forgets what was pushed: nothing runs.
void HmiProgressClear();
