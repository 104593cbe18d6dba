// Serial connect: brings one CPU into its bootloader at the best line speed and fills its
// CpuData row (ptrCpuData). For the first CPU it switches the application to its bootloader and
// looks for the speed the bootloader answers at; other CPUs are reached through the first.

#include <algorithm>
#include <cstdio>
#include <string>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_connect_common.h"
#include "cycle/mcycle_connect_outcome.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

namespace {

constexpr uint16_t MC_COM_START = 0x0200;         // reset the row's bits; first CPU: close the port
constexpr uint16_t MC_COM_REOPEN_9600 = 0x0201;   // reopen at 9600, then probe
constexpr uint16_t MC_COM_SWITCH = 0x0202;        // run the bootloader switch unless the CPU answered a probe
constexpr uint16_t MC_COM_SWITCH_DONE = 0x0203;   // after the switch
constexpr uint16_t MC_COM_REOPEN_19200 = 0x0204;  // reopen at 19200, then probe
constexpr uint16_t MC_COM_FW_WAIT = 0x0206;       // 4 s for firmware-load mode
constexpr uint16_t MC_COM_FW_REOPEN = 0x0207;     // reopen at 9600 after firmware-load mode
constexpr uint16_t MC_COM_PROBE =
    MC_MACHINE_CONNECT_COM | MC_CONNECT_PROBE;     // function 0x0a with no retry: does a bootloader answer?
constexpr uint16_t MC_COM_SPEED_CHOICE = 0x021A;   // pick the block speed from the options
constexpr uint16_t MC_COM_SPEED_REQUEST = 0x021B;  // function 0x0b: ask the target for the speed
constexpr uint16_t MC_COM_SPEED_RAISED = 0x021C;   // reopen at the new speed
constexpr uint16_t MC_COM_SPEED_KEPT = 0x021D;     // target refused: stay at 9600
constexpr uint16_t MC_COM_BLOCK_CHOICE = 0x021E;   // block test or not
constexpr uint16_t MC_COM_BLOCK_TESTED = 0x0220;   // after the block test: use it or step down
constexpr uint16_t MC_COM_REOPEN_38400 = 0x0223;   // reopen at 38400, then probe
constexpr uint16_t MC_COM_OPEN_9600 = 0x0224;      // open the port at 9600
constexpr uint16_t MC_COM_FW_LOAD = 0x0225;        // request 0x03: firmware-load mode
constexpr uint16_t MC_COM_SWITCH_WAIT = 0x0226;    // one tick after a failed switch
constexpr uint16_t MC_COM_BOOT_VERSION = 0x0227;   // function 0x0a: bootloader version
// The speed request's answer never came whole: the target may have changed its speed after
// answering. Function 0x0a at the new speed: answered, the speed was taken; else back to 9600.
constexpr uint16_t MC_COM_SPEED_CHECK = 0x0228;

// 2000 cycle steps of 2 ms: the time the first CPU takes to enter firmware-load mode.
constexpr uint32_t MC_COM_FW_LOAD_WAIT_MS = 4000;
constexpr uint32_t MC_COM_FW_LOAD_EXTRA_MS = 200;

McycleConnectRun mcComRun;
uint8_t ubMcSpeedFuncReq;
uint16_t uwMcSpeedPcBaud;
uint16_t uwMcComLineBaud;  // the rate our port was last opened at
bool bMcSpeedCheckOpen;    // the port is open at the new speed for the check

void McycleComGo(uint8_t step) {
    uwMcycleState = static_cast<uint16_t>(MC_MACHINE_CONNECT_COM | step);
}

void McycleComClose() {
    if (RecSettings().ubOptions & OPT_CHANNEL_OPEN) {
        UartCloseCom(RecSettings().uwComPort);
        RecSettingsSetChannelOpen(false);
    }
}

bool McycleComOpen(uint16_t baud) {
    if (UartInitCom(RecSettings().uwComPort, baud) == 0) {
        uwMcComLineBaud = baud;
        RecSettingsSetChannelOpen(true);
        return true;
    }
    RecSettingsSetChannelOpen(false);
    return false;
}

// The cause of a failed open, each of its lines after the prefix. A device path may be longer
// than one queued text, so a line goes out in pieces that the log window joins.
void McycleComLogOpenError(const std::string& cause) {
    constexpr size_t piece = HI_TEXT_SIZE - 1;
    size_t begin = 0;
    while (begin < cause.size()) {
        size_t end = cause.find('\n', begin);
        if (end == std::string::npos) {
            end = cause.size();
        }
        HmiLog("%s", mcComRun.chPrefix);
        for (size_t at = begin; at < end; at += piece) {
            HmiLog("%s", cause.substr(at, std::min(piece, end - at)).c_str());
        }
        HmiLog("\n");
        begin = end + 1;
    }
}

// Opens (or reopens) the port at a rate; on success go on to next, else report and give up.
void McycleComOpenOrFail(uint16_t baud, uint16_t next) {
    McycleComClose();
    if (McycleComOpen(baud)) {
        uwMcycleState = next;
    } else {
        HmiLog("%serror while opening\n", mcComRun.chPrefix);
        const std::string error = UartOpenError(RecSettings().uwComPort);
        McycleComLogOpenError(error);
        // The bar names the port's fault, not a node that was never asked.
        char why[64];
        std::snprintf(why, sizeof why,
                      error.find("busy") != std::string::npos ? "port busy (COM%d)" : "COM%d can't be opened",
                      RecSettings().uwComPort);
        McycleConnectOutcomeWhy(why);
        uwMcycleState = MC_MACHINE_CONNECT_COM | MC_CONNECT_ERROR;
    }
}

void McycleComLogSpeed(uint16_t baud) {
    switch (baud) {
        case 38400:
            HmiLog("%sconnect 38.4 kBaud ", mcComRun.chPrefix);
            break;
        case 19200:
            HmiLog("%sconnect 19.2 kBaud ", mcComRun.chPrefix);
            break;
        default:
            HmiLog("%sconnect  9.6 kBaud ", mcComRun.chPrefix);
            break;
    }
}

void McycleComLowerSpeed(uint8_t from, uint8_t to) {
    RecSettingsSetOptions(static_cast<uint8_t>((RecSettings().ubOptions & ~from) | to));
}

}  // namespace

