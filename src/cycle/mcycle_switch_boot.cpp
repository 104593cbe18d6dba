// Bootloader switch: asks the first CPU's running application, with SDO writes, to restart into
// its bootloader. The candidates of the switch command table are tried in order; each is first
// probed with an SDO read of its object.

#include <cstdio>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines.h"
#include "hmi/hmi_queue.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

namespace {

constexpr uint16_t MC_SWITCH_OPEN = 0x0800;        // serial: reopen the port at 9600 baud
constexpr uint16_t MC_SWITCH_WRITE = 0x0801;       // SDO write of the row's command
constexpr uint16_t MC_SWITCH_WRITE_WAIT = 0x0802;  // await the write's answer
constexpr uint16_t MC_SWITCH_RESTART = 0x0803;     // 5 s for the application to restart; success
constexpr uint16_t MC_SWITCH_FAILED = 0x0804;      // no row worked
constexpr uint16_t MC_SWITCH_ARM = 0x0805;         // start the 5 s wait after a write
constexpr uint16_t MC_SWITCH_PAUSE = 0x0806;       // 5 s before writing the next row
constexpr uint16_t MC_SWITCH_PROBE = 0x0807;       // SDO read of the row's object
constexpr uint16_t MC_SWITCH_PROBE_WAIT = 0x0808;  // await the probe's answer
constexpr uint16_t MC_SWITCH_NEXT_ROW = 0x0809;    // probe failed: next row

constexpr uint32_t MC_SWITCH_RESTART_MS = 5000;
constexpr uint8_t MC_SDO_READ = 0x40;

uint8_t ubMcSwitchRxError;        // receiver result of the SDO that failed last, 0 = none or no answer
uint32_t udMcSwitchProbeRepeats;  // probes of the current row repeated after a damaged answer

const CmSwitchBootCmd& McycleSwitchRow() {
    return CqSwitchBootCommand(ubMcCmdCnt);
}

void McycleSwitchClearVariants() {
    ubMcFlag[0] &= static_cast<uint8_t>(~MCF_SDO_RX0);
    ubMcFlag1 &= static_cast<uint8_t>(~MCF_SDO_RX1);
    ubMcFlag[1] &= static_cast<uint8_t>(~MCF_SDO_RX2);
}

// Tells the receivers in which telegram variant the application answers.
void McycleSwitchSelectVariant(uint8_t variant) {
    McycleSwitchClearVariants();
    if (variant == 1) {
        ubMcFlag1 |= MCF_SDO_RX1;
    } else if (variant == 2) {
        ubMcFlag[1] |= MCF_SDO_RX2;
    } else {
        ubMcFlag[0] |= MCF_SDO_RX0;
    }
}

// Polls the pending SDO; true when it has ended (good or failed, failure marked MCF_SWITCH_NEXT).
bool McycleSwitchSdoEnded() {
    uint8_t status = CQ_STATUS_FREE;
    CqElementStatus(ubMcCanHandle, status);
    if (status == CQ_STATUS_DONE) {
        CqElementPurge(ubMcCanHandle);
        return true;
    }
    if (status == CQ_STATUS_FAILED || status == CQ_STATUS_FREE) {
        // A freed slot means the queue was cleared under us: count it as a failed row.
        CqDataElement failed;
        CqElementRead(failed, ubMcCanHandle);
        ubMcSwitchRxError = status == CQ_STATUS_FAILED ? failed.ubRxError : 0;
        CqElementPurge(ubMcCanHandle);
        ubMcFlag[0] |= MCF_SWITCH_NEXT;
        return true;
    }
    return false;
}

bool McycleSwitchTimerPassed() {
    return static_cast<int32_t>(CqTimerGetCurrentTime() - udMcWaitTimer) > 0;
}

}  // namespace

void McycleSwitchBootLoaderStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_SWITCH_OPEN:
            if (RecSettings().ubDataChannel == DATA_CHANNEL_SERIAL) {
                if (RecSettings().ubOptions & OPT_CHANNEL_OPEN) {
                    UartCloseCom(RecSettings().uwComPort);
                }
                if (UartInitCom(RecSettings().uwComPort, 9600) == 0) {
                    RecSettingsSetChannelOpen(true);
                } else {
                    RecSettingsSetChannelOpen(false);
                }
            }
            ubMcCmdCnt = 0;
            udMcSwitchProbeRepeats = 0;
            uwMcycleState = MC_SWITCH_PROBE;
            break;
        case MC_SWITCH_PROBE: {
            const CmSwitchBootCmd& row = McycleSwitchRow();
            McycleSwitchSelectVariant(row.ubCmdVariant);
            CqWriteSDO(0, row.uwCmdIndex, RecSettings().ubNodeNo, 0, MC_SDO_READ, ubMcCanHandle,
                       row.ubCmdVariant, CQ_KIND_SDO, RecSettings().udSdoTimeout, 1, RecSettings().uwComPort);
            uwMcycleState = MC_SWITCH_PROBE_WAIT;
            break;
        }
        case MC_SWITCH_PROBE_WAIT:
            if (!McycleSwitchSdoEnded()) {
                break;
            }
            // The probe is sent once; an answer that came damaged shows the application speaks
            // this row's format, so a noisy line gets the row probed again, within the retries.
            if ((ubMcFlag[0] & MCF_SWITCH_NEXT) && ubMcSwitchRxError != 0 &&
                udMcSwitchProbeRepeats < RecSettings().udRetries) {
                ++udMcSwitchProbeRepeats;
                ubMcFlag[0] &= static_cast<uint8_t>(~MCF_SWITCH_NEXT);
                uwMcycleState = MC_SWITCH_PROBE;
                break;
            }
            uwMcycleState = (ubMcFlag[0] & MCF_SWITCH_NEXT) ? MC_SWITCH_NEXT_ROW : MC_SWITCH_WRITE;
            break;
        case MC_SWITCH_NEXT_ROW:
            udMcSwitchProbeRepeats = 0;
            ubMcFlag[0] &= static_cast<uint8_t>(~MCF_SWITCH_NEXT);
            if (++ubMcCmdCnt < CqSwitchBootCommandCount()) {
                uwMcycleState = MC_SWITCH_PROBE;
            } else {
                ubMcCmdCnt = 0;
                uwMcycleState = MC_SWITCH_FAILED;
            }
            break;
        case MC_SWITCH_WRITE: {
            const CmSwitchBootCmd& row = McycleSwitchRow();
            McycleSwitchSelectVariant(row.ubCmdVariant);
            CqWriteSDO(row.udCmdData, row.uwCmdIndex, RecSettings().ubNodeNo, row.ubCmdSubIndex,
                       row.ubCmdSpecifier, ubMcCanHandle, row.ubCmdVariant, CQ_KIND_SDO,
                       RecSettings().udSdoTimeout, 2, RecSettings().uwComPort);
            uwMcycleState = MC_SWITCH_WRITE_WAIT;
            break;
        }
        case MC_SWITCH_WRITE_WAIT:
            if (McycleSwitchSdoEnded()) {
                uwMcycleState = MC_SWITCH_ARM;
            }
            break;
        case MC_SWITCH_ARM:
            udMcWaitTimer = CqTimerGetCurrentTime() + MC_SWITCH_RESTART_MS;
            if (ubMcFlag[0] & MCF_SWITCH_NEXT) {
                ubMcFlag[0] &= static_cast<uint8_t>(~MCF_SWITCH_NEXT);
                uwMcycleState =
                    ++ubMcCmdCnt < CqSwitchBootCommandCount() ? MC_SWITCH_PAUSE : MC_SWITCH_FAILED;
            } else {
                uwMcycleState = MC_SWITCH_RESTART;
            }
            break;
        case MC_SWITCH_PAUSE:
            if (McycleSwitchTimerPassed()) {
                uwMcycleState = MC_SWITCH_WRITE;
            }
            break;
        case MC_SWITCH_RESTART:
            if (!McycleSwitchTimerPassed()) {
                break;
            }
            if (RecSettings().ubDataChannel == DATA_CHANNEL_UDP) {
                HmiLog("CONNECT UDP: bootloader command ok\n");
            } else {
                HmiLog("CONNECT: COM %d: bootloader command ok\n", RecSettings().uwComPort);
            }
            ubMcFlag[0] &= static_cast<uint8_t>(~MCF_SWITCH_NEXT);
            ubMcCmdCnt = 0;
            ubMcBootSwitchRetError = 0;
            McycleSwitchClearVariants();
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_SWITCH_FAILED:
            ubMcCmdCnt = 0;
            ubMcBootSwitchRetError = 1;
            McycleSwitchClearVariants();
            uwMcycleState = MC_STATE_IDLE;
            break;
        default:
            ubMcBootSwitchRetError = 1;
            McycleSwitchClearVariants();
            uwMcycleState = MC_STATE_IDLE;
            break;
    }
}
