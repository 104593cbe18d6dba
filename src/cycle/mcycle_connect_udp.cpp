// Ethernet connect: the serial connect's twin for a CPU reached through the gateway. No port to
// open and no line speed to choose; a failed probe or block test is a connection error. A CPU
// whose blocks do not fit in one gateway frame is used in four-byte mode, with the reason logged,
// as the serial connect falls back when no line speed carries its blocks.

#include <cstdio>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_connect_common.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines.h"
#include "cycle/mcycle_records.h"
#include "ether/qx_frame.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"
#include "records/rec_user_data.h"

namespace {

constexpr uint16_t MC_UDP_START = 0x0F00;        // reset the row's bits, gateway channel
constexpr uint16_t MC_UDP_SWITCH = 0x0F02;       // run the bootloader switch unless the CPU answered a probe
constexpr uint16_t MC_UDP_SWITCH_DONE = 0x0F03;  // after the switch
constexpr uint16_t MC_UDP_FW_WAIT = 0x0F06;      // 4 s for firmware-load mode
constexpr uint16_t MC_UDP_PROBE =
    MC_MACHINE_CONNECT_UDP | MC_CONNECT_PROBE;    // function 0x0a: is a bootloader there?
constexpr uint16_t MC_UDP_BLOCK_CHOICE = 0x0F1E;  // block test or not
constexpr uint16_t MC_UDP_BLOCK_TESTED = 0x0F20;  // after the block test
constexpr uint16_t MC_UDP_FW_LOAD = 0x0F25;       // request 0x03: firmware-load mode
constexpr uint16_t MC_UDP_SWITCH_WAIT = 0x0F26;   // one tick after a failed switch
constexpr uint16_t MC_UDP_BOOT_VERSION = 0x0F27;  // function 0x0a: bootloader version

// 2000 cycle steps of 2 ms: the time the first CPU takes to enter firmware-load mode.
constexpr uint32_t MC_UDP_FW_LOAD_WAIT_MS = 4000;

McycleConnectRun mcUdpRun;

void McycleUdpGo(uint8_t step) {
    uwMcycleState = static_cast<uint16_t>(MC_MACHINE_CONNECT_UDP | step);
}

}  // namespace

