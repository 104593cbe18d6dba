#pragma once
// Outcome of the last flash, erase or reset run, for the front ends: the run's own verdict and,
// per CPU, what was done to it with the figures a run summary prints. Flash control and reset
// control fill it; nothing else writes it. It survives McycleReset, so a front end can still
// read it after reset control has quit the program.

#include <cstdint>
#include <string>

#include "cycle/mcycle_records.h"

// ubKind
constexpr uint8_t MC_RUN_KIND_NONE = 0;
constexpr uint8_t MC_RUN_KIND_FLASH = 1;
constexpr uint8_t MC_RUN_KIND_ERASE = 2;
constexpr uint8_t MC_RUN_KIND_RESET = 3;

// ubResult of the run
constexpr uint8_t MC_RUN_OK = 0;       // "FW FLASH: FINISHED O.K." or every CPU reset
constexpr uint8_t MC_RUN_FAILED = 1;   // ended through the failure end; the connection is closed
constexpr uint8_t MC_RUN_REFUSED = 2;  // stopped before touching a CPU; the connection is kept
constexpr uint8_t MC_RUN_RUNNING = 8;
constexpr uint8_t MC_RUN_NONE = 0xFF;  // no run since McycleRunResultClear

// ubCause: why a run that did not end well ended, where the run itself knows it
constexpr uint8_t MC_RUN_CAUSE_NONE = 0;
constexpr uint8_t MC_RUN_CAUSE_FILE = 1;     // the file does not fit the node; refused before any erase
constexpr uint8_t MC_RUN_CAUSE_ABORTED = 2;  // stopped at a safe point by McycleRequestStop
// A CPU that the node's device has (by the catalogue) did not answer at connect; refused before
// any erase. A fault of the connection, not of the file.
constexpr uint8_t MC_RUN_CAUSE_CPU_MISSING = 3;
constexpr uint8_t MC_RUN_CAUSE_NO_TARGET = 4;  // no CPU connected: nothing to run on
// A request got no valid answer in all its tries (unanswered, or answered only damaged): the line
// or the node is dead, as far as the run can tell. Not what the target said.
constexpr uint8_t MC_RUN_CAUSE_NO_ANSWER = 5;

// ubResult of one CPU
constexpr uint8_t MC_CPU_NOT_DONE = 0;    // the run ended before it reached this CPU
constexpr uint8_t MC_CPU_PROGRAMMED = 1;  // erased, programmed, verified, version read back
constexpr uint8_t MC_CPU_SKIPPED = 2;     // already ran exactly the image; version read back
constexpr uint8_t MC_CPU_ERASED = 3;      // erase-only run
constexpr uint8_t MC_CPU_UPDATED = 4;     // programmed, then its bootloader replaced
constexpr uint8_t MC_CPU_RESET = 5;
constexpr uint8_t MC_CPU_FAILED = 6;

struct McRunCpuRecord {
    char chCpuName[9];
    uint8_t ubCpuAddress;
    uint16_t uwFirmwareMajorBefore;
    uint16_t uwFirmwareMinorBefore;
    uint16_t uwFirmwareMajorAfter;  // read back from the target; 0 after an erase
    uint16_t uwFirmwareMinorAfter;
    uint16_t uwBootloaderMajorBefore;
    uint16_t uwBootloaderMinorBefore;
    uint16_t uwBootloaderMajorAfter;  // differs from before only after a bootloader update
    uint16_t uwBootloaderMinorAfter;
    uint32_t udBytesProgrammed;  // all passes
    uint32_t udSeconds;          // seconds from preparing the CPU to its end, rounded
    uint32_t udMilliseconds;     // the same in milliseconds, on the tick counter
    uint8_t ubResult;            // MC_CPU_...
    uint32_t udCrc32Expected;    // of the image the file holds for the CPU; with MC_CRC_EXPECTED
    uint32_t udCrc32Target;      // computed by the target over its application; with MC_CRC_TARGET
    uint8_t ubCrcKnown;          // MC_CRC_...
    char chFailReason[96];       // MC_CPU_FAILED: what failed, in a few words; may be empty
    uint8_t ubApplication;       // MC_APP_...: what the CPU's application area holds now
    uint8_t ubBefore;            // MC_BEFORE_...: what the connect found in the application area
};

