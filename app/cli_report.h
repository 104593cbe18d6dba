#pragma once
// What the headless front end prints besides the log: the CPU table, a progress line while a
// run goes on (on a terminal only), and the summary of a flash, erase or reset run.

// The CPU table: on stdout when `print`, into the log either way.
void CliPrintCpus(bool print);
void CliShowProgress();
void CliClearProgress();
#include <string>

#include "cycle/mcycle_run_result.h"

// The summary of a run: its CPUs, the connect time, the reset asked for after it ("" when none
// ran), the transfer line, and why it failed; on stdout when `print`, into the log either way.
void CliPrintRunSummary(const McRunResultRecord& run, const std::string& resetLine, const std::string& reason,
                        bool print);
// "Reset: OK" or "Reset: FAILED (CPU 19 (VY5_M060) failed: no answer to the reset)", from the run just ended.
std::string CliResetLine();
// "P0281-03", "-", "erased", "partly written", "corrupt": what a CPU held before and after a run.
std::string CliBeforeCell(const McRunCpuRecord& cpu);
std::string CliAfterCell(const McRunCpuRecord& cpu);
// Why a failed CPU failed, as its summary row and record say it ("unknown" when the run did not
// say; how it was stopped when a signal stopped it).
std::string CliCpuFailReason(const McRunCpuRecord& cpu);