void McycleConnectUdpStateMachine(uint16_t) {
    if (ptrCpuData == nullptr) {
        uwMcycleState = MC_STATE_IDLE;  // entered without a row to fill: nothing to connect
        return;
    }
    CpuDataRecord& cpu = *ptrCpuData;
    switch (uwMcycleState) {
        case MC_UDP_START:
            std::snprintf(mcUdpRun.chPrefix, sizeof(mcUdpRun.chPrefix), "CONNECT UDP: ");
            McycleConnectStart(mcUdpRun);
            cpu.udCpuFlags &= ~CPU_BAUD_RAISED;
            CqSetDataChannel(CQ_CHANNEL_UDP);
            uwMcycleState = cpu.ubCpuAddress == 0 ? MC_UDP_SWITCH : MC_UDP_FW_LOAD;
            break;
        case MC_UDP_SWITCH:
            if (cpu.udCpuFlags & CPU_PROBED) {
                uwMcycleState = MC_UDP_PROBE;
            } else {
                McyclePush(MC_UDP_SWITCH_DONE);
                uwMcycleState = MC_MACHINE_SWITCH_BOOT;
            }
            break;
        case MC_UDP_SWITCH_DONE:
            if (ubMcBootSwitchRetError == 1) {
                mcUdpRun.udWaitUntil = CqTimerGetCurrentTime() + MC_TICK_MS;
                uwMcycleState = MC_UDP_SWITCH_WAIT;
            } else {
                cpu.udCpuFlags |= CPU_SWITCHED;
                uwMcycleState = MC_UDP_PROBE;
            }
            break;
        case MC_UDP_SWITCH_WAIT:
            if (McycleWaitOver(mcUdpRun.udWaitUntil)) {
                uwMcycleState = MC_UDP_PROBE;
            }
            break;
        case MC_UDP_PROBE: {
            M16FlashSetComTimeout(RecSettings().udTime2);
            // Sent once when nothing says a bootloader is there; sent again when lost once the
            // switch of this or an earlier pass brought the CPU into its bootloader.
            const uint8_t retries =
                (cpu.udCpuFlags & CPU_SWITCHED) ? static_cast<uint8_t>(RecSettings().udRetries) : 0;
            const uint8_t result = McycleConnectFunc(mcUdpRun, M16_FUNC_BOOT_VERSION, 0, retries);
            if (result != M16_RUNNING) {
                uwMcycleState = result == M16_OK ? MC_UDP_FW_LOAD : MC_MACHINE_CONNECT_UDP | MC_CONNECT_ERROR;
            }
            break;
        }
        case MC_UDP_FW_LOAD:
            M16FlashSetComTimeout(RecSettings().udTime2);
            // Sent again when lost, as on the serial line.
            if (M16FlashModeFWload(cpu.ubCpuAddress, 0, static_cast<uint8_t>(RecSettings().udRetries)) !=
                M16_RUNNING) {
                mcUdpRun.udWaitUntil = CqTimerGetCurrentTime() + MC_UDP_FW_LOAD_WAIT_MS;
                uwMcycleState = MC_UDP_FW_WAIT;
            }
            break;
        case MC_UDP_FW_WAIT:
            if (McycleWaitOver(mcUdpRun.udWaitUntil)) {
                uwMcycleState = MC_UDP_BOOT_VERSION;
            }
            break;
        case MC_UDP_BOOT_VERSION: {
            M16FlashSetComTimeout(RecSettings().udTime2);
            // The CPU answered a probe in this connect: sent again when lost.
            const uint8_t result = McycleConnectFunc(mcUdpRun, M16_FUNC_BOOT_VERSION);
            if (result == M16_RUNNING) {
                break;
            }
            if (result == M16_OK) {
                cpu.uwBootloaderMinor = RecGetLe16(mcUdpRun.ubData);
                cpu.uwBootloaderMajor = RecGetLe16(mcUdpRun.ubData + 2);
                McycleUdpGo(MC_CONNECT_BLOCK_TIMES);
            } else {
                McycleUdpGo(MC_CONNECT_ERROR);
            }
            break;
        }
        case MC_MACHINE_CONNECT_UDP | MC_CONNECT_BLOCK_SIZE: {  // function 0x10: block size in 256-byte units
            const uint8_t result = McycleConnectFunc(mcUdpRun, M16_FUNC_BLOCK_SIZE);
            if (result == M16_RUNNING) {
                break;
            }
            if (result == M16_OK) {
                cpu.uwBlockSize = static_cast<uint16_t>(256u * mcUdpRun.ubData[1]);
                uwMcycleState = MC_UDP_BLOCK_CHOICE;
            } else {
                McycleUdpGo(MC_CONNECT_ERROR);
            }
            break;
        }
        case MC_UDP_BLOCK_CHOICE:
            if ((RecSettings().ubOptions & OPT_BLOCK_TEST) && cpu.uwBlockSize > QX_MAX_BLOCK) {
                HmiLog(
                    "CONNECT UDP: block size %u bytes does not fit in a gateway frame (%d bytes at most)\n",
                    static_cast<unsigned>(cpu.uwBlockSize), QX_MAX_BLOCK);
                HmiLog("CONNECT UDP: no block mode for Target\n");
                McycleUdpGo(MC_CONNECT_DONE);
            } else if (RecSettings().ubOptions & OPT_BLOCK_TEST) {
                McycleUdpGo(MC_CONNECT_BLOCK_TEST);
            } else {
                HmiLog("CONNECT UDP: no block mode for Target\n");
                McycleUdpGo(MC_CONNECT_DONE);
            }
            break;
        case MC_UDP_BLOCK_TESTED:
            McycleConnectBlockTestEnded();
            if (BlockData.ubError == 0) {
                HmiLog("CONNECT UDP: using block mode\n");
                cpu.udCpuFlags |= CPU_BLOCK_MODE;
                McycleUdpGo(MC_CONNECT_DONE);
            } else {
                McycleUdpGo(MC_CONNECT_ERROR);
            }
            break;
        case MC_MACHINE_CONNECT_UDP | MC_CONNECT_DONE:
            if (McycleConnectReadAgain(mcUdpRun, MC_MACHINE_CONNECT_UDP)) {
                break;
            }
            HmiLog("\n");
            cpu.udCpuFlags |= CPU_CONNECTED;
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_MACHINE_CONNECT_UDP | MC_CONNECT_ERROR:
            HmiLog("CONNECT UDP: connection error !\n");
            HmiLog("\n");
            uwMcycleState = MC_STATE_IDLE;
            break;
        default:
            if (!McycleConnectSharedStep(mcUdpRun, MC_MACHINE_CONNECT_UDP)) {
                McycleUdpGo(MC_CONNECT_ERROR);
            }
            break;
    }
}
