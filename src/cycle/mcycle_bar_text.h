#pragma once
// What the progress bar shows, composed from the cycle's records: the run going on ("ZQ1_N060:
// programming, about 1:20 left"), the connect going on ("Connecting: looking for CPU 3 of 8"),
// else the result of whichever of the two came last, kept until the next one starts ("3 of 3
// CPUs verified", "Failed at ZQ1_N060: CRC verification", "Connected: 3 CPUs"). Nothing since
// the start, or a reset: an empty bar.

#include <string>

#include "ui/ui.h"

struct McBarRecord {
    int percent;
    std::string text;
    UiProgressState state;
};

McBarRecord McycleBarNow();
// The program started afresh, or a file that fits was opened: no result to show.
void McycleBarForget();
// A file was refused at open: the bar turns red with "Refused: " and the cause until the next
// connect or run.
void McycleBarFileRefused(const std::string& why);
