/*
 * Keeps one connect record that callers fill step by step and read by reference. Reason, cause and
 * CPU each stay as first set until the next start, so details must come before the failing end
 * call, whose general reason would otherwise take their place.
 */
#include "cycle/mcycle_connect_outcome.h"

#include <cstdio>

#include "cycle/mcycle_run_result.h"

namespace {

McConnectOutcomeRecord mcConnectOutcome{};

}  // namespace

const McConnectOutcomeRecord& McycleConnectOutcome() {
    return mcConnectOutcome;
}

void McycleConnectOutcomeStart() {
    // A recovery restarts the connect without ending it, so the result is still MC_CONNECT_RUNNING
    // here and the mark outlives the clearing; after an ended connect it is dropped.
    const bool recovered = mcConnectOutcome.ubResult == MC_CONNECT_RUNNING && mcConnectOutcome.bRecovered;
    mcConnectOutcome = McConnectOutcomeRecord{};
    mcConnectOutcome.bRecovered = recovered;
    mcConnectOutcome.ubResult = MC_CONNECT_RUNNING;
}

void McycleConnectOutcomeLooking(uint8_t index, uint8_t count) {
    mcConnectOutcome.ubLookingAt = index;
    mcConnectOutcome.ubLookingOf = count;
}

void McycleConnectOutcomeWhy(const char* why) {
    // Empty text means no reason yet; one longer than 127 characters is cut.
    if (mcConnectOutcome.chWhy[0] == '\0') {
        std::snprintf(mcConnectOutcome.chWhy, sizeof mcConnectOutcome.chWhy, "%s", why);
    }
}

void McycleConnectOutcomeEnd(bool connected) {
    mcConnectOutcome.ubResult = connected ? MC_CONNECT_OK : MC_CONNECT_FAILED;
    if (!connected) {
        McycleConnectOutcomeWhy("cannot connect to the target");
    }
}

void McycleConnectOutcomeMissing(const char* why) {
    McycleConnectOutcomeWhy(why);
    if (mcConnectOutcome.ubCause == MC_CONNECT_CAUSE_NONE) {
        mcConnectOutcome.ubCause = MC_CONNECT_CAUSE_CPU_MISSING;
    }
}

void McycleConnectOutcomeNoAnswer(uint8_t address, const char* cpuName, const std::string& words) {
    McycleConnectOutcomeWhy(McycleNoAnswerReason(address, cpuName, words).c_str());
    // The request's words are stored only with this cause, so an earlier
    // MC_CONNECT_CAUSE_CPU_MISSING leaves chNoAnswer empty.
    if (mcConnectOutcome.ubCause == MC_CONNECT_CAUSE_NONE) {
        mcConnectOutcome.ubCause = MC_CONNECT_CAUSE_NO_ANSWER;
        std::snprintf(mcConnectOutcome.chNoAnswer, sizeof mcConnectOutcome.chNoAnswer, "%s", words.c_str());
    }
    McycleConnectOutcomeCpu(address);
}

void McycleConnectOutcomeRecovered() {
    mcConnectOutcome.bRecovered = true;
}

void McycleConnectOutcomeCpu(uint8_t address) {
    if (!mcConnectOutcome.bCpuKnown) {
        mcConnectOutcome.bCpuKnown = true;
        mcConnectOutcome.ubCpuAddress = address;
    }
}
