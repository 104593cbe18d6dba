/*
 * Maps a machine number to the function that runs that machine's ticks. The lookup keeps no state
 * and does not call the function it returns.
 */
#include "cycle/mcycle_dispatch.h"

#include "cycle/mcycle.h"
#include "cycle/mcycle_machines.h"
#include "cycle/mcycle_machines_flash.h"

McycleMachine McycleMachineFor(uint8_t machineNumber) {
    switch (machineNumber) {
        // The shift drops the low byte, which holds the step, and leaves the machine number:
        // 0x0D02 >> 8 is 0x0D. Two constants with the same high byte would be duplicate labels and
        // fail to compile.
        case MC_MACHINE_BASIC >> 8:
            return McycleBasicStateMachine;
        case MC_MACHINE_CONNECT_COM >> 8:
            return McycleConnectComStateMachine;
        case MC_MACHINE_CONNECT_CONTROL >> 8:
            return McycleConnectControlStateMachine;
        case MC_MACHINE_CRC >> 8:
            return McycleCrcStateMachine;
        case MC_MACHINE_WRITE_BLOCK >> 8:
            return McycleWriteBlockStateMachine;
        case MC_MACHINE_SWITCH_BOOT >> 8:
            return McycleSwitchBootLoaderStateMachine;
        case MC_MACHINE_CONNECT_UDP >> 8:
            return McycleConnectUdpStateMachine;
        case MC_MACHINE_FLASH >> 8:
            return McycleFlashStateMachine;
        case MC_MACHINE_BOOT_UPDATE >> 8:
            return McycleBootloaderUpdateStateMachine;
        case MC_MACHINE_RESET_CONTROL >> 8:
            return McycleResetControlStateMachine;
        case MC_MACHINE_ERASE >> 8:
            return McycleEraseStateMachine;
        case MC_MACHINE_FLASH_CONTROL >> 8:
            return McycleFlashControlStateMachine;
        default:
            // Callers must test for null before calling through the result.
            return nullptr;
    }
}
