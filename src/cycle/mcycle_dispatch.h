#pragma once
// The machine table: which function runs a tick for each machine number (high byte of the
// state word). Machine numbers without an entry select nothing; a tick there does nothing.

#include <cstdint>

using McycleMachine = void (*)(uint16_t signal);

McycleMachine McycleMachineFor(uint8_t machineNumber);
