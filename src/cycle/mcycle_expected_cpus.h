#pragma once
// The CPUs a connect is told to expect. With a list, the connect looks only at the listed
// addresses (0 for the first CPU, node number + index for the others) and fails when one of them
// does not answer; without one it searches every index as it always has.

#include <cstdint>
#include <vector>

// An empty list goes back to searching every index.
void McycleSetExpectedCpus(const std::vector<uint8_t>& addresses);
bool McycleExpectsCpuList();
bool McycleCpuExpected(uint8_t address);
// The first listed address that the connected CPUs lack; false when none is missing.
bool McycleMissingExpectedCpu(uint8_t& address);
// Where a connect's search at this index stands, for its progress: the CPU looked for (from 0)
// and how many are looked for. With a list they are counted among the listed CPUs (the first
// CPU counts, listed or not); without one, by index among every index searched.
void McycleExpectedPosition(uint8_t index, uint8_t nodeNo, uint8_t indexCount, uint8_t& at, uint8_t& of);
