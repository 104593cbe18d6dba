#pragma once
// How the last connect ended, in a few words, and where a running connect's search is: for the
// progress bar. Connect control fills it; it survives until the next connect starts.

#include <cstdint>
#include <string>

// ubResult
constexpr uint8_t MC_CONNECT_NONE = 0;  // no connect since the program began
constexpr uint8_t MC_CONNECT_RUNNING = 1;
constexpr uint8_t MC_CONNECT_OK = 2;
constexpr uint8_t MC_CONNECT_FAILED = 3;

// ubCause of a failed connect
constexpr uint8_t MC_CONNECT_CAUSE_NONE = 0;
constexpr uint8_t MC_CONNECT_CAUSE_CPU_MISSING =
    1;  // a CPU the node has (listed, or by the catalogue) did not answer
// A CPU's connect ended on a request that got no valid answer in all its tries.
constexpr uint8_t MC_CONNECT_CAUSE_NO_ANSWER = 2;

struct McConnectOutcomeRecord {
    uint8_t ubResult;  // MC_CONNECT_...
    char chWhy[128];   // MC_CONNECT_FAILED: why, in a few words
    // While running: the CPU looked for (from 0) among the CPUs looked for (McycleExpectedPosition).
    uint8_t ubLookingAt;
    uint8_t ubLookingOf;
    uint8_t ubCause;       // MC_CONNECT_CAUSE_...
    bool bRecovered;       // the node was reset once and connected again (first CPU was in its bootloader)
    bool bCpuKnown;        // MC_CONNECT_FAILED: the failure is about one CPU ...
    uint8_t ubCpuAddress;  // ... at this address (0, or node number + index)
    // MC_CONNECT_CAUSE_NO_ANSWER: the request left unanswered, e.g. "no answer to the bootloader
    // version request", for a front end that names the CPU its own way.
    char chNoAnswer[96];
};

const McConnectOutcomeRecord& McycleConnectOutcome();
void McycleConnectOutcomeStart();
void McycleConnectOutcomeLooking(uint8_t index, uint8_t count);
// The first reason given for a failing connect is the one kept.
void McycleConnectOutcomeWhy(const char* why);
// A CPU that the node has did not answer: the cause, and why.
void McycleConnectOutcomeMissing(const char* why);
// The CPU the failure is about; as with the reason, the first one given is kept.
void McycleConnectOutcomeCpu(uint8_t address);
void McycleConnectOutcomeRecovered();
// A CPU's last request got no valid answer: the cause, the CPU, and why ("CPU 18 (ZQ1_N060): no
// answer to the bootloader version request: line or node dead?").
void McycleConnectOutcomeNoAnswer(uint8_t address, const char* cpuName, const std::string& words);
void McycleConnectOutcomeEnd(bool connected);
