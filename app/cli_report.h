#pragma once
// What the headless front end prints besides the log: the CPU table, a progress line while a
// run goes on (on a terminal only), and the summary of a flash, erase or reset run.

void CliPrintCpus();
void CliShowProgress();
void CliClearProgress();
void CliPrintRunSummary();
