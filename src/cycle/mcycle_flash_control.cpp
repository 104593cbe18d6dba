// Flash control: a whole flash run over the CPUs of the last connect, in CpuData order. For each
// CPU it picks the image with the CPU's name, skips a CPU that already runs exactly that image,
// checks on the first CPU that the file fits the device, erases, programs one or two passes,
// reads the version back and, for a bootloader-update image, has the bootloader replaced. An
// erase-only run erases the start of every CPU's application instead.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_flash_decision.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "devices/pbc_devices.h"
#include "ether/udp_socket.h"
#include "firmware/fw_blocks.h"
#include "firmware/fw_records.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

namespace {

constexpr uint16_t MC_FLASH_CTRL_START = 0x0E00;    // nothing sent; busy, refuse an update over Ethernet
constexpr uint16_t MC_FLASH_CTRL_CHECK = 0x0E0D;    // nothing sent; every CPU the run touches: image, lists
constexpr uint16_t MC_FLASH_CTRL_SELECT = 0x0E01;   // nothing sent; the image named like the CPU
constexpr uint16_t MC_FLASH_CTRL_SKIP = 0x0E0B;     // nothing sent; skip a CPU that runs the image
constexpr uint16_t MC_FLASH_CTRL_DEVICE = 0x0E0C;   // nothing sent; first CPU: does the file fit the device
constexpr uint16_t MC_FLASH_CTRL_PREPARE = 0x0E03;  // build the lists; run erase when there are ranges
constexpr uint16_t MC_FLASH_CTRL_ERASED = 0x0E04;   // after erase: erase-only ends the CPU here
constexpr uint16_t MC_FLASH_CTRL_PROGRAM = 0x0E05;  // run flash programming (first pass)
constexpr uint16_t MC_FLASH_CTRL_SECOND_PASS = 0x0E09;  // after the first of two passes: run the second
constexpr uint16_t MC_FLASH_CTRL_PROGRAMMED = 0x0E06;   // after the last pass
constexpr uint16_t MC_FLASH_CTRL_VERSION = 0x0E0A;      // function 0x11: read the version; await it
constexpr uint16_t MC_FLASH_CTRL_NEXT = 0x0E02;         // next CPU or the end of the run
constexpr uint16_t MC_FLASH_CTRL_FINISHED = 0x0E07;     // every CPU done: "FINISHED O.K."
constexpr uint16_t MC_FLASH_CTRL_FAILED = 0x0E08;       // failure: close the channel

constexpr uint32_t MC_FLASH_CTRL_ERASE_ONLY_SIZE = 0x400;
constexpr uint8_t MC_FLASH_CTRL_FW_COLUMN = 2;

uint16_t uwMcFlashCpuIndex;
uint16_t uwMcFlashImageIndex;
uint8_t ubMcFlashSecondPass;
uint8_t ubMcFlashUpdatePending;
uint8_t ubMcFlashUpdateStarted;  // the bootloader update ran in this run and returns to 0xE07
uint8_t ubMcFlashVersion[4];
uint32_t udTimeStart;
uint32_t udTimeDone;
uint32_t udTimeElapsed;
uint32_t udMcFlashCpuStart;

uint32_t McycleFlashCtrlNow() {
    return static_cast<uint32_t>(std::time(nullptr));
}

// A CPU's time is measured on the tick counter, which also runs in tick-driven runs.
uint32_t McycleFlashCtrlCpuNowMs() {
    return CqTimerGetCurrentTime();
}

bool McycleFlashCtrlEraseOnly() {
    return (ubMcFlag[1] & MCF_ERASE_ONLY) != 0;
}

CpuDataRecord& McycleFlashCtrlCpu() {
    return CpuData[uwMcFlashCpuIndex < MC_CPU_ROWS ? uwMcFlashCpuIndex : 0];
}

McRunCpuRecord& McycleFlashCtrlRunCpu() {
    return McRunResult.cpu[uwMcFlashCpuIndex < MC_CPU_ROWS ? uwMcFlashCpuIndex : 0];
}

// The selected image; only valid once SELECT found one (never used in an erase-only run).
const ImgFileDataRecord& McycleFlashCtrlImage() {
    return FwContData().ptrImage[uwMcFlashImageIndex];
}

bool McycleFlashCtrlImageIs(uint8_t typeBit) {
    return !McycleFlashCtrlEraseOnly() && uwMcFlashImageIndex < McycleFlashImageCount() &&
           (McycleFlashCtrlImage().ubImageType & typeBit) != 0;
}

uint8_t McycleFlashCtrlRow() {
    return static_cast<uint8_t>(uwMcFlashCpuIndex + 1);
}

void McycleFlashCtrlCellText(const char* text) {
    HmiCpuTableOut(text, MC_FLASH_CTRL_FW_COLUMN, McycleFlashCtrlRow());
}

// A user-data image does not change the firmware revision cell.
// A run stopped on request says what the CPU holds now instead: its area erased, or written
// in part.
// A CPU that failed because a request went without a valid answer gets that as its reason, and
// the run its no-answer cause; a stop of the operator is never the line's fault.
void McycleFlashCtrlMarkError(const char* reason) {
    const bool stopped = (ubMcFlag[1] & MCF_STOP_RUN) != 0;
    if (!McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA)) {
        const uint8_t application = McycleFlashCtrlRunCpu().ubApplication;
        McycleFlashCtrlCellText(!stopped                                  ? "ERROR"
                                : application == MC_APP_PARTLY_WRITTEN    ? "partly written"
                                : application == MC_APP_ERASED            ? "erased"
                                : application == MC_APP_ERASE_UNCONFIRMED ? "erase not confirmed"
                                                                          : "ERROR");
        HmiCpuFwCellColour(McycleFlashCtrlRow(), HMI_COLOR_RED);
    }
    if (!stopped) {
        McycleRunNoAnswerOfLast(McycleFlashCtrlRunCpu().ubCpuAddress, "FW FLASH: ");
    }
    McycleRunCpuFail(McycleFlashCtrlRunCpu(), reason);
}

