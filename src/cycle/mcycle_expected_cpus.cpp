/*
 * Holds the CPU addresses a connect should find, and checks them against the connected rows or
 * places a search among them. The list is replaced as a whole and stays in force until it is set
 * again.
 */
#include "cycle/mcycle_expected_cpus.h"

#include <algorithm>

#include "cycle/mcycle_internal.h"

namespace {

std::vector<uint8_t> mcExpectedCpus;

bool McycleCpuConnected(uint8_t address) {
    for (int i = 0; i < ubMcConnectedCpuCnt && i < MC_CPU_ROWS; ++i) {
        // A row whose connected flag is clear does not count, even if its address matches.
        if (CpuData[i].ubCpuAddress == address && (CpuData[i].udCpuFlags & CPU_CONNECTED)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void McycleSetExpectedCpus(const std::vector<uint8_t>& addresses) {
    mcExpectedCpus = addresses;
}

bool McycleExpectsCpuList() {
    return !mcExpectedCpus.empty();
}

bool McycleCpuExpected(uint8_t address) {
    return std::find(mcExpectedCpus.begin(), mcExpectedCpus.end(), address) != mcExpectedCpus.end();
}

bool McycleMissingExpectedCpu(uint8_t& address) {
    for (const uint8_t expected : mcExpectedCpus) {
        if (!McycleCpuConnected(expected)) {
            address = expected;
            return true;
        }
    }
    return false;
}

void McycleExpectedPosition(uint8_t index, uint8_t nodeNo, uint8_t indexCount, uint8_t& at, uint8_t& of) {
    if (mcExpectedCpus.empty()) {
        at = index;
        of = indexCount;
        return;
    }
    unsigned listed = 1;  // the first CPU
    unsigned before = 0;  // listed CPUs after the first at a lower index
    for (const uint8_t address : mcExpectedCpus) {
        if (address == 0) {
            // Address 0 is the first CPU, already counted by the starting value of listed.
            continue;
        }
        ++listed;
        before += address > nodeNo && address - nodeNo < index ? 1 : 0;
    }
    of = static_cast<uint8_t>(listed);
    // With node 10 and the list 0, 12, 15, index 5 has one listed CPU before it (12), so at is 2
    // and of is 3. Index 9 would give 3 and is capped at 2.
    const unsigned position = index == 0 ? 0 : 1 + before;
    at = static_cast<uint8_t>(position < listed ? position : listed - 1);
}
