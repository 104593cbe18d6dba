// Connection control: finds the node's CPUs one after the other, has the connect machine bring
// each into its bootloader, fills the CPU table, and names the device from the catalogue. Told
// which CPUs to expect, it looks only at those and fails when one of them does not answer.

#include <cstdio>
#include <cstring>
#include <string>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_connect_common.h"
#include "cycle/mcycle_connect_outcome.h"
#include "cycle/mcycle_cpu_text.h"
#include "cycle/mcycle_expected_cpus.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_link_info.h"
#include "cycle/mcycle_machines.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_missing_cpu.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "devices/pbc_devices.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_user_data.h"

namespace {

constexpr uint16_t MC_CTRL_START = 0x0300;      // clear rows, table and flags; busy cursor
constexpr uint16_t MC_CTRL_NEXT = 0x0301;       // next CPU index, or the end of the search
constexpr uint16_t MC_CTRL_PROBE = 0x0302;      // function 0x0a to node + index: is a bootloader there?
constexpr uint16_t MC_CTRL_CONNECT = 0x0303;    // run the serial or Ethernet connect for the row
constexpr uint16_t MC_CTRL_CONNECTED = 0x0304;  // after the connect: fill the table row
constexpr uint16_t MC_CTRL_SUCCESS = 0x0314;    // connection made, buttons on
constexpr uint16_t MC_CTRL_IDENTIFY = 0x0315;   // name the device from the catalogue
constexpr uint16_t MC_CTRL_FAILED = 0x0316;     // a CPU that answered could not be connected
constexpr uint16_t MC_CTRL_RECOVER = 0x0317;  // nothing sent; a CPU of the node is missing and the first was
                                              // already in its bootloader: reset and connect again, once
constexpr uint16_t MC_CTRL_RECOVER_RESET = 0x0318;  // request 0x01 to each CPU that answered, last first
constexpr uint16_t MC_CTRL_RECOVER_WAIT = 0x0319;   // nothing sent; the CPUs restart their applications

constexpr uint32_t MC_CTRL_PROBE_EXTRA_MS = 500;
// A CPU that answered is connected in up to this many passes. Several steps of a connect are
// sent once (the switch's probe, the probes after it, the firmware-load request), so on a noisy
// line one lost answer there would otherwise end the whole connect.
constexpr uint8_t MC_CTRL_CONNECT_PASSES = 3;
constexpr uint8_t MC_CTRL_SKIPPED_INDEX = 2;  // not looked for at the service level
constexpr uint8_t MC_ADDRESS_CPU2 = 18;
constexpr uint8_t MC_ADDRESS_CPU3 = 19;
constexpr uint8_t MC_CTRL_RESET_RETRIES = 2;
constexpr uint32_t MC_CTRL_RECOVER_WAIT_MS = 2000;

// A CPU whose probe answers were lost would be taken for one that is not there: an address
// that did not answer is probed again, once with a plain answer time on every connect, and up
// to MC_CTRL_PROBE_EXTRA_MAX times when the connect has seen the line lose or damage answers,
// until a CPU that is there would have answered one of them but for about one time in 10^4.
constexpr uint8_t MC_CTRL_PROBE_EXTRA_MAX = 4;
constexpr double MC_CTRL_PROBE_MISS = 1e-4;

uint8_t ubMcCpuIndex;
uint8_t ubMcProbeData[4];
uint8_t ubMcConnectPass;   // passes of the current row's connect so far
uint8_t ubMcFirstInBoot;   // the first CPU did not take the switch: it was in its bootloader already
uint8_t ubMcRecovered;     // this connect has reset the node once already
uint8_t ubMcRecoverCount;  // CPUs still to reset; the one being reset is row count - 1
uint32_t udMcRecoverUntil;
McMissingCpuRecord mcMissingCpu;
uint8_t ubMcProbeExtra;    // probes again at the current address so far
uint32_t udMcCtrlSendsAt;  // queue's send and retry counts when the connect began
uint32_t udMcCtrlRetriesAt;
uint32_t udMcProbeSends;  // of those since, the ones of the probes
uint32_t udMcProbeRetries;
uint32_t udMcProbeSendsAt;  // counts when the current address's probing began
uint32_t udMcProbeRetriesAt;
uint32_t udMcProbeDamagedAt;

// How often an address that did not answer its probe is probed again: once, and more when the
// requests of this connect other than the probes were sent again (lost or damaged answers), as
// many as make a CPU that is there, with every probe send lost, about as unlikely as
// MC_CTRL_PROBE_MISS.
uint8_t McycleCtrlProbeBudget() {
    // Asked while an address is probed: its own probes count as probes already.
    const uint32_t sends = udMcProbeSendsAt - udMcCtrlSendsAt - udMcProbeSends;
    const uint32_t retries = udMcProbeRetriesAt - udMcCtrlRetriesAt - udMcProbeRetries;
    if (sends == 0 || retries == 0) {
        return 1;
    }
    const double loss = retries >= sends ? 0.9 : static_cast<double>(retries) / sends;
    double miss = loss * loss;  // the probe's own two sends
    uint8_t budget = 0;
    while (budget < MC_CTRL_PROBE_EXTRA_MAX && (budget == 0 || miss > MC_CTRL_PROBE_MISS)) {
        miss *= loss;
        ++budget;
    }
    return budget;
}

// A damaged answer while an address is probed shows that something there answers: it is probed
// again up to MC_CTRL_PROBE_EXTRA_MAX times whatever the rest of the connect has seen.
bool McycleCtrlProbeAgain() {
    if (ubMcProbeExtra < McycleCtrlProbeBudget()) {
        return true;
    }
    return CqDamagedCount() != udMcProbeDamagedAt && ubMcProbeExtra < MC_CTRL_PROBE_EXTRA_MAX;
}

bool McycleCtrlUdp() {
    return RecSettings().ubDataChannel == DATA_CHANNEL_UDP;
}

// "CONNECT: COM n: " on the serial line, "CONNECT UDP: " through the gateway.
const char* McycleCtrlPrefix() {
    static char prefix[24];
    if (McycleCtrlUdp()) {
        std::snprintf(prefix, sizeof(prefix), "CONNECT UDP: ");
    } else {
        std::snprintf(prefix, sizeof(prefix), "CONNECT: COM %d: ", RecSettings().uwComPort);
    }
    return prefix;
}

void McycleCtrlAdvance() {
    ++ubMcCpuIndex;
    if (ubMcAccessLevel == 9 && ubMcCpuIndex == MC_CTRL_SKIPPED_INDEX && !McycleExpectsCpuList()) {
        ++ubMcCpuIndex;
    }
}

uint8_t McycleCtrlAddressOf(uint8_t index) {
    return static_cast<uint8_t>(RecSettings().ubNodeNo + index);
}

// With a list of expected CPUs, the indices whose address is not on it are not probed.
void McycleCtrlSkipUnlisted() {
    while (McycleExpectsCpuList() && ubMcCpuIndex > 0 && ubMcCpuIndex < ubMcCpuCounter &&
           !McycleCpuExpected(McycleCtrlAddressOf(ubMcCpuIndex))) {
        ++ubMcCpuIndex;
    }
}

void McycleCtrlLogMissing(uint8_t address) {
    HmiLog("%sCPU %d expected but did not answer\n", McycleCtrlPrefix(), address);
    HmiLog("\n");
    char why[64];
    std::snprintf(why, sizeof why, "CPU %d expected but did not answer", address);
    McycleConnectOutcomeCpu(address);
    McycleConnectOutcomeMissing(why);
}

// A CPU the node has is missing: a listed one, or one of the catalogue device the connected CPUs
// belong to (known by the first CPU's firmware).
bool McycleCtrlNodeMissingCpu() {
    uint8_t address = 0;
    if (McycleMissingExpectedCpu(address)) {
        mcMissingCpu = McMissingCpuRecord{};
        mcMissingCpu.ubAddress = address;
        return true;
    }
    return !McycleExpectsCpuList() && McycleNodeMissingCpu(0, nullptr, mcMissingCpu);
}

// Once per connect: with the first CPU found in its bootloader, a missing CPU most likely runs
// its application (a reset that reached only part of the node), where bootloader requests do not
// reach it. Resetting the CPUs that answered lets the whole node run its applications, and the
// switch of the next pass brings every CPU into its bootloader.
bool McycleCtrlShouldRecover() {
    return ubMcFirstInBoot && !ubMcRecovered && ubMcConnectedCpuCnt > 0 && McycleCtrlNodeMissingCpu();
}

// "CPU 19 (VY5_M060)" or "CPU 19"
std::string McycleCtrlMissingName() {
    std::string name = "CPU " + std::to_string(mcMissingCpu.ubAddress);
    if (mcMissingCpu.chCpuName[0] != '\0') {
        name += " (" + std::string(mcMissingCpu.chCpuName) + ")";
    }
    return name;
}

// After the one recovery: what the operator must do.
void McycleCtrlLogStillMissing() {
    char why[96];
    std::snprintf(why, sizeof why,
                  "CPU %d runs its application: reset or power-cycle the node, then connect again",
                  mcMissingCpu.ubAddress);
    HmiLog("%s%s\n", McycleCtrlPrefix(), why);
    HmiLog("\n");
    McycleConnectOutcomeCpu(mcMissingCpu.ubAddress);
    McycleConnectOutcomeMissing(why);
}

// A CPU that answered, or should have, could not be brought into its bootloader: when its last
// request went without a valid answer, the CPU and that request ("CPU 0 (ZQ1-M300): no answer to
// the application length request: line or node dead?").
void McycleCtrlNoteNotConnected(uint8_t address) {
    std::string words;
    if (M16FlashNoValidAnswerWords(words)) {
        McycleConnectOutcomeNoAnswer(address, CpuData[ubMcConnectedCpuCnt].chCpuName, words);
        return;
    }
    char why[64];
    if (ubMcConnectedCpuCnt == 0) {
        std::snprintf(why, sizeof why, "node %d does not answer", RecSettings().ubNodeNo);
    } else {
        std::snprintf(why, sizeof why, "CPU %d could not be connected", address);
        McycleConnectOutcomeCpu(address);
    }
    McycleConnectOutcomeWhy(why);
}

// The end of the search: connected, unless an expected CPU is missing.
uint16_t McycleCtrlSearchEnd() {
    uint8_t missing = 0;
    if (McycleCtrlShouldRecover()) {
        return MC_CTRL_RECOVER;
    }
    if (ubMcRecovered && ubMcFirstInBoot && McycleCtrlNodeMissingCpu()) {
        McycleCtrlLogStillMissing();
        return MC_CTRL_FAILED;
    }
    if (McycleMissingExpectedCpu(missing)) {
        McycleCtrlLogMissing(missing);
        return MC_CTRL_FAILED;
    }
    return MC_CTRL_SUCCESS;
}

void McycleCtrlButtons(bool active) {
    HmiSetTargetCommandsActive(active);
}

void McycleCtrlFinish() {
    ubMcCpuIndex = 0;
    ubMcRecovered = 0;
    HmiSetCursor(0);
    uwMcycleState = MC_STATE_IDLE;
}

void McycleCtrlShowRow(uint8_t rowIndex) {
    const CpuDataRecord& cpu = CpuData[rowIndex];
    const uint8_t row = static_cast<uint8_t>(rowIndex + 1);
    HmiCpuRowLabel(row, cpu.chCpuName);
    HmiCpuTableOut(McycleCpuBootText(cpu).c_str(), 1, row);
    if (!(cpu.udCpuFlags & CPU_APP_INVALID)) {
        HmiCpuTableOut(McycleCpuFirmwareText(cpu).c_str(), 2, row);
    }
}

// The last row with the address, or row 0 when there is none.
const CpuDataRecord& McycleCtrlRowAt(uint8_t address) {
    int found = 0;
    for (int i = 0; i < MC_CPU_ROWS; ++i) {
        if (CpuData[i].ubCpuAddress == address) {
            found = i;
        }
    }
    return CpuData[found];
}

void McycleCtrlIdentify() {
    const CpuDataRecord& first = CpuData[0];
    if (PBC_CheckFirmware(first.uwFirmwareMajor) == 0) {
        PBC_Reset(0);  // unknown firmware: no device checks for this connection
        return;
    }
    const int16_t row = PBC_CheckDeviceConnected(
        first.uwFirmwareMajor, first.chCpuName, McycleCtrlRowAt(MC_ADDRESS_CPU2).chCpuName,
        McycleCtrlRowAt(MC_ADDRESS_CPU3).chCpuName, ubMcConnectedCpuCnt);
    if (row < 0) {
        HmiLog("CONNECT: Unknown device");
        HmiLog("\n");
        return;
    }
    if (PBC_BootUpdateAsked()) {
        HmiLog("CONNECT: Bootloader Update found, please flash Firmware!");
        HmiLog("\n");
    }
    HmiLog("CONNECT: Device found:");
    HmiLog("\n");
    char name[20];
    if (PBC_GetDeviceName(name) == 1) {
        name[sizeof(name) - 1] = '\0';
        HmiLog("%s", name);
    } else {
        HmiLog("FW FLASH: Device check failed");
    }
    HmiLog("\n");
}

}  // namespace