void McycleFlashCtrlMarkGreen() {
    if (!McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA)) {
        HmiCpuFwCellColour(McycleFlashCtrlRow(), HMI_COLOR_GREEN);
    }
}

bool McycleFlashCtrlSelectImage() {
    const int found = McycleFlashFindImage(McycleFlashCtrlCpu());
    if (found < 0) {
        return false;
    }
    uwMcFlashImageIndex = static_cast<uint16_t>(found);
    return true;
}

bool McycleFlashCtrlSameAsImage() {
    return McycleFlashRunsImage(McycleFlashCtrlCpu(), McycleFlashCtrlImage());
}

void McycleFlashCtrlLogSkip() {
    const CpuDataRecord& cpu = McycleFlashCtrlCpu();
    const ImgFileDataRecord& image = McycleFlashCtrlImage();
    HmiLog("FW FLASH: Skip Download Node = %d, CPU = %d\n", RecSettings().ubNodeNo, cpu.ubCpuAddress);
    HmiLog("\n");
    HmiLog("CRC32 File:      0x%08lX\n", static_cast<unsigned long>(image.udAppCRC32));
    HmiLog("CRC32 Target:    0x%08lX\n", static_cast<unsigned long>(cpu.udAppCRC32));
    HmiLog("Length File:     %d\n", static_cast<int>(image.udAppSize));
    HmiLog("Length Target:   %d\n", static_cast<int>(cpu.udAppSize));
    HmiLog("Firmware File:   P%04d-%02d\n", image.uwFirmwareMajor, image.uwFirmwareMinor);
    HmiLog("Firmware Target: P%04d-%02d\n\n", cpu.uwFirmwareMajor, cpu.uwFirmwareMinor);
}

void McycleFlashCtrlLogIncompatible() {
    HmiLog("FW FLASH: Hardware incompatible");
    HmiLog("\n\n");
}

// The file against the connected device, by the catalogue. True when the file fits.
bool McycleFlashCtrlDeviceFits() {
    switch (McycleFlashDeviceFit(McycleFlashCtrlImage().uwFirmwareMajor)) {
        case MC_FIT_MISMATCH: {
            HmiLog("FW FLASH: Filecontainer mismatch, expected: P%04d-xx", CpuData[0].uwFirmwareMajor);
            HmiLog("\n\n");
            char why[64];
            std::snprintf(why, sizeof why, "file for another device (expected P%04d-xx)",
                          CpuData[0].uwFirmwareMajor);
            McycleRunWhy(MC_RUN_CAUSE_FILE, why);
            return false;
        }
        case MC_FIT_INCOMPATIBLE:
            McycleFlashCtrlLogIncompatible();
            McycleRunWhy(MC_RUN_CAUSE_FILE, "hardware incompatible with the file");
            return false;
        default:
            return true;
    }
}

