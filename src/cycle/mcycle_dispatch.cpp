#include "cycle/mcycle_dispatch.h"

#include "cycle/mcycle.h"

McycleMachine McycleMachineFor(uint8_t machineNumber) {
    switch (machineNumber) {
        case MC_MACHINE_BASIC >> 8: return McycleBasicStateMachine;
        default: return nullptr;
    }
}
