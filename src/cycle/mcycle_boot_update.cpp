// Bootloader update: a bootloader cannot overwrite itself, so flash control first programs an
// update image into the application area of CPU CpuSwitch; this machine then starts the image's
// update program, has it replace the bootloader, talks to the new bootloader, compares its
// revision with the one the image carries and checks that the application area is empty.

#include <cstdio>
#include <cstring>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

uint8_t ubMcBootUpdateError;

namespace {

constexpr uint16_t MC_UPDATE_START = 0x0B00;         // nothing sent; warn the operator, wait 1 s
constexpr uint16_t MC_UPDATE_FIRST_DOT = 0x0B0A;     // nothing sent; await the wait
constexpr uint16_t MC_UPDATE_SLOW_LINE = 0x0B0C;     // function 0x0b code 0: target to 9600 Bd; await it
constexpr uint16_t MC_UPDATE_REOPEN = 0x0B09;        // nothing sent; our port to 9600 Bd
constexpr uint16_t MC_UPDATE_RUN_PROGRAM = 0x0B01;   // request 0x04: start the update program at 0x5000
constexpr uint16_t MC_UPDATE_PROGRAM_WAIT = 0x0B07;  // nothing sent; let the update program start
constexpr uint16_t MC_UPDATE_TIME_LIMIT = 0x0B02;    // function 0x0e: request time limit 20 ms; await it
constexpr uint16_t MC_UPDATE_REPLACE = 0x0B03;       // request 0xF0: replace the bootloader; await 0x01
constexpr uint16_t MC_UPDATE_REPLACE_WAIT = 0x0B13;  // nothing sent; the new bootloader starts
constexpr uint16_t MC_UPDATE_SPEED_CHOICE = 0x0B15;  // nothing sent; the line speed of the settings
constexpr uint16_t MC_UPDATE_SPEED = 0x0B16;         // function 0x0b with the speed code; await it
constexpr uint16_t MC_UPDATE_SPEED_PORT = 0x0B17;    // nothing sent; our port to the new speed
constexpr uint16_t MC_UPDATE_BOOT_VERSION = 0x0B0D;  // function 0x0a: the new bootloader's revision
constexpr uint16_t MC_UPDATE_SOURCE = 0x0B14;        // request 0x22 at 0x20410: the image's revision
constexpr uint16_t MC_UPDATE_APP_VERSION = 0x0B0E;   // function 0x11: the application area must be empty
constexpr uint16_t MC_UPDATE_DONE = 0x0B05;          // update in place
constexpr uint16_t MC_UPDATE_FAILED = 0x0B06;        // update failed

constexpr uint32_t MC_UPDATE_PROGRAM_ADDR = 0x5000;
constexpr uint32_t MC_UPDATE_REVISION_ADDR = 0x20410;
constexpr uint32_t MC_UPDATE_START_WAIT_MS = 1000;
constexpr uint32_t MC_UPDATE_PROGRAM_WAIT_MS = 500;
constexpr uint32_t MC_UPDATE_REPLACE_WAIT_MS = 1000;
constexpr uint32_t MC_UPDATE_REPLACE_TIMEOUT_MS = 10000;
constexpr uint8_t MC_UPDATE_TIME_LIMIT_MS = 0x14;
constexpr uint8_t MC_UPDATE_TIME_LIMIT_RETRIES = 5;
constexpr uint16_t MC_UPDATE_APP_EMPTY = 0xFFFF;
constexpr uint8_t MC_UPDATE_STEPS_PER_DOT = 64;
constexpr uint8_t MC_UPDATE_DOTS_PER_LINE = 32;

uint16_t uwMcUpdateSourceMajor;
uint16_t uwMcUpdateSourceMinor;
uint8_t ubMcUpdateStepCnt;
uint8_t ubMcUpdateDotCnt;
uint8_t ubMcUpdateSpeedCode;
uint16_t uwMcUpdatePcBaud;
uint8_t ubMcUpdateData[4];

CpuDataRecord& McycleUpdateCpu() {
    return CpuData[CpuSwitch < MC_CPU_ROWS ? CpuSwitch : 0];
}

uint8_t McycleUpdateCpuAddress() {
    return McycleUpdateCpu().ubCpuAddress;
}

uint8_t McycleUpdateRow() {
    return static_cast<uint8_t>((CpuSwitch < MC_CPU_ROWS ? CpuSwitch : 0) + 1);
}

uint8_t McycleUpdateRetries() {
    return static_cast<uint8_t>(RecSettings().udRetries);
}

bool McycleUpdateSerial() {
    return RecSettings().ubDataChannel == DATA_CHANNEL_SERIAL;
}

void McycleUpdateWait(uint32_t ms) {
    udMcWaitTimer = CqTimerGetCurrentTime() + ms;
}

bool McycleUpdateWaitOver() {
    return McycleWaitOver(udMcWaitTimer);
}

uint16_t McycleUpdateWord(int at) {
    return RecGetLe16(ubMcUpdateData + at);
}

// Function request with four zero data bytes; the answer's data is left in ubMcUpdateData.
uint8_t McycleUpdateFunc(uint8_t function, uint8_t parameter, uint8_t retries) {
    std::memset(ubMcUpdateData, 0, sizeof(ubMcUpdateData));
    return M16FlashFuncReq(McycleUpdateCpuAddress(), function, parameter, ubMcUpdateData, retries);
}

// Closes our port and opens it again at the rate; false when it does not open.
bool McycleUpdateReopen(uint16_t baud) {
    if (RecSettings().ubOptions & OPT_CHANNEL_OPEN) {
        UartCloseCom(RecSettings().uwComPort);
        RecSettingsSetChannelOpen(false);
    }
    if (UartInitCom(RecSettings().uwComPort, baud) != 0) {
        return false;
    }
    RecSettingsSetChannelOpen(true);
    return true;
}

// A dot every 64 steps of the waiting steps, a new line after 32 dots.
void McycleUpdateProgress() {
    switch (uwMcycleState) {
        case MC_UPDATE_START:
        case MC_UPDATE_DONE:
        case MC_UPDATE_FAILED:
        case MC_UPDATE_FIRST_DOT:
        case MC_UPDATE_BOOT_VERSION:
        case MC_UPDATE_APP_VERSION:
        case MC_UPDATE_SOURCE:
        case MC_UPDATE_SPEED_PORT:
            return;
        default:
            break;
    }
    if (++ubMcUpdateStepCnt < MC_UPDATE_STEPS_PER_DOT) {
        return;
    }
    ubMcUpdateStepCnt = 0;
    HmiLog(".");
    if (++ubMcUpdateDotCnt >= MC_UPDATE_DOTS_PER_LINE) {
        HmiLog("\n");
        HmiLog("BOOT UPDATE: .");
        ubMcUpdateDotCnt = 0;
    }
}

void McycleUpdateEnd(uint8_t error) {
    if (error) {
        ubMcBootUpdateError = 1;
    }
    ubMcUpdateDotCnt = 0;
    HmiSetCursor(0);
    uwMcycleState = MC_STATE_IDLE;
}

// Once the target has taken the update start it replaces its bootloader whatever the line
// does; a silence after that leaves the operator not knowing which bootloader the CPU runs.
void McycleUpdateLostAfterReplace() {
    HmiLog("\n");
    HmiLog("BOOT UPDATE: Com ERROR!\n");
    HmiLog("BOOT UPDATE: no answer since the update started\n");
    HmiLog("BOOT UPDATE: keep the power on, reconnect and check the bootloader revision\n");
    uwMcycleState = MC_UPDATE_FAILED;
}

}  // namespace