// Checks before the first erase. Walks the CPUs as the run will: each needs an image; one that will not be
// skipped needs lists that can be built and passes that program every section once. The walk ends after a
// bootloader-update image, as the run does. Nothing is sent and no shared record changes.

constexpr uint8_t MC_FLASH_CHECK_OK = 0;
constexpr uint8_t MC_FLASH_CHECK_NO_IMAGE = 1;
constexpr uint8_t MC_FLASH_CHECK_NOT_PROGRAMMABLE = 2;
constexpr uint8_t MC_FLASH_CHECK_NO_CPU = 3;

// Every image of the file needs a connected CPU of its name. Without one, the run's cause says
// whether a CPU of the device did not answer or the file was made for a CPU it does not have.
bool McycleFlashCtrlEveryImageHasCpu() {
    const int lonely = McycleFlashImageWithoutCpu();
    if (lonely >= 0) {
        const ImgFileDataRecord& image = FwContData().ptrImage[static_cast<size_t>(lonely)];
        HmiLog("FW FLASH: no connected CPU for image %.8s\n", image.chCpuName);
        std::string why;
        const uint8_t cause = McycleFlashLonelyImageCause(image, why);
        if (cause == MC_RUN_CAUSE_CPU_MISSING) {
            HmiLog("FW FLASH: %s at connect\n", why.c_str());
        }
        McycleRunWhy(cause, why.c_str());
        return false;
    }
    return true;
}

uint8_t McycleFlashCtrlCheckCpu(uint16_t cpuIndex, bool* endsRun) {
    const CpuDataRecord& cpu = CpuData[cpuIndex];
    int found = -1;
    std::string why;
    const uint8_t decision = McycleFlashDecideCpu(cpu, found, why);
    if (decision == MC_DECIDE_NO_IMAGE) {
        HmiLog("FW FLASH: no image for CPU %d (%s)\n", cpu.ubCpuAddress, cpu.chCpuName);
        char text[64];
        std::snprintf(text, sizeof text, "no image for CPU %d (%.8s) in the file", cpu.ubCpuAddress,
                      cpu.chCpuName);
        McycleRunWhy(MC_RUN_CAUSE_FILE, text);
        return MC_FLASH_CHECK_NO_IMAGE;
    }
    uwMcFlashImageIndex = static_cast<uint16_t>(found);
    if (decision == MC_DECIDE_NOT_PROGRAMMABLE) {
        HmiLog("FW FLASH: image %s for CPU %d can't be programmed\n",
               FwContData().ptrImage[static_cast<size_t>(found)].chCpuName, cpu.ubCpuAddress);
        HmiLog("FW FLASH: %s\n", why.c_str());
        char text[96];
        std::snprintf(text, sizeof text, "image %.8s can't be programmed: %s",
                      FwContData().ptrImage[static_cast<size_t>(found)].chCpuName, why.c_str());
        McycleRunWhy(MC_RUN_CAUSE_FILE, text);
        return MC_FLASH_CHECK_NOT_PROGRAMMABLE;
    }
    *endsRun = decision == MC_DECIDE_BOOT_UPDATE;
    return MC_FLASH_CHECK_OK;
}

// On a fault the CPU and image indices name the CPU at fault.
uint8_t McycleFlashCtrlCheckRun() {
    if (!McycleFlashCtrlEveryImageHasCpu()) {
        return MC_FLASH_CHECK_NO_CPU;
    }
    for (uint16_t index = 0; index < ubMcConnectedCpuCnt && index < MC_CPU_ROWS; ++index) {
        uwMcFlashCpuIndex = index;
        bool endsRun = false;
        const uint8_t result = McycleFlashCtrlCheckCpu(index, &endsRun);
        if (result != MC_FLASH_CHECK_OK) {
            return result;
        }
        if (endsRun) {
            break;
        }
    }
    uwMcFlashCpuIndex = 0;
    uwMcFlashImageIndex = 0;
    return MC_FLASH_CHECK_OK;
}
// End of the checks before the first erase.

