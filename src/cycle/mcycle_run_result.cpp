/*
 * Keeps the outcome of one run: its kind, result and cause, and a row for each connected CPU. The
 * start call empties the record and copies the CPU table into it; the failure helpers then mark
 * rows and note why the run failed. The first reason noted is kept, for a CPU as for the run, so
 * later consequences do not hide the original fault. Success is judged from the run's result and
 * the CPU rows together.
 */
#include "cycle/mcycle_run_result.h"

#include <cstdio>
#include <cstring>

#include "cycle/mcycle_internal.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"

McRunResultRecord McRunResult = {MC_RUN_KIND_NONE, MC_RUN_NONE, 0, 0, {}, MC_RUN_CAUSE_NONE, {}};

namespace {

bool McycleRunCpuGood(uint8_t result) {
    switch (result) {
        case MC_CPU_PROGRAMMED:
        case MC_CPU_SKIPPED:
        case MC_CPU_ERASED:
        case MC_CPU_UPDATED:
        case MC_CPU_RESET:
            return true;
        default:
            return false;
    }
}

}  // namespace

void McycleRunResultClear() {
    McRunResult = McRunResultRecord{};
    McRunResult.ubResult = MC_RUN_NONE;
}

void McycleRunResultStart(uint8_t kind) {
    // Must come before the rows are filled: the failure helpers write only into empty texts, so a
    // reason left from the run before would block the new one.
    McycleRunResultClear();
    McRunResult.ubKind = kind;
    McRunResult.ubResult = MC_RUN_RUNNING;
    McRunResult.ubCpuCount = ubMcConnectedCpuCnt <= MC_CPU_ROWS ? ubMcConnectedCpuCnt : MC_CPU_ROWS;
    for (uint8_t i = 0; i < McRunResult.ubCpuCount; ++i) {
        const CpuDataRecord& row = CpuData[i];
        McRunCpuRecord& cpu = McRunResult.cpu[i];
        std::memcpy(cpu.chCpuName, row.chCpuName, sizeof(cpu.chCpuName));
        cpu.chCpuName[sizeof(cpu.chCpuName) - 1] = '\0';
        cpu.ubCpuAddress = row.ubCpuAddress;
        cpu.uwFirmwareMajorBefore = row.uwFirmwareMajor;
        cpu.uwFirmwareMinorBefore = row.uwFirmwareMinor;
        // The versions after the run start equal to those before it, so a CPU whose entry is not
        // written again shows no change.
        cpu.uwFirmwareMajorAfter = row.uwFirmwareMajor;
        cpu.uwFirmwareMinorAfter = row.uwFirmwareMinor;
        cpu.uwBootloaderMajorBefore = row.uwBootloaderMajor;
        cpu.uwBootloaderMinorBefore = row.uwBootloaderMinor;
        cpu.uwBootloaderMajorAfter = row.uwBootloaderMajor;
        cpu.uwBootloaderMinorAfter = row.uwBootloaderMinor;
        cpu.ubBefore = McycleCpuApplicationState(row);
    }
}

// A run without CPUs is no success. A CPU not done is accepted only behind an updated one in row
// order: updated, not done gives true, but not done, updated gives false.
bool McycleRunSucceeded() {
    if (McRunResult.ubResult != MC_RUN_OK || McRunResult.ubCpuCount == 0) {
        return false;
    }
    bool updated = false;
    for (uint8_t i = 0; i < McRunResult.ubCpuCount; ++i) {
        const uint8_t result = McRunResult.cpu[i].ubResult;
        if (result == MC_CPU_NOT_DONE && updated) {
            continue;
        }
        if (!McycleRunCpuGood(result)) {
            return false;
        }
        updated = updated || result == MC_CPU_UPDATED;
    }
    return true;
}

void McycleRunCpuFail(McRunCpuRecord& cpu, const char* reason) {
    cpu.ubResult = MC_CPU_FAILED;
    // The result becomes failed on each call, but the text is written only once; a longer reason
    // is cut to the field's size.
    if (cpu.chFailReason[0] == '\0' && reason != nullptr) {
        std::snprintf(cpu.chFailReason, sizeof(cpu.chFailReason), "%s", reason);
    }
}

void McycleRunCpuFailAt(uint8_t cpuAddress, const char* reason) {
    for (uint8_t i = 0; i < McRunResult.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        if (McRunResult.cpu[i].ubCpuAddress == cpuAddress) {
            McycleRunCpuFail(McRunResult.cpu[i], reason);
            return;
        }
    }
}

void McycleRunWhy(uint8_t cause, const char* why) {
    // Cause and text are guarded separately: after a call with MC_RUN_CAUSE_NONE and a text, a
    // later call can still set the cause while the first text stays.
    if (McRunResult.ubCause == MC_RUN_CAUSE_NONE) {
        McRunResult.ubCause = cause;
    }
    if (McRunResult.chWhy[0] == '\0' && why != nullptr) {
        std::snprintf(McRunResult.chWhy, sizeof(McRunResult.chWhy), "%s", why);
    }
}

std::string McycleNoAnswerReason(uint8_t cpuAddress, const char* cpuName, const std::string& words) {
    std::string name(cpuName != nullptr ? cpuName : "");
    // Cuts trailing blanks. For an empty or all-blank name the search returns npos, which plus 1
    // wraps to 0, so the name becomes empty and its brackets are left out.
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    return "CPU " + std::to_string(cpuAddress) + (name.empty() ? "" : " (" + name + ")") + ": " + words +
           ": line or node dead?";
}

void McycleRunNoAnswer(uint8_t cpuAddress, const std::string& words, const char* logPrefix) {
    const char* name = "";
    for (uint8_t i = 0; i < McRunResult.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        if (McRunResult.cpu[i].ubCpuAddress == cpuAddress) {
            name = McRunResult.cpu[i].chCpuName;
        }
    }
    const std::string why = McycleNoAnswerReason(cpuAddress, name, words);
    // Taken before McycleRunWhy fills the text; read afterwards it would be false and the line
    // would not be logged. Only the run's first reason is logged here.
    const bool first = McRunResult.chWhy[0] == '\0';
    McycleRunCpuFailAt(cpuAddress, words.c_str());
    McycleRunWhy(MC_RUN_CAUSE_NO_ANSWER, why.c_str());
    if (first) {
        HmiLogText(std::string(logPrefix) + why + "\n");
    }
}

bool McycleRunNoAnswerOfLast(uint8_t cpuAddress, const char* logPrefix) {
    std::string words;
    // False leaves the run result untouched, so the caller can record another cause, as reset
    // control does with a refusal.
    if (!M16FlashNoValidAnswerWords(words)) {
        return false;
    }
    McycleRunNoAnswer(cpuAddress, words, logPrefix);
    return true;
}

// An empty area answers all ones; a header whose checksum the target does not confirm leaves the
// row invalid with the header's version in it.
uint8_t McycleCpuApplicationState(const CpuDataRecord& cpu) {
    if (!(cpu.udCpuFlags & CPU_APP_INVALID)) {
        return MC_BEFORE_VALID;
    }
    // Applies only to a row flagged invalid: major 0xFFFF, or version 0.0, counts as empty, while
    // major 3 with a size other than 0xFFFFFFFF counts as corrupt.
    const bool empty = cpu.uwFirmwareMajor == 0xFFFF || cpu.udAppSize == 0xFFFFFFFF ||
                       (cpu.uwFirmwareMajor == 0 && cpu.uwFirmwareMinor == 0);
    return empty ? MC_BEFORE_EMPTY : MC_BEFORE_CORRUPT;
}