void McycleBootloaderUpdateStateMachine(uint16_t) {
    McycleUpdateProgress();
    switch (uwMcycleState) {
        case MC_UPDATE_START:
            ubMcBootUpdateError = 0;
            ubMcUpdateStepCnt = 0;
            ubMcUpdateDotCnt = 0;
            M16FlashSetComTimeout(RecSettings().udTime2);
            HmiSetCursor(1);
            HmiLog("\n");
            HmiLog("Bootloader Update\n");
            HmiLog("DO NOT DISCONNECT POWER SUPPLY!\n");
            McycleUpdateWait(MC_UPDATE_START_WAIT_MS);
            uwMcycleState = MC_UPDATE_FIRST_DOT;
            break;
        case MC_UPDATE_FIRST_DOT:
            if (McycleUpdateWaitOver()) {
                HmiLog("BOOT UPDATE: .");
                uwMcycleState = MC_UPDATE_SLOW_LINE;
            }
            break;
        case MC_UPDATE_SLOW_LINE: {
            const uint8_t result = McycleUpdateFunc(M16_FUNC_BAUD, 0, 0);
            if (result == M16_OK) {
                uwMcycleState = MC_UPDATE_REOPEN;
            } else if (result != M16_RUNNING) {
                HmiLog("BOOT UPDATE: Com ERROR!\n");
                uwMcycleState = MC_UPDATE_FAILED;
            }
            break;
        }
        case MC_UPDATE_REOPEN:
            // Only a serial line has a port of ours to change; the gateway keeps its own speed.
            if (!McycleUpdateSerial() || McycleUpdateReopen(9600)) {
                uwMcycleState = MC_UPDATE_RUN_PROGRAM;
            } else {
                HmiLog("\n");
                HmiLog("BOOT UPDATE: Com ERROR!\n");
                uwMcycleState = MC_UPDATE_FAILED;
            }
            break;
        case MC_UPDATE_RUN_PROGRAM:
            // Whatever the answer, only the next requests tell whether the program runs.
            if (M16FlashModeAppStart(MC_UPDATE_PROGRAM_ADDR, McycleUpdateCpuAddress(), 0) != M16_RUNNING) {
                McycleUpdateWait(MC_UPDATE_PROGRAM_WAIT_MS);
                uwMcycleState = MC_UPDATE_PROGRAM_WAIT;
            }
            break;
        case MC_UPDATE_PROGRAM_WAIT:
            if (McycleUpdateWaitOver()) {
                uwMcycleState = MC_UPDATE_TIME_LIMIT;
            }
            break;
        case MC_UPDATE_TIME_LIMIT: {
            std::memset(ubMcUpdateData, 0, sizeof(ubMcUpdateData));
            ubMcUpdateData[0] = MC_UPDATE_TIME_LIMIT_MS;
            const uint8_t result = M16FlashFuncReq(McycleUpdateCpuAddress(), M16_FUNC_SDO_TIME, 0,
                                                   ubMcUpdateData, MC_UPDATE_TIME_LIMIT_RETRIES);
            if (result == M16_OK) {
                uwMcycleState = MC_UPDATE_REPLACE;
            } else if (result != M16_RUNNING) {
                HmiLog("\n");
                HmiLog("BOOT UPDATE: set timeout error!\n");
                uwMcycleState = MC_UPDATE_FAILED;
            }
            break;
        }
        case MC_UPDATE_REPLACE: {
            M16FlashSetComTimeout(MC_UPDATE_REPLACE_TIMEOUT_MS);
            const uint8_t result = M16FlashUpdateStart(McycleUpdateCpuAddress(), 0);
            M16FlashSetComTimeout(RecSettings().udTime2);
            if (result == M16_OK) {
                McycleUpdateWait(MC_UPDATE_REPLACE_WAIT_MS);
                uwMcycleState = MC_UPDATE_REPLACE_WAIT;
            } else if (result != M16_RUNNING) {
                HmiLog("\n");
                HmiLog("BOOT UPDATE: start update error!\n");
                uwMcycleState = MC_UPDATE_FAILED;
            }
            break;
        }
        case MC_UPDATE_REPLACE_WAIT:
            if (McycleUpdateWaitOver()) {
                uwMcycleState = McycleUpdateSerial() ? MC_UPDATE_SPEED_CHOICE : MC_UPDATE_BOOT_VERSION;
            }
            break;
        case MC_UPDATE_SPEED_CHOICE:
            if (RecSettings().ubOptions & OPT_BAUD_19200) {
                ubMcUpdateSpeedCode = 1;
                uwMcUpdatePcBaud = 19200;
                uwMcycleState = MC_UPDATE_SPEED;
            } else if (RecSettings().ubOptions & OPT_BAUD_9600) {
                uwMcycleState = MC_UPDATE_BOOT_VERSION;
            } else if (RecSettings().ubOptions & OPT_BAUD_38400) {
                ubMcUpdateSpeedCode = 2;
                uwMcUpdatePcBaud = 38400;
                uwMcycleState = MC_UPDATE_SPEED;
            } else {
                uwMcycleState = MC_UPDATE_BOOT_VERSION;  // no speed chosen: stay at 9600
            }
            break;
        case MC_UPDATE_SPEED: {
            const uint8_t result =
                McycleUpdateFunc(M16_FUNC_BAUD, ubMcUpdateSpeedCode, McycleUpdateRetries());
            if (result == M16_OK) {
                uwMcycleState = MC_UPDATE_SPEED_PORT;
            } else if (result != M16_RUNNING) {
                McycleUpdateLostAfterReplace();
            }
            break;
        }
        case MC_UPDATE_SPEED_PORT:
            McycleUpdateCpu().udCpuFlags |= CPU_BAUD_RAISED;
            McycleUpdateReopen(uwMcUpdatePcBaud);
            HmiLog("\n");
            if (uwMcUpdatePcBaud == 38400) {
                HmiLog("BOOT UPDATE: COM %d: connect 38.4 kBaud", RecSettings().uwComPort);
            } else if (uwMcUpdatePcBaud == 19200) {
                HmiLog("BOOT UPDATE: COM %d: connect 19.2 kBaud", RecSettings().uwComPort);
            } else {
                HmiLog("BOOT UPDATE: COM %d: connect  9.6 kBaud", RecSettings().uwComPort);
            }
            uwMcycleState = MC_UPDATE_BOOT_VERSION;
            break;
        case MC_UPDATE_BOOT_VERSION: {
            const uint8_t result = McycleUpdateFunc(M16_FUNC_BOOT_VERSION, 0, 0);
            if (result == M16_OK) {
                McycleUpdateCpu().uwBootloaderMajor = McycleUpdateWord(2);
                McycleUpdateCpu().uwBootloaderMinor = McycleUpdateWord(0);
                uwMcycleState = MC_UPDATE_SOURCE;
            } else if (result != M16_RUNNING) {
                McycleUpdateLostAfterReplace();
            }
            break;
        }
        case MC_UPDATE_SOURCE: {
            std::memset(ubMcUpdateData, 0, sizeof(ubMcUpdateData));
            const uint8_t result = M16FlashRead(McycleUpdateCpuAddress(), 4, MC_UPDATE_REVISION_ADDR,
                                                ubMcUpdateData, McycleUpdateRetries());
            if (result == M16_RUNNING) {
                break;
            }
            if (result != M16_OK) {
                McycleUpdateLostAfterReplace();
                break;
            }
            const CpuDataRecord& cpu = McycleUpdateCpu();
            uwMcUpdateSourceMajor = McycleUpdateWord(0);
            uwMcUpdateSourceMinor = McycleUpdateWord(2);
            char text[16];
            std::snprintf(text, sizeof(text), "P%04d-%02d", cpu.uwBootloaderMajor, cpu.uwBootloaderMinor);
            HmiCpuTableOut(text, 1, McycleUpdateRow());
            HmiLog("\n");
            HmiLog("BOOT UPDATE: Current Revision       = P%04d-%02d\n", cpu.uwBootloaderMajor,
                   cpu.uwBootloaderMinor);
            HmiLog("BOOT UPDATE: Source Revision        = P%04d-%02d\n", uwMcUpdateSourceMajor,
                   uwMcUpdateSourceMinor);
            if (cpu.uwBootloaderMajor == uwMcUpdateSourceMajor &&
                cpu.uwBootloaderMinor == uwMcUpdateSourceMinor) {
                HmiLog("BOOT UPDATE: Update successfully!\n");
            } else {
                HmiLog("BOOT UPDATE: Update ERROR!\n");
                ubMcBootUpdateError = 1;
            }
            uwMcycleState = MC_UPDATE_APP_VERSION;
            break;
        }
        case MC_UPDATE_APP_VERSION: {
            const uint8_t result = McycleUpdateFunc(M16_FUNC_APP_VERSION, 0, McycleUpdateRetries());
            if (result == M16_RUNNING) {
                break;
            }
            if (result != M16_OK) {
                McycleUpdateLostAfterReplace();
                break;
            }
            CpuDataRecord& cpu = McycleUpdateCpu();
            cpu.uwFirmwareMajor = McycleUpdateWord(2);
            cpu.uwFirmwareMinor = McycleUpdateWord(0);
            if (cpu.uwFirmwareMajor != MC_UPDATE_APP_EMPTY) {
                // The update program should have emptied the application area; what is left
                // there is not the firmware the operator expects.
                uwMcycleState = MC_UPDATE_FAILED;
                break;
            }
            cpu.udAppCRC32 = 0;
            cpu.udAppSize = 0;
            cpu.udCpuFlags |= CPU_APP_INVALID;  // the area is empty: nothing there to skip against
            HmiCpuTableOut("", 2, McycleUpdateRow());
            HmiCpuFwCellColour(McycleUpdateRow(), HMI_COLOR_WHITE);
            // After "Update ERROR!" the run must not also say it finished well.
            if (ubMcBootUpdateError == 0) {
                HmiLog("\n");
                HmiLog("BOOT UPDATE: FINISHED O.K.\n");
                uwMcycleState = MC_UPDATE_DONE;
            } else {
                uwMcycleState = MC_UPDATE_FAILED;
            }
            break;
        }
        case MC_UPDATE_DONE:
            McycleUpdateEnd(0);
            break;
        case MC_UPDATE_FAILED:
            McycleUpdateEnd(1);
            break;
        default:
            // A step outside the table: end as a failed update rather than hang.
            McycleUpdateEnd(1);
            break;
    }
}