// Prepares the current CPU: false when its image cannot be programmed.
bool McycleFlashCtrlPrepare() {
    const CpuDataRecord& cpu = McycleFlashCtrlCpu();
    EraseData = EraseDataRecord{};
    FlashData = FlashDataRecord{};
    udMcFlashCpuStart = McycleFlashCtrlCpuNowMs();
    if (!McycleFlashCtrlEraseOnly()) {
        if (!McycleFlashBuildLists(McycleFlashCtrlImage(), cpu, EraseData, FlashData, FlashDataNoCrc,
                                   &ubMcFlashSecondPass)) {
            HmiLog("FW FLASH: image can't be cut into blocks\n");
            return false;
        }
    } else {
        McycleFlashFillPass(FlashData, cpu);
        EraseData.ubRangeCount = 1;
        EraseData.pudRangeSize.assign(1, MC_FLASH_CTRL_ERASE_ONLY_SIZE);
        EraseData.pudRangeStart.assign(1, cpu.udAppStart);
        HmiLog("FW FLASH: erase CPU: %d\n", cpu.ubCpuAddress);
    }
    CpuSwitch = static_cast<uint8_t>(uwMcFlashCpuIndex);
    EraseData.ubCpuAddress = cpu.ubCpuAddress;
    EraseData.udTimeoutMs =
        RecSettings().udEraseTimeoutMs != 0 ? RecSettings().udEraseTimeoutMs : USER_ERASE_TIMEOUT_MS;
    EraseData.ubRetries = static_cast<uint8_t>(RecSettings().udRetries);
    if (EraseData.ubRangeCount > 0 && !McycleFlashCtrlEraseOnly() &&
        !McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA)) {
        McycleFlashCtrlCellText("");
    }
    return true;
}

// Milliseconds, and whole seconds rounded.
void McycleFlashCtrlCpuSeconds() {
    McRunCpuRecord& cpu = McycleFlashCtrlRunCpu();
    cpu.udMilliseconds = McycleFlashCtrlCpuNowMs() - udMcFlashCpuStart;
    cpu.udSeconds = (cpu.udMilliseconds + 500) / 1000;
}

void McycleFlashCtrlEnd(uint8_t result) {
    // A failed CPU's time counts too, and a run that failed on it says so in one line.
    if (result != MC_RUN_OK && uwMcFlashCpuIndex < McRunResult.ubCpuCount &&
        McycleFlashCtrlRunCpu().ubResult == MC_CPU_FAILED) {
        McRunCpuRecord& run = McycleFlashCtrlRunCpu();
        McycleFlashCtrlCpuSeconds();
        char why[sizeof McRunResult.chWhy];
        std::snprintf(why, sizeof why, "CPU %d (%.8s) failed: %s", run.ubCpuAddress, run.chCpuName,
                      run.chFailReason[0] != '\0' ? run.chFailReason : "unknown");
        McycleRunWhy(MC_RUN_CAUSE_NONE, why);
    }
    CpuSwitch = 0;
    uwMcFlashImageIndex = 0;
    HmiSetCursor(0);
    McRunResult.ubResult = result;
    McRunResult.udSeconds = McycleFlashCtrlNow() - udTimeStart;
    uwMcycleState = MC_STATE_IDLE;
}

void McycleFlashCtrlCloseChannel() {
    if (!(RecSettings().ubOptions & OPT_CHANNEL_OPEN)) {
        return;
    }
    if (RecSettings().ubDataChannel == DATA_CHANNEL_UDP) {
        UdpShutdown();
    } else {
        UartCloseCom(RecSettings().uwComPort);
    }
    RecSettingsSetChannelOpen(false);
}

// The update CPU's figures after the bootloader update has run.
void McycleFlashCtrlTakeUpdate() {
    McRunCpuRecord& run = McRunResult.cpu[CpuSwitch < MC_CPU_ROWS ? CpuSwitch : 0];
    const CpuDataRecord& cpu = CpuData[CpuSwitch < MC_CPU_ROWS ? CpuSwitch : 0];
    run.uwBootloaderMajorAfter = cpu.uwBootloaderMajor;
    run.uwBootloaderMinorAfter = cpu.uwBootloaderMinor;
    run.uwFirmwareMajorAfter = cpu.uwFirmwareMajor;
    run.uwFirmwareMinorAfter = cpu.uwFirmwareMinor;
    if (ubMcBootUpdateError == 0) {
        run.ubResult = MC_CPU_UPDATED;
    } else {
        McycleRunCpuFail(run, "bootloader update");
    }
}

// From the first programming pass on, the CPU no longer holds the application its row
// describes; the row is valid again only once a pass over the application has verified.
void McycleFlashCtrlRowProgramming() {
    if (!McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA)) {
        McycleFlashCtrlCpu().udCpuFlags |= CPU_APP_INVALID;
    }
}

