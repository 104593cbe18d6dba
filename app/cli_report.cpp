#include "cli_report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "cli_link.h"
#include "cli_log_file.h"
#include "cli_session.h"
#include "cli_version_text.h"
#include "cycle/mcycle_bar_text.h"
#include "cycle/mcycle_cpu_text.h"
#include "cycle/mcycle_line_watch.h"
#include "cycle/mcycle_progress.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "platform/console.h"
#include "records/rec_text.h"

namespace {

bool cliProgressShown;

std::string CliFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string CliFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = RecFormatV(format, args);
    va_end(args);
    return text;
}

const char* CliCpuResult(uint8_t result) {
    switch (result) {
        case MC_CPU_PROGRAMMED:
            return "programmed, verified";
        case MC_CPU_SKIPPED:
            return "skipped, identical";
        case MC_CPU_ERASED:
            return "erased";
        case MC_CPU_UPDATED:
            return "programmed, bootloader updated";
        case MC_CPU_RESET:
            return "reset";
        case MC_CPU_FAILED:
            return "FAILED";
        default:
            return "not reached";
    }
}

// Requests re-sent to the CPU since the connect: a count that grows points to a bad line.
unsigned CliCpuRetries(uint8_t address) {
    for (int i = 0; i < McycleConnectedCpuCount() && i < MC_CPU_ROWS; ++i) {
        if (McycleCpu(i).ubCpuAddress == address) {
            return McycleCpu(i).udRetries;
        }
    }
    return 0;
}

}  // namespace

void CliPrintCpus(bool print) {
    std::string text =
        CliFormat("\nCPU  %-10s %-10s %-10s %7s\n", "name", "bootloader", "firmware", "retries");
    for (int i = 0; i < McycleConnectedCpuCount(); ++i) {
        const CpuDataRecord& cpu = McycleCpu(i);
        text += CliFormat("%-4d %-10s %-10s %-10s %7u\n", cpu.ubCpuAddress, cpu.chCpuName,
                          McycleCpuBootText(cpu).c_str(), McycleCpuFirmwareText(cpu).c_str(),
                          static_cast<unsigned>(cpu.udRetries));
    }
    CliShow(text, print);
}

// The log's lines go to stdout as well, so the progress line lives on stderr, and only when both
// are a terminal: a script reading either sees plain text.
void CliShowProgress() {
    if (!PlatformIsTerminal(PLATFORM_STDERR) || !PlatformIsTerminal(PLATFORM_STDOUT)) {
        return;
    }
    McProgressRecord progress;
    McycleGetProgress(progress);
    constexpr int width = 30;
    // A silent line is said in the bar's place, in connect, erase, programming, checksum and reset
    // alike, within 79 columns.
    const std::string silent = McycleLineNotice(true);
    if (!silent.empty()) {
        std::fprintf(stderr, "\r%-79.79s", silent.c_str());
        std::fflush(stderr);
        cliProgressShown = true;
        return;
    }
    if (!progress.bActive) {
        // A connect going on shows its phase ("Connecting: looking for CPU 3 of 8") in the bar's place.
        const McBarRecord bar = McycleBarNow();
        if (bar.state != UI_PROGRESS_RUNNING || bar.text.empty()) {
            CliClearProgress();
            return;
        }
        std::fprintf(stderr, "\r[%-*s] %3d%%  %-38.38s", width,
                     std::string(bar.percent * width / 100, '#').c_str(), bar.percent, bar.text.c_str());
        std::fflush(stderr);
        cliProgressShown = true;
        return;
    }
    const int filled = progress.ubPercent * width / 100;
    if (progress.chWait[0] != '\0') {
        // A wait names its CPU and counts its seconds and tries, in place of the bar; within 79
        // columns, so that a terminal does not wrap the line and "\r" finds its start.
        std::fprintf(stderr, "\r%3d%%  %-72.72s", progress.ubPercent, progress.chWait);
    } else {
        // The CPU by its address, as the tables name it.
        const int row = progress.ubCpuRow;
        const int address =
            row >= 1 && row <= McycleConnectedCpuCount() ? McycleCpu(row - 1).ubCpuAddress : row;
        std::fprintf(stderr, "\r[%-*s] %3d%%  CPU %d: %-20s%12s", width, std::string(filled, '#').c_str(),
                     progress.ubPercent, address, progress.chPhase, "");
    }
    std::fflush(stderr);
    cliProgressShown = true;
}

