#include "cycle/mcycle_expected_cpus.h"

#include <algorithm>

#include "cycle/mcycle_internal.h"

namespace {

std::vector<uint8_t> mcExpectedCpus;

bool McycleCpuConnected(uint8_t address) {
    for (int i = 0; i < ubMcConnectedCpuCnt && i < MC_CPU_ROWS; ++i) {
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
