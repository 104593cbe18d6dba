/*
 * Turns the cycle's state into one bar record of percent, text and colour state, computed afresh
 * on each call of McycleBarNow. An active run comes first, then a connect under way, then the
 * result of whatever ubMcBarLast names. That variable is updated as a side effect of composing the
 * bar, so a run or connect leaves its result behind only if the bar was composed while it was
 * going on. The helpers only read the records of the cycle, the connect and the run.
 */
#include "cycle/mcycle_bar_text.h"

#include <cstdint>
#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_connect_outcome.h"
#include "cycle/mcycle_file_fit.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_progress.h"
#include "cycle/mcycle_run_result.h"
#include "records/rec_user_data.h"

namespace {

// What the bar showed going on last, so an idle bar shows that one's result.
constexpr uint8_t MC_BAR_NOTHING = 0;
constexpr uint8_t MC_BAR_RUN = 1;
constexpr uint8_t MC_BAR_CONNECT = 2;
constexpr uint8_t MC_BAR_FILE = 3;  // a file refused at open

uint8_t ubMcBarLast = MC_BAR_NOTHING;
std::string chMcBarFileRefused;  // "Refused: ..." while the bar shows a refused file

std::string McycleCpus(unsigned count) {
    return std::to_string(count) + (count == 1 ? " CPU" : " CPUs");
}

// Minutes and seconds, with the seconds padded to two digits: 65 gives ", about 1:05 left" and 80
// gives ", about 1:20 left".
std::string McycleTimeLeft(uint32_t seconds) {
    const uint32_t minutes = seconds / 60;
    const uint32_t rest = seconds % 60;
    return ", about " + std::to_string(minutes) + (rest < 10 ? ":0" : ":") + std::to_string(rest) + " left";
}

// A wait text replaces the whole line, including the time left. Otherwise the CPU's name, or its
// row number while the name is empty, is followed by the phase; zero seconds left means no
// estimate is shown.
McBarRecord McycleBarRunning(const McProgressRecord& progress) {
    std::string text = progress.chWait;  // names the CPU itself
    if (text.empty()) {
        const std::string name = progress.chCpuName[0] != '\0' ? std::string(progress.chCpuName)
                                                               : "CPU " + std::to_string(progress.ubCpuRow);
        text = name + ": " + progress.chPhase;
        if (progress.udSecondsLeft > 0) {
            text += McycleTimeLeft(progress.udSecondsLeft);
        }
    }
    return McBarRecord{progress.ubPercent, text, UI_PROGRESS_RUNNING};
}

// The switch machine may hold the state word itself or wait on the stack beneath a machine it
// started, so both places are searched.
bool McycleConnectIsSwitching() {
    if (static_cast<uint8_t>(uwMcycleState >> 8) == (MC_MACHINE_SWITCH_BOOT >> 8)) {
        return true;
    }
    for (int16_t i = 0; i < swStackPointer; ++i) {
        if (static_cast<uint8_t>(uwMcStackMemory[i] >> 8) == (MC_MACHINE_SWITCH_BOOT >> 8)) {
            return true;
        }
    }
    return false;
}

McBarRecord McycleBarConnecting() {
    const McConnectOutcomeRecord& outcome = McycleConnectOutcome();
    // A total of 0 counts as 1, which keeps the division below defined. The position is zero-based
    // and held at the last CPU: 2 of 8 gives 25 percent and "CPU 3 of 8", and 8 of 8 is held at 7,
    // giving 87 percent, so a search under way does not show 100.
    const unsigned of = outcome.ubLookingOf > 0 ? outcome.ubLookingOf : 1;
    const unsigned at = outcome.ubLookingAt < of ? outcome.ubLookingAt : of - 1;
    const int percent = static_cast<int>(at * 100 / of);
    if (McycleConnectIsSwitching()) {
        return McBarRecord{percent, "Connecting: switching to bootloader", UI_PROGRESS_RUNNING};
    }
    return McBarRecord{percent,
                       "Connecting: looking for CPU " + std::to_string(at + 1) + " of " + std::to_string(of),
                       UI_PROGRESS_RUNNING};
}

McBarRecord McycleBarConnectResult() {
    const McConnectOutcomeRecord& outcome = McycleConnectOutcome();
    // A good outcome counts only while the connection still stands; once the connected flag is
    // gone the bar falls through to empty rather than claim a connection.
    if (outcome.ubResult == MC_CONNECT_OK && McycleIsConnected()) {
        return McBarRecord{100, "Connected: " + McycleCpus(McycleConnectedCpuCount()), UI_PROGRESS_OK};
    }
    if (outcome.ubResult == MC_CONNECT_FAILED) {
        return McBarRecord{100, "No connection: " + std::string(outcome.chWhy), UI_PROGRESS_FAILED};
    }
    return McBarRecord{0, std::string(), UI_PROGRESS_IDLE};
}

std::string McycleSucceededText(const McRunResultRecord& run) {
    unsigned programmed = 0;
    unsigned skipped = 0;
    unsigned erased = 0;
    // The count from the record is also bounded by MC_CPU_ROWS, so the loop stays inside the
    // table.
    for (unsigned i = 0; i < run.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        const uint8_t result = run.cpu[i].ubResult;
        programmed += result == MC_CPU_PROGRAMMED || result == MC_CPU_UPDATED ? 1 : 0;
        skipped += result == MC_CPU_SKIPPED ? 1 : 0;
        erased += result == MC_CPU_ERASED ? 1 : 0;
    }
    if (run.ubKind == MC_RUN_KIND_ERASE) {
        return std::to_string(erased) + " of " + McycleCpus(run.ubCpuCount) + " erased";
    }
    // Any skipped CPU changes the wording: three CPUs with one skipped give "1 skipped, 2
    // programmed", with none skipped "3 of 3 CPUs verified".
    if (skipped > 0) {
        return std::to_string(skipped) + " skipped, " + std::to_string(programmed) + " programmed";
    }
    return std::to_string(programmed) + " of " + McycleCpus(run.ubCpuCount) + " verified";
}

// The CPU a stopped run was at: the one it marked, else the first it had not reached.
std::string McycleStoppedText(const McRunResultRecord& run) {
    // The order of the two values matters: the whole table is searched for a failed CPU before an
    // unreached one is accepted, even if the unreached one has a lower row.
    for (uint8_t wanted : {MC_CPU_FAILED, MC_CPU_NOT_DONE}) {
        for (unsigned i = 0; i < run.ubCpuCount && i < MC_CPU_ROWS; ++i) {
            if (run.cpu[i].ubResult == wanted) {
                return "Stopped at " + std::string(run.cpu[i].chCpuName);
            }
        }
    }
    return "Stopped";
}

// Goes from the most specific explanation to the least: a stop, a silent target, a file that does
// not fit, the first failed CPU, then the log. A branch whose detail text is empty falls through
// to the next, so the bar does not end in a bare colon.
std::string McycleFailedText(const McRunResultRecord& run) {
    if (run.ubCause == MC_RUN_CAUSE_ABORTED) {
        return McycleStoppedText(run);
    }
    const std::string how = run.ubResult == MC_RUN_REFUSED ? "Refused" : "Failed";
    if (run.ubCause == MC_RUN_CAUSE_NO_ANSWER && run.chWhy[0] != '\0') {
        return how + ": " + run.chWhy;  // the cause as the log and the command line say it
    }
    if (run.ubCause == MC_RUN_CAUSE_FILE) {
        const McFileFitRecord fit = McycleFileFit();
        if (fit.bChecked && !fit.why.empty()) {
            return how + ": file does not fit node " + std::to_string(RecSettings().ubNodeNo) + ": " +
                   fit.why;
        }
    }
    for (unsigned i = 0; i < run.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        const McRunCpuRecord& cpu = run.cpu[i];
        if (cpu.ubResult == MC_CPU_FAILED) {
            const std::string reason(cpu.chFailReason);
            return how + " at " + std::string(cpu.chCpuName) + (reason.empty() ? "" : ": " + reason);
        }
    }
    // Reached when the file was the cause but the fit check left no reason and no CPU is marked as
    // failed.
    if (run.ubCause == MC_RUN_CAUSE_FILE) {
        return how + ": file does not fit the node";
    }
    return how + ": see the log";
}

// The result of the last flash or erase run in a few words; ok tells its colour.
std::string McycleRunResultText(bool& ok) {
    const McRunResultRecord& run = McycleRunResult();
    // Both the record's result and McycleRunSucceeded must agree before the text and colour report
    // success.
    ok = run.ubResult == MC_RUN_OK && McycleRunSucceeded();
    return ok ? McycleSucceededText(run) : McycleFailedText(run);
}

}  // namespace