// ubBefore
constexpr uint8_t MC_BEFORE_VALID = 0;    // an application whose checksum the target confirmed
constexpr uint8_t MC_BEFORE_EMPTY = 1;    // no application
constexpr uint8_t MC_BEFORE_CORRUPT = 2;  // an application header whose checksum does not match

// ubApplication: what this run left in the CPU's application area, so that a run that ends early
// never reports the revision the CPU held before it was erased.
constexpr uint8_t MC_APP_AS_BEFORE = 0;       // not touched by this run
constexpr uint8_t MC_APP_ERASED = 1;          // an erase was started; nothing programmed yet
constexpr uint8_t MC_APP_PARTLY_WRITTEN = 2;  // programming started, not verified
constexpr uint8_t MC_APP_VERIFIED = 3;        // programmed and verified by the target's CRC-32
// An erase request went out and its end was never confirmed (the wait stopped, or no answer): the
// target may have erased all, part or nothing.
constexpr uint8_t MC_APP_ERASE_UNCONFIRMED = 4;

// ubCrcKnown
constexpr uint8_t MC_CRC_EXPECTED = 0x01;
constexpr uint8_t MC_CRC_TARGET = 0x02;

struct McRunResultRecord {
    uint8_t ubKind;                   // MC_RUN_KIND_...
    uint8_t ubResult;                 // MC_RUN_...
    uint32_t udSeconds;               // whole run, calendar seconds
    uint8_t ubCpuCount;               // CPUs of the connected node when the run started
    McRunCpuRecord cpu[MC_CPU_ROWS];  // in CpuData order
    uint8_t ubCause;                  // MC_RUN_CAUSE_...
    char chWhy[128];                  // a run that did not end well: why, in one line; may be empty
};

const McRunResultRecord& McycleRunResult();

void McycleRunResultClear();
// Starts a run record for the connected CPUs, taking their names and versions as "before".
void McycleRunResultStart(uint8_t kind);
// True when the run ended well and each CPU was programmed and verified, skipped as identical,
// erased or reset as asked. CPUs after one whose bootloader was updated are not visited by the
// run (it ends with the update) and do not count against it.
bool McycleRunSucceeded();
// Marks the CPU failed; the first reason given for it in a run is the one kept.
void McycleRunCpuFail(McRunCpuRecord& cpu, const char* reason);
// The same for the CPU at an address, for a machine that knows only the address.
void McycleRunCpuFailAt(uint8_t cpuAddress, const char* reason);
// The run's cause and its reason; the first reason given in a run is the one kept.
void McycleRunWhy(uint8_t cause, const char* why);
// The run ends because a request to the CPU at the address got no valid answer: the run's cause
// and reason ("CPU 0 (ZQ1-M300): no answer to the target checksum request: line or node dead?"),
// the CPU's own reason (the words), and the reason logged after the prefix ("FW FLASH: ").
void McycleRunNoAnswer(uint8_t cpuAddress, const std::string& words, const char* logPrefix);
// The same with the words of the last exchange, when it ended without a valid answer; false, and
// nothing done, when it was answered.
bool McycleRunNoAnswerOfLast(uint8_t cpuAddress, const char* logPrefix);
// "CPU 0 (ZQ1-M300): <words>: line or node dead?"; the name is left out when empty.
std::string McycleNoAnswerReason(uint8_t cpuAddress, const char* cpuName, const std::string& words);
// What a CPU row says of its application area (MC_BEFORE_...).
uint8_t McycleCpuApplicationState(const CpuDataRecord& cpu);