void CliClearProgress() {
    if (cliProgressShown) {
        std::fprintf(stderr, "\r%-79s\r", "");
        std::fflush(stderr);
        cliProgressShown = false;
    }
}

std::string CliBeforeCell(const McRunCpuRecord& cpu) {
    if (cpu.ubBefore == MC_BEFORE_CORRUPT) {
        return "corrupt";
    }
    return cpu.ubBefore == MC_BEFORE_EMPTY
               ? "-"
               : CliVersionCell(cpu.uwFirmwareMajorBefore, cpu.uwFirmwareMinorBefore);
}

std::string CliAfterCell(const McRunCpuRecord& cpu) {
    switch (cpu.ubApplication) {
        case MC_APP_ERASED:
            return cpu.ubResult == MC_CPU_ERASED ? "-" : "erased";
        case MC_APP_PARTLY_WRITTEN:
            return "partly written";
        case MC_APP_ERASE_UNCONFIRMED:
            return "erase not confirmed";
        case MC_APP_VERIFIED:
            return CliVersionCell(cpu.uwFirmwareMajorAfter, cpu.uwFirmwareMinorAfter);
        default:
            return CliBeforeCell(cpu);
    }
}

std::string CliResetLine() {
    const McRunResultRecord& run = McycleRunResult();
    if (McycleRunSucceeded()) {
        return "Reset: OK";
    }
    return std::string("Reset: FAILED") + (run.chWhy[0] != '\0' ? " (" + std::string(run.chWhy) + ")" : "");
}

void CliPrintRunSummary(const McRunResultRecord& run, const std::string& resetLine, const std::string& reason,
                        bool print) {
    if (run.ubResult == MC_RUN_NONE) {
        return;
    }
    const char* kind = run.ubKind == MC_RUN_KIND_ERASE   ? "erase"
                       : run.ubKind == MC_RUN_KIND_RESET ? "reset"
                                                         : "flash";
    const bool good = reason.empty();
    std::string text =
        CliFormat("\nSummary of the %s run: %s, %u s\n", kind, good ? "OK" : "FAILED", run.udSeconds);
    text += CliFormat("%-4s %-9s %-14s %-14s %-10s %10s %6s %7s  %s\n", "CPU", "name", "before", "after",
                      "bootloader", "bytes", "s", "retries", "result");
    for (int i = 0; i < run.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        const McRunCpuRecord& cpu = run.cpu[i];
        std::string result = CliCpuResult(cpu.ubResult);
        if (cpu.ubResult == MC_CPU_FAILED) {
            result += ": " + CliCpuFailReason(cpu);
        }
        text += CliFormat("%-4d %-9s %-14s %-14s %-10s %10u %6.2f %7u  %s\n", cpu.ubCpuAddress, cpu.chCpuName,
                          CliBeforeCell(cpu).c_str(), CliAfterCell(cpu).c_str(),
                          CliVersionCell(cpu.uwBootloaderMajorAfter, cpu.uwBootloaderMinorAfter).c_str(),
                          cpu.udBytesProgrammed, cpu.udMilliseconds / 1000.0, CliCpuRetries(cpu.ubCpuAddress),
                          result.c_str());
    }
    if (!resetLine.empty()) {
        text += resetLine + "\n";
    }
    text += CliConnectTimeLine() + "\n" + CliTransferLine() + "\n";
    if (!good) {
        text += "Why: " + reason + "\n";
    }
    CliShow(text, print);
}

std::string CliCpuFailReason(const McRunCpuRecord& cpu) {
    const std::string reason = cpu.chFailReason[0] != '\0' ? cpu.chFailReason : "unknown";
    // The cycle knows only that it was asked to stop; the signal tells by whom.
    return reason == "aborted by user" && CliInterrupted() ? CliStopReason() : reason;
}