bool McycleConnectProbing() {
    const uint16_t machine = uwMcycleState & 0xFF00;
    return uwMcycleState == MC_CTRL_PROBE || machine == MC_MACHINE_SWITCH_BOOT ||
           uwMcycleState == (MC_MACHINE_CONNECT_COM | MC_CONNECT_PROBE) ||
           uwMcycleState == (MC_MACHINE_CONNECT_UDP | MC_CONNECT_PROBE);
}

void McycleConnectControlStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_CTRL_START:
            ubMcCpuIndex = 0;
            ubMcConnectPass = 0;
            ubMcFirstInBoot = 0;
            ubMcConnectedCpuCnt = 0;
            ubMcFlag[1] &= static_cast<uint8_t>(~MCF_CONNECTED);
            ubMcFlag[0] &= static_cast<uint8_t>(~MCF_TARGET_RESET);
            HmiSetCursor(1);
            HmiClrControlTable(ubMcCpuCounter);
            for (CpuDataRecord& row : CpuData) {
                row = CpuDataRecord{};
            }
            PBC_Reset(static_cast<uint8_t>(RecSettings().udDeviceCheck));
            ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ABORT);
            McycleLinkInfoConnectStarted();
            McycleConnectOutcomeStart();
            // What an earlier connect learnt of the line (answers still owed, how late they came,
            // round trips) would slow this one down: every connect starts as the first did.
            M16FlashStartAfresh();
            CqComQueueInit();
            McycleEraseForget();
            ubMcProbeExtra = 0;
            udMcCtrlSendsAt = CqSendCount();
            udMcCtrlRetriesAt = CqRetryCount();
            udMcProbeSends = 0;
            udMcProbeRetries = 0;
            uwMcycleState = MC_CTRL_NEXT;
            break;
        case MC_CTRL_NEXT: {
            if (ubMcFlag[1] & MCF_ABORT) {
                ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ABORT);
                uwMcycleState = MC_CTRL_SUCCESS;
                break;
            }
            McycleCtrlSkipUnlisted();
            uint8_t lookingAt = 0;
            uint8_t lookingOf = 0;
            McycleExpectedPosition(ubMcCpuIndex, RecSettings().ubNodeNo, ubMcCpuCounter, lookingAt,
                                   lookingOf);
            McycleConnectOutcomeLooking(lookingAt, lookingOf);
            if (ubMcCpuIndex >= ubMcCpuCounter || ubMcConnectedCpuCnt >= MC_CPU_ROWS) {
                uwMcycleState = McycleCtrlSearchEnd();
                break;
            }
            const int cpuNumber = ubMcCpuIndex > 0 ? RecSettings().ubNodeNo + ubMcCpuIndex
                                                   : CpuData[ubMcConnectedCpuCnt].ubCpuAddress;
            HmiLog("%sNode = %d, CPU = %d\n", McycleCtrlPrefix(), RecSettings().ubNodeNo, cpuNumber);
            HmiLog("%sopened ...", McycleCtrlPrefix());
            ubMcProbeExtra = 0;
            udMcProbeSendsAt = CqSendCount();
            udMcProbeRetriesAt = CqRetryCount();
            udMcProbeDamagedAt = CqDamagedCount();
            uwMcycleState = ubMcCpuIndex > 0 ? MC_CTRL_PROBE : MC_CTRL_CONNECT;
            break;
        }
        case MC_CTRL_PROBE: {
            const bool again = ubMcProbeExtra > 0;
            M16FlashSetComTimeout(RecSettings().udTime2 + (again ? 0 : MC_CTRL_PROBE_EXTRA_MS));
            const uint8_t address = McycleCtrlAddressOf(ubMcCpuIndex);
            const uint8_t result =
                M16FlashFuncReq(address, M16_FUNC_BOOT_VERSION, 0, ubMcProbeData, again ? 0 : 1);
            if (result == M16_RUNNING) {
                break;
            }
            if (result != M16_OK && !(ubMcFlag[1] & MCF_ABORT) && McycleCtrlProbeAgain()) {
                ++ubMcProbeExtra;
                break;
            }
            ubMcProbeExtra = 0;
            udMcProbeSends += CqSendCount() - udMcProbeSendsAt;
            udMcProbeRetries += CqRetryCount() - udMcProbeRetriesAt;
            if (result == M16_OK && (ubMcFlag[1] & MCF_ABORT)) {
                HmiLog(" abord\n");
                HmiLog("\n");
                ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ABORT);
                uwMcycleState = MC_CTRL_SUCCESS;
            } else if (result == M16_OK) {
                CpuData[ubMcConnectedCpuCnt].ubCpuAddress = address;
                CpuData[ubMcConnectedCpuCnt].udCpuFlags |= CPU_PROBED;
                uwMcycleState = MC_CTRL_CONNECT;
            } else if (McycleExpectsCpuList() && !(ubMcFlag[1] & MCF_ABORT)) {
                HmiLog(" none\n");
                HmiLog("\n");
                if (McycleCtrlShouldRecover()) {
                    uwMcycleState = MC_CTRL_RECOVER;
                } else if (ubMcRecovered && ubMcFirstInBoot && McycleCtrlNodeMissingCpu()) {
                    McycleCtrlLogStillMissing();
                    uwMcycleState = MC_CTRL_FAILED;
                } else {
                    McycleCtrlLogMissing(address);
                    uwMcycleState = MC_CTRL_FAILED;
                }
            } else {
                HmiLog((ubMcFlag[1] & MCF_ABORT) ? " abord\n" : " none\n");
                HmiLog("\n");
                McycleCtrlAdvance();
                uwMcycleState = MC_CTRL_NEXT;
            }
            break;
        }
        case MC_CTRL_CONNECT:
            ++ubMcConnectPass;
            ptrCpuData = &CpuData[ubMcConnectedCpuCnt];
            McyclePush(MC_CTRL_CONNECTED);
            uwMcycleState = McycleCtrlUdp() ? MC_MACHINE_CONNECT_UDP : MC_MACHINE_CONNECT_COM;
            break;
        case MC_CTRL_CONNECTED:
            if (!(CpuData[ubMcConnectedCpuCnt].udCpuFlags & CPU_CONNECTED) &&
                ubMcConnectPass < MC_CTRL_CONNECT_PASSES && !(ubMcFlag[1] & MCF_ABORT)) {
                HmiLog("%sno connection, trying again (pass %d of %d)\n", McycleCtrlPrefix(),
                       ubMcConnectPass + 1, MC_CTRL_CONNECT_PASSES);
                uwMcycleState = MC_CTRL_CONNECT;
                break;
            }
            ubMcConnectPass = 0;
            if (!(CpuData[ubMcConnectedCpuCnt].udCpuFlags & CPU_CONNECTED)) {
                const uint8_t row = static_cast<uint8_t>(ubMcConnectedCpuCnt + 1);
                HmiCpuBootCellColour(row, HMI_COLOR_RED);
                HmiCpuTableOut("ERROR", 1, row);
                McycleCtrlNoteNotConnected(CpuData[ubMcConnectedCpuCnt].ubCpuAddress);
                uwMcycleState = MC_CTRL_FAILED;
                break;
            }
            if (ubMcConnectedCpuCnt == 0) {
                ubMcFirstInBoot = ubMcBootSwitchRetError == 1 ? 1 : 0;
            }
            McycleCtrlShowRow(ubMcConnectedCpuCnt);
            McycleCtrlAdvance();
            ++ubMcConnectedCpuCnt;
            uwMcycleState = MC_CTRL_NEXT;
            break;
        case MC_CTRL_SUCCESS:
            McycleLinkInfoConnectEnded();
            ubMcFlag[1] |= MCF_CONNECTED;
            HmiLog("%sconnection succesful !\n", McycleCtrlPrefix());
            HmiLog("\n");
            McycleConnectOutcomeEnd(true);
            McycleCtrlButtons(true);
            if (PBC_CheckOn()) {
                uwMcycleState = MC_CTRL_IDENTIFY;
            } else {
                McycleCtrlFinish();
            }
            break;
        case MC_CTRL_RECOVER:
            HmiLog("%s%s did not answer and the first CPU was in its bootloader already:\n",
                   McycleCtrlPrefix(), McycleCtrlMissingName().c_str());
            HmiLog("%sresetting the CPUs that answered, then connecting again\n", McycleCtrlPrefix());
            ubMcRecovered = 1;
            McycleConnectOutcomeRecovered();
            ubMcRecoverCount = ubMcConnectedCpuCnt;
            M16FlashSetComTimeout(RecSettings().udTime2);
            uwMcycleState = MC_CTRL_RECOVER_RESET;
            break;
        case MC_CTRL_RECOVER_RESET: {
            const CpuDataRecord& cpu = CpuData[ubMcRecoverCount - 1];
            const uint8_t result = M16FlashModeReset(cpu.ubCpuAddress, MC_CTRL_RESET_RETRIES);
            if (result == M16_RUNNING) {
                break;
            }
            if (result != M16_OK) {
                HmiLog("%sCPU %d: no answer to the reset\n", McycleCtrlPrefix(), cpu.ubCpuAddress);
                McycleCtrlLogStillMissing();
                uwMcycleState = MC_CTRL_FAILED;
            } else if (--ubMcRecoverCount == 0) {
                udMcRecoverUntil = CqTimerGetCurrentTime() + MC_CTRL_RECOVER_WAIT_MS;
                uwMcycleState = MC_CTRL_RECOVER_WAIT;
            }
            break;
        }
        case MC_CTRL_RECOVER_WAIT:
            if (McycleWaitOver(udMcRecoverUntil)) {
                uwMcycleState = MC_CTRL_START;
            }
            break;
        case MC_CTRL_IDENTIFY:
            McycleCtrlIdentify();
            McycleCtrlFinish();
            break;
        case MC_CTRL_FAILED:
            McycleLinkInfoConnectEnded();
            if (McycleConnectOutcome().ubCause == MC_CONNECT_CAUSE_NO_ANSWER) {
                HmiLogText(std::string(McycleCtrlPrefix()) + McycleConnectOutcome().chWhy + "\n");
            }
            HmiLog("%scannot connect to Target\n", McycleCtrlPrefix());
            HmiLog("\n");
            McycleConnectOutcomeEnd(false);
            McycleCtrlButtons(false);
            McycleCtrlFinish();
            break;
        default:
            uwMcycleState = MC_CTRL_FAILED;
            break;
    }
}