uint16_t McycleComLineBaud() {
    return uwMcComLineBaud;
}

void McycleConnectComStateMachine(uint16_t) {
    if (ptrCpuData == nullptr) {
        uwMcycleState = MC_STATE_IDLE;  // entered without a row to fill: nothing to connect
        return;
    }
    CpuDataRecord& cpu = *ptrCpuData;
    switch (uwMcycleState) {
        case MC_COM_START:
            std::snprintf(mcComRun.chPrefix, sizeof(mcComRun.chPrefix),
                          "CONNECT: COM %d: ", RecSettings().uwComPort);
            McycleConnectStart(mcComRun);
            CqSetDataChannel(CQ_CHANNEL_SERIAL);
            if (cpu.ubCpuAddress == 0) {
                McycleComClose();
                uwMcycleState = MC_COM_OPEN_9600;
            } else {
                uwMcycleState = MC_COM_FW_LOAD;
            }
            break;
        case MC_COM_OPEN_9600:
            McycleComOpenOrFail(9600, MC_COM_SWITCH);
            break;
        case MC_COM_SWITCH:
            if (cpu.udCpuFlags & CPU_PROBED) {
                uwMcycleState = MC_COM_REOPEN_38400;
            } else {
                McyclePush(MC_COM_SWITCH_DONE);
                uwMcycleState = MC_MACHINE_SWITCH_BOOT;
            }
            break;
        case MC_COM_SWITCH_DONE:
            if (ubMcBootSwitchRetError == 1) {
                mcComRun.udWaitUntil = CqTimerGetCurrentTime() + MC_TICK_MS;
                uwMcycleState = MC_COM_SWITCH_WAIT;
            } else {
                uwMcycleState = MC_COM_PROBE;
            }
            break;
        case MC_COM_SWITCH_WAIT:
            if (McycleWaitOver(mcComRun.udWaitUntil)) {
                uwMcycleState = MC_COM_REOPEN_38400;
            }
            break;
        case MC_COM_REOPEN_38400:
            McycleComOpenOrFail(38400, MC_COM_PROBE);
            break;
        case MC_COM_REOPEN_19200:
            McycleComOpenOrFail(19200, MC_COM_PROBE);
            break;
        case MC_COM_REOPEN_9600:
            McycleComOpenOrFail(9600, MC_COM_PROBE);
            break;
        case MC_COM_PROBE: {
            const uint8_t result = McycleConnectFunc(mcComRun, M16_FUNC_BOOT_VERSION, 0, 0);
            if (result == M16_RUNNING) {
                break;
            }
            if (result == M16_OK) {
                uwMcycleState = MC_COM_FW_LOAD;
                break;
            }
            switch (++mcComRun.ubProbeFailures) {
                case 1:
                    uwMcycleState = MC_COM_REOPEN_19200;
                    break;
                case 2:
                    uwMcycleState = MC_COM_REOPEN_9600;
                    break;
                case 3:
                    uwMcycleState = MC_COM_FW_LOAD;
                    break;
                default:
                    McycleComGo(MC_CONNECT_ERROR);
                    break;
            }
            break;
        }
        case MC_COM_FW_LOAD: {
            M16FlashSetComTimeout(RecSettings().udTime2 + MC_COM_FW_LOAD_EXTRA_MS);
            // Sent again when lost: without it the line stays at the raised speed while we
            // go back to 9600, and the CPU is lost for every pass. Not after probes that all
            // failed, whose path ends here soon anyway.
            const uint8_t retries =
                mcComRun.ubProbeFailures >= 3 ? 0 : static_cast<uint8_t>(RecSettings().udRetries);
            const uint8_t result = M16FlashModeFWload(cpu.ubCpuAddress, 0, retries);
            if (result == M16_RUNNING) {
                break;
            }
            if (result == M16_NO_ANSWER && mcComRun.ubProbeFailures == 3) {
                // Nothing answered at any speed: one more probe at 9600 before giving up.
                mcComRun.ubProbeFailures = 4;
                uwMcycleState = MC_COM_REOPEN_9600;
            } else {
                mcComRun.udWaitUntil = CqTimerGetCurrentTime() + MC_COM_FW_LOAD_WAIT_MS;
                uwMcycleState = MC_COM_FW_WAIT;
            }
            break;
        }
        case MC_COM_FW_WAIT:
            if (McycleWaitOver(mcComRun.udWaitUntil)) {
                uwMcycleState = MC_COM_FW_REOPEN;
            }
            break;
        case MC_COM_FW_REOPEN:
            McycleComClose();
            McycleComOpen(9600);
            uwMcycleState = MC_COM_BOOT_VERSION;
            break;
        case MC_COM_BOOT_VERSION: {
            M16FlashSetComTimeout(RecSettings().udTime2);
            // A probe or the firmware-load request was answered on the way here: sent again when lost.
            const uint8_t result = McycleConnectFunc(mcComRun, M16_FUNC_BOOT_VERSION);
            if (result == M16_RUNNING) {
                break;
            }
            if (result == M16_OK) {
                cpu.uwBootloaderMinor = RecGetLe16(mcComRun.ubData);
                cpu.uwBootloaderMajor = RecGetLe16(mcComRun.ubData + 2);
                McycleComGo(MC_CONNECT_BLOCK_TIMES);
            } else {
                McycleComGo(MC_CONNECT_ERROR);
            }
            break;
        }
        case MC_MACHINE_CONNECT_COM | MC_CONNECT_BLOCK_SIZE: {  // function 0x10: block size in 256-byte units
            const uint8_t result = McycleConnectFunc(mcComRun, M16_FUNC_BLOCK_SIZE);
            if (result == M16_RUNNING) {
                break;
            }
            if (result == M16_OK) {
                cpu.uwBlockSize = static_cast<uint16_t>(256u * mcComRun.ubData[1]);
                uwMcycleState = MC_COM_SPEED_CHOICE;
            } else {
                McycleComGo(MC_CONNECT_ERROR);
            }
            break;
        }
        case MC_COM_SPEED_CHOICE:
            if (RecSettings().ubOptions & OPT_BAUD_19200) {
                ubMcSpeedFuncReq = 1;
                uwMcSpeedPcBaud = 19200;
                uwMcycleState = MC_COM_SPEED_REQUEST;
            } else if ((RecSettings().ubOptions & OPT_BAUD_9600) ||
                       !(RecSettings().ubOptions & OPT_BAUD_38400)) {
                // 9600 chosen, or no speed chosen at all: no speed request and no reopening, so
                // after a fall-back from 19200 the line still runs at the rate last set; the log
                // names that rate, not the option's.
                ubMcSpeedFuncReq = 0;
                uwMcSpeedPcBaud = 9600;
                McycleComLogSpeed(uwMcComLineBaud);
                uwMcycleState = MC_COM_BLOCK_CHOICE;
            } else {
                ubMcSpeedFuncReq = 2;
                uwMcSpeedPcBaud = 38400;
                uwMcycleState = MC_COM_SPEED_REQUEST;
            }
            break;
        case MC_COM_SPEED_REQUEST: {
            mcComRun.ubData[0] = mcComRun.ubData[1] = mcComRun.ubData[2] = mcComRun.ubData[3] = 0;
            const uint8_t result = McycleConnectFunc(mcComRun, M16_FUNC_BAUD, ubMcSpeedFuncReq);
            if (result != M16_RUNNING) {
                // A refusal leaves the target at 9600; a lost or damaged answer leaves it unknown.
                bMcSpeedCheckOpen = false;
                uwMcycleState = result == M16_OK                                        ? MC_COM_SPEED_RAISED
                                : result == M16_WRONG_ANSWER || uwMcSpeedPcBaud == 9600 ? MC_COM_SPEED_KEPT
                                                                                        : MC_COM_SPEED_CHECK;
            }
            break;
        }
        case MC_COM_SPEED_CHECK: {
            if (!bMcSpeedCheckOpen) {
                McycleComClose();
                McycleComOpen(uwMcSpeedPcBaud);
                bMcSpeedCheckOpen = true;
            }
            const uint8_t result = McycleConnectFunc(mcComRun, M16_FUNC_BOOT_VERSION);
            if (result != M16_RUNNING) {
                bMcSpeedCheckOpen = false;
                uwMcycleState = result == M16_OK ? MC_COM_SPEED_RAISED : MC_COM_SPEED_KEPT;
            }
            break;
        }
        case MC_COM_SPEED_RAISED:
            cpu.udCpuFlags |= CPU_BAUD_RAISED;
            McycleComClose();
            McycleComOpen(uwMcSpeedPcBaud);
            McycleComLogSpeed(uwMcSpeedPcBaud);
            uwMcycleState = MC_COM_BLOCK_CHOICE;
            break;
        case MC_COM_SPEED_KEPT:
            cpu.udCpuFlags &= ~CPU_BAUD_RAISED;
            McycleComClose();
            McycleComOpen(9600);
            McycleComLogSpeed(9600);
            uwMcycleState = MC_COM_BLOCK_CHOICE;
            break;
        case MC_COM_BLOCK_CHOICE:
            if (RecSettings().ubOptions & OPT_BLOCK_TEST) {
                McycleComGo(MC_CONNECT_BLOCK_TEST);
            } else {
                HmiLog("... ok\n");
                HmiLog("%sno block mode for Target\n", mcComRun.chPrefix);
                McycleComGo(MC_CONNECT_DONE);
            }
            break;
        case MC_COM_BLOCK_TESTED:
            McycleConnectBlockTestEnded();
            if (BlockData.ubError == 0) {
                HmiLog("... ok\n");
                HmiLog("%susing block mode\n", mcComRun.chPrefix);
                cpu.udCpuFlags |= CPU_BLOCK_MODE;
                McycleComGo(MC_CONNECT_DONE);
            } else if (RecSettings().ubOptions & OPT_BAUD_38400) {
                McycleComLowerSpeed(OPT_BAUD_38400, OPT_BAUD_19200);
                HmiLog("... Error\n");
                uwMcycleState = MC_COM_SPEED_CHOICE;
            } else if (RecSettings().ubOptions & OPT_BAUD_19200) {
                McycleComLowerSpeed(OPT_BAUD_19200, OPT_BAUD_9600);
                HmiLog("... Error\n");
                uwMcycleState = MC_COM_SPEED_CHOICE;
            } else {
                HmiLog("%sno block mode for Target\n", mcComRun.chPrefix);
                cpu.udCpuFlags &= ~CPU_BLOCK_MODE;
                McycleComGo(MC_CONNECT_DONE);
            }
            break;
        case MC_MACHINE_CONNECT_COM | MC_CONNECT_DONE:
            if (McycleConnectReadAgain(mcComRun, MC_MACHINE_CONNECT_COM)) {
                break;
            }
            HmiLog("\n");
            cpu.udCpuFlags |= CPU_CONNECTED;
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_MACHINE_CONNECT_COM | MC_CONNECT_ERROR:
            HmiLog("%sconnection error !\n", mcComRun.chPrefix);
            HmiLog("\n");
            uwMcycleState = MC_STATE_IDLE;
            break;
        default:
            if (!McycleConnectSharedStep(mcComRun, MC_MACHINE_CONNECT_COM)) {
                McycleComGo(MC_CONNECT_ERROR);
            }
            break;
    }
}