// A verified pass over the application (checksum range from its header) leaves the row with
// what the target verified, so the skip rule of a later run in the same connection compares
// against what the CPU holds. The version follows when it is read back.
void McycleFlashCtrlRowVerified() {
    if (McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA) ||
        (FlashData.udFlashFlags & (FLASH_CRC_BY_TOOL | FLASH_CRC_IN_IMAGE))) {
        return;
    }
    CpuDataRecord& cpu = McycleFlashCtrlCpu();
    cpu.udAppCRC32 = FlashData.udTargetCRC32;
    cpu.udAppSize = FlashData.udCrcLength;
    cpu.udCpuFlags &= ~CPU_APP_INVALID;
}

// The CRC-32s the run record shows: the image's, and the one the target verified, or computed
// at connect for a CPU skipped as identical. A user-data image has no application CRC.
void McycleFlashCtrlTakeExpectedCrc() {
    if (McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA) || McycleFlashCtrlEraseOnly()) {
        return;
    }
    McRunCpuRecord& run = McycleFlashCtrlRunCpu();
    run.udCrc32Expected = McycleFlashCtrlImage().udAppCRC32;
    run.ubCrcKnown |= MC_CRC_EXPECTED;
}

void McycleFlashCtrlTakeTargetCrc() {
    if (McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA) || McycleFlashCtrlEraseOnly()) {
        return;
    }
    McRunCpuRecord& run = McycleFlashCtrlRunCpu();
    const CpuDataRecord& cpu = McycleFlashCtrlCpu();
    if (!(cpu.udCpuFlags & CPU_APP_INVALID)) {
        run.udCrc32Target = cpu.udAppCRC32;
        run.ubCrcKnown |= MC_CRC_TARGET;
    }
}

bool McycleFlashCtrlAbortRequested() {
    return (ubMcFlag[1] & MCF_STOP_RUN) != 0;
}

// Stopped on request at a safe point: the run ends through the failure end.
void McycleFlashCtrlAbort() {
    HmiLog("FW FLASH: aborted by user\n");
    McycleFlashCtrlMarkError("aborted by user");
    uwMcycleState = MC_FLASH_CTRL_FAILED;
}

// A CPU without an image refuses the run; the line stays open.
void McycleFlashCtrlRefuseNoImage() {
    McRunResult.ubCause = MC_RUN_CAUSE_FILE;
    HmiLog("FW FLASH: no correct image found !\n");
    HmiLog("FW FLASH: NOT GOOD, TRY AGAIN !\n");
    HmiLog("\n");
    McycleRunCpuFail(McycleFlashCtrlRunCpu(), "no image for this CPU in the file");
    McycleFlashCtrlEnd(MC_RUN_REFUSED);
}

}  // namespace

bool McycleFlashControlFinishing() {
    return uwMcycleState == MC_FLASH_CTRL_FINISHED;
}

void McycleFlashControlStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_FLASH_CTRL_START:
            HmiSetCursor(1);
            uwMcFlashImageIndex = 0;
            uwMcFlashCpuIndex = 0;
            ubMcFlashSecondPass = 0;
            ubMcFlashUpdatePending = 0;
            ubMcFlashUpdateStarted = 0;
            udTimeStart = McycleFlashCtrlNow();
            udMcFlashCpuStart = McycleFlashCtrlCpuNowMs();
            // An earlier erase-only run may have left the erase's 200 s answer time-out.
            M16FlashSetComTimeout(RecSettings().udTime2);
            McycleRunResultStart(McycleFlashCtrlEraseOnly() ? MC_RUN_KIND_ERASE : MC_RUN_KIND_FLASH);
            ubMcFlag[1] &= static_cast<uint8_t>(~(MCF_ABORT | MCF_STOP_RUN));  // left from before this run
            // Green or red tells what this run found: no CPU keeps the colour of an earlier one.
            for (uint8_t row = 1; row <= ubMcConnectedCpuCnt && row <= MC_CPU_ROWS; ++row) {
                HmiCpuFwCellColour(row, HMI_COLOR_WHITE);
            }
            if (ubMcConnectedCpuCnt == 0) {
                // An empty row 0 would be erased at address 0, in the bootloader's own area.
                HmiLog("FW FLASH: ERROR, no target connected\n");
                McycleRunWhy(MC_RUN_CAUSE_NO_TARGET, "no target connected");
                McycleFlashCtrlEnd(MC_RUN_REFUSED);
            } else if (McycleFlashCtrlEraseOnly()) {
                uwMcycleState = MC_FLASH_CTRL_PREPARE;
            } else if (McycleFlashAnyUpdateImage() && RecSettings().ubDataChannel == DATA_CHANNEL_UDP) {
                // Any image, not only the first: a later update image would be programmed and
                // then never started, and the run would still end "FINISHED O.K.".
                HmiLog("FW FLASH: bootloader update image was found!\n");
                HmiLog("FW FLASH: bootloader update only possible with data channel RS232!\n");
                HmiLog("FW FLASH: abord!\n");
                HmiLog("\n");
                McycleRunWhy(MC_RUN_CAUSE_FILE, "bootloader update only possible over RS-232");
                McycleFlashCtrlEnd(MC_RUN_REFUSED);
            } else {
                uwMcycleState = MC_FLASH_CTRL_CHECK;
            }
            break;
        case MC_FLASH_CTRL_CHECK:
            switch (McycleFlashCtrlCheckRun()) {
                case MC_FLASH_CHECK_OK:
                    uwMcycleState = MC_FLASH_CTRL_SELECT;
                    break;
                case MC_FLASH_CHECK_NO_IMAGE:
                    // Refused as the selection refuses a CPU without an image: the line stays open.
                    McycleFlashCtrlRefuseNoImage();
                    break;
                case MC_FLASH_CHECK_NO_CPU:
                    // Only a node the catalogue does not know whole may have lost a CPU at connect.
                    if (PBC_DeviceFound()) {
                        HmiLog("FW FLASH: the file is for CPUs this node does not have\n");
                    } else {
                        HmiLog("FW FLASH: connect again: a CPU of the node did not answer\n");
                    }
                    HmiLog("FW FLASH: NOT GOOD, TRY AGAIN !\n");
                    HmiLog("\n");
                    McycleFlashCtrlEnd(MC_RUN_REFUSED);
                    break;
                default:
                    McycleFlashCtrlMarkError("file does not fit the node");
                    uwMcycleState = MC_FLASH_CTRL_FAILED;
                    break;
            }
            break;
        case MC_FLASH_CTRL_SELECT:
            if (McycleFlashCtrlSelectImage()) {
                uwMcycleState = MC_FLASH_CTRL_SKIP;
            } else {
                McycleFlashCtrlRefuseNoImage();
            }
            break;
        case MC_FLASH_CTRL_SKIP:
            udMcFlashCpuStart = McycleFlashCtrlCpuNowMs();
            McycleFlashCtrlTakeExpectedCrc();
            if (!McycleFlashCtrlSameAsImage()) {
                uwMcycleState = PBC_CheckOn() ? MC_FLASH_CTRL_DEVICE : MC_FLASH_CTRL_PREPARE;
                break;
            }
            McycleFlashCtrlLogSkip();
            McycleFlashCtrlRunCpu().ubResult = MC_CPU_SKIPPED;
            if (McycleFlashCtrlImageIs(IMG_TYPE_USER_DATA)) {
                uwMcycleState = MC_FLASH_CTRL_VERSION;
            } else if (PBC_CheckOn() && !PBC_DeviceFound()) {
                McycleFlashCtrlLogIncompatible();
                McycleRunWhy(MC_RUN_CAUSE_FILE, "hardware incompatible with the file");
                McycleRunCpuFail(McycleFlashCtrlRunCpu(), "hardware incompatible");
                uwMcycleState = MC_FLASH_CTRL_FAILED;
            } else {
                McycleFlashCtrlMarkGreen();
                uwMcycleState = MC_FLASH_CTRL_VERSION;
            }
            break;
        case MC_FLASH_CTRL_DEVICE:
            if (uwMcFlashCpuIndex != 0 || McycleFlashCtrlDeviceFits()) {
                uwMcycleState = MC_FLASH_CTRL_PREPARE;
            } else {
                McycleRunCpuFail(McycleFlashCtrlRunCpu(), "device mismatch");
                uwMcycleState = MC_FLASH_CTRL_FAILED;
            }
            break;
        case MC_FLASH_CTRL_PREPARE:
            if (!McycleFlashCtrlPrepare()) {
                McycleFlashCtrlMarkError("no answer while preparing");
                uwMcycleState = MC_FLASH_CTRL_FAILED;
            } else if (EraseData.ubRangeCount == 0) {
                uwMcycleState = MC_FLASH_CTRL_PROGRAM;
            } else {
                McycleFlashCtrlRunCpu().ubApplication = MC_APP_ERASED;
                McyclePush(MC_FLASH_CTRL_ERASED);
                uwMcycleState = MC_MACHINE_ERASE;
            }
            break;
        case MC_FLASH_CTRL_ERASED:
            if (EraseData.ubError == 1) {
                // What the CPU holds is known only from a confirmed erase.
                const McEraseEndRecord& end = McycleEraseEnd();
                McycleFlashCtrlRunCpu().ubApplication =
                    end.bRequested ? MC_APP_ERASE_UNCONFIRMED : MC_APP_AS_BEFORE;
                if (end.bStopped) {
                    McycleFlashCtrlAbort();
                    break;
                }
                if (end.bNoAnswer) {
                    McycleRunNoAnswer(EraseData.ubCpuAddress, end.words, "FW FLASH: ");
                }
                McycleFlashCtrlMarkError("erase");
                ubMcFlag[1] &= static_cast<uint8_t>(~MCF_CONNECTED);
                uwMcycleState = MC_FLASH_CTRL_FAILED;
            } else if (McycleFlashCtrlAbortRequested() && !McycleFlashCtrlEraseOnly()) {
                McycleFlashCtrlAbort();
            } else if (McycleFlashCtrlEraseOnly()) {
                CpuDataRecord& cpu = McycleFlashCtrlCpu();
                cpu.uwFirmwareMajor = 0;
                cpu.uwFirmwareMinor = 0;
                cpu.udAppCRC32 = 0;
                cpu.udAppSize = 0;
                cpu.udCpuFlags |= CPU_APP_INVALID;
                McycleFlashCtrlCellText("erased");
                HmiCpuFwCellColour(McycleFlashCtrlRow(), HMI_COLOR_WHITE);
                McRunCpuRecord& run = McycleFlashCtrlRunCpu();
                run.uwFirmwareMajorAfter = 0;
                run.uwFirmwareMinorAfter = 0;
                run.ubResult = MC_CPU_ERASED;
                McycleFlashCtrlCpuSeconds();
                uwMcycleState = MC_FLASH_CTRL_NEXT;
            } else {
                uwMcycleState = MC_FLASH_CTRL_PROGRAM;
            }
            break;
        case MC_FLASH_CTRL_PROGRAM:
            McycleFlashCtrlRunCpu().ubApplication = MC_APP_PARTLY_WRITTEN;
            McycleFlashCtrlRowProgramming();
            McyclePush(ubMcFlashSecondPass ? MC_FLASH_CTRL_SECOND_PASS : MC_FLASH_CTRL_PROGRAMMED);
            uwMcycleState = MC_MACHINE_FLASH;
            break;
        case MC_FLASH_CTRL_SECOND_PASS:
            McycleFlashCtrlRunCpu().udBytesProgrammed += FlashData.udBytesSent;
            if (FlashData.ubError == 1) {
                McycleFlashCtrlMarkError("programming");
                uwMcycleState = MC_FLASH_CTRL_FAILED;
                break;
            }
            McycleFlashCtrlRowVerified();
            FlashData = std::move(FlashDataNoCrc);
            FlashDataNoCrc = FlashDataRecord{};
            McyclePush(MC_FLASH_CTRL_PROGRAMMED);
            uwMcycleState = MC_MACHINE_FLASH;
            break;
        case MC_FLASH_CTRL_PROGRAMMED:
            McycleFlashCtrlRunCpu().udBytesProgrammed += FlashData.udBytesSent;
            if (FlashData.ubError == 1) {
                McycleFlashCtrlMarkError("programming");
                uwMcycleState = MC_FLASH_CTRL_FAILED;
                break;
            }
            McycleFlashCtrlRowVerified();
            McycleFlashCtrlRunCpu().ubApplication = MC_APP_VERIFIED;
            McycleFlashCtrlRunCpu().ubResult = MC_CPU_PROGRAMMED;
            if (McycleFlashCtrlImageIs(IMG_TYPE_BOOT_UPDATE)) {
                // Not green yet: only the update that follows tells whether this CPU is good.
                ubMcFlashUpdatePending = 1;
            } else {
                McycleFlashCtrlMarkGreen();
            }
            uwMcycleState = MC_FLASH_CTRL_VERSION;
            break;
        case MC_FLASH_CTRL_VERSION: {
            CpuDataRecord& cpu = McycleFlashCtrlCpu();
            std::memset(ubMcFlashVersion, 0, sizeof(ubMcFlashVersion));
            const uint8_t result =
                M16FlashFuncReq(cpu.ubCpuAddress, M16_FUNC_APP_VERSION, 0, ubMcFlashVersion,
                                static_cast<uint8_t>(RecSettings().udRetries));
            if (result == M16_RUNNING) {
                break;
            }
            if (result != M16_OK) {
                McycleRunNoAnswerOfLast(cpu.ubCpuAddress, "FW FLASH: ");
                McycleRunCpuFail(McycleFlashCtrlRunCpu(), "no answer to the version request");
                uwMcycleState = MC_FLASH_CTRL_FAILED;
                break;
            }
            cpu.uwFirmwareMajor = RecGetLe16(ubMcFlashVersion + 2);
            cpu.uwFirmwareMinor = RecGetLe16(ubMcFlashVersion);
            char text[16];
            std::snprintf(text, sizeof(text), "P%04d-%02d", cpu.uwFirmwareMajor, cpu.uwFirmwareMinor);
            McycleFlashCtrlCellText(text);
            McRunCpuRecord& run = McycleFlashCtrlRunCpu();
            run.uwFirmwareMajorAfter = cpu.uwFirmwareMajor;
            run.uwFirmwareMinorAfter = cpu.uwFirmwareMinor;
            McycleFlashCtrlTakeTargetCrc();
            McycleFlashCtrlCpuSeconds();
            if (ubMcFlashUpdatePending && RecSettings().ubDataChannel != DATA_CHANNEL_UDP) {
                ubMcFlashUpdatePending = 0;
                ubMcFlashUpdateStarted = 1;
                McyclePush(MC_FLASH_CTRL_FINISHED);
                uwMcycleState = MC_MACHINE_BOOT_UPDATE;
            } else {
                uwMcycleState = MC_FLASH_CTRL_NEXT;
            }
            break;
        }
        case MC_FLASH_CTRL_NEXT:
            ++uwMcFlashCpuIndex;
            if (uwMcFlashCpuIndex >= ubMcConnectedCpuCnt) {
                uwMcycleState = MC_FLASH_CTRL_FINISHED;
            } else if (McycleFlashCtrlAbortRequested()) {
                HmiLog("FW FLASH: aborted by user\n");
                uwMcycleState = MC_FLASH_CTRL_FAILED;
            } else {
                // The CPU worked on from now, also when it is skipped and never prepared: the
                // progress line names its row.
                CpuSwitch = static_cast<uint8_t>(uwMcFlashCpuIndex);
                uwMcycleState = McycleFlashCtrlEraseOnly() ? MC_FLASH_CTRL_PREPARE : MC_FLASH_CTRL_SELECT;
            }
            break;
        case MC_FLASH_CTRL_FINISHED:
            if (ubMcFlashUpdateStarted) {
                McycleFlashCtrlTakeUpdate();
                if (ubMcBootUpdateError != 0) {
                    McycleFlashCtrlMarkError("bootloader update");
                    // The update's own lines tell what went wrong; the run must not end "O.K.".
                    uwMcycleState = MC_FLASH_CTRL_FAILED;
                    break;
                }
            }
            udTimeDone = McycleFlashCtrlNow();
            udTimeElapsed = udTimeDone - udTimeStart;
            HmiLog("FW FLASH: %d seconds\n", static_cast<int>(udTimeElapsed));
            HmiLog("FW FLASH: FINISHED O.K.\n");
            HmiLog("\n");
            McycleFlashCtrlEnd(MC_RUN_OK);
            break;
        case MC_FLASH_CTRL_FAILED:
            if (McycleFlashCtrlAbortRequested()) {
                McRunResult.ubCause = MC_RUN_CAUSE_ABORTED;
                McycleRunWhy(MC_RUN_CAUSE_ABORTED, "aborted by user");
                ubMcFlag[1] &= static_cast<uint8_t>(~(MCF_ABORT | MCF_STOP_RUN));
            }
            HmiSetRingCom(0);
            // A stop that was asked for is no failure of the node or the line.
            HmiLog(McRunResult.ubCause == MC_RUN_CAUSE_ABORTED ? "FW FLASH: STOPPED, NOT FINISHED !\n"
                                                               : "FW FLASH: NOT GOOD, TRY AGAIN !\n");
            HmiLog("\n");
            HmiSetTargetCommandsActive(false);
            McycleFlashCtrlCloseChannel();
            // With the channel closed nothing is connected any more: a later reset (also the
            // one before quitting) would only fail on the closed line.
            ubMcFlag[1] &= static_cast<uint8_t>(~MCF_CONNECTED);
            McycleFlashCtrlEnd(MC_RUN_FAILED);
            break;
        default:
            // A step outside the table: end as a failure rather than hang or report success.
            uwMcycleState = MC_FLASH_CTRL_FAILED;
            break;
    }
}