McBarRecord McycleBarNow() {
    McProgressRecord progress;
    McycleGetProgress(progress);
    if (progress.bActive) {
        ubMcBarLast = MC_BAR_RUN;
        return McycleBarRunning(progress);
    }
    // The bottom stack entry is the outermost machine, the one that started the others; with an
    // empty stack it is the state word. While connect control waits in slot 0 as 0x03xx and the
    // switch machine runs as 0x08xx, this gives 0x03, so the bar still shows a connect.
    const uint8_t outer =
        static_cast<uint8_t>((swStackPointer > 0 ? uwMcStackMemory[0] : uwMcycleState) >> 8);
    if (outer == (MC_MACHINE_CONNECT_CONTROL >> 8)) {
        ubMcBarLast = MC_BAR_CONNECT;
        return McycleBarConnecting();
    }
    // A reset drops the remembered result, so the bar stays empty afterwards although the run
    // record may still hold the last run.
    if (outer == (MC_MACHINE_RESET_CONTROL >> 8)) {
        ubMcBarLast = MC_BAR_NOTHING;
    }
    if (ubMcBarLast == MC_BAR_CONNECT) {
        return McycleBarConnectResult();
    }
    if (ubMcBarLast == MC_BAR_FILE) {
        return McBarRecord{100, chMcBarFileRefused, UI_PROGRESS_FAILED};
    }
    const McRunResultRecord& run = McycleRunResult();
    const bool ended =
        run.ubResult == MC_RUN_OK || run.ubResult == MC_RUN_FAILED || run.ubResult == MC_RUN_REFUSED;
    // The run record is used only if a run was the last thing shown, has ended, and was a flash or
    // an erase; otherwise the bar is empty.
    if (ubMcBarLast != MC_BAR_RUN || !ended ||
        (run.ubKind != MC_RUN_KIND_FLASH && run.ubKind != MC_RUN_KIND_ERASE)) {
        return McBarRecord{0, std::string(), UI_PROGRESS_IDLE};
    }
    bool ok = false;
    const std::string text = McycleRunResultText(ok);
    // A run ended by a stop request gets its own state, so it is not coloured as a failure.
    if (!ok && run.ubCause == MC_RUN_CAUSE_ABORTED) {
        return McBarRecord{100, text, UI_PROGRESS_STOPPED};
    }
    return McBarRecord{100, text, ok ? UI_PROGRESS_OK : UI_PROGRESS_FAILED};
}

void McycleBarForget() {
    ubMcBarLast = MC_BAR_NOTHING;
    chMcBarFileRefused.clear();
}

void McycleBarFileRefused(const std::string& why) {
    ubMcBarLast = MC_BAR_FILE;
    chMcBarFileRefused = "Refused: " + why;
    McycleProgressPush();  // at once, as the open command's log lines
}
