/*
 * Turns what the connect left in the cycle's records into outcomes and summary text. After a
 * failed connect, CliConnectFailure picks the cause and reason and CliPrintConnectFailure shows
 * them with the CPUs found; after a good one, CliCheckConnection compares the link and the node
 * with what the options demand. These functions read shared state and change none of the records
 * themselves, so they must be called after the connect and before another one replaces its
 * results. CPU names in the texts come from the node where it gave one, else from the catalogue.
 */
#include "cli_link.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli_exit.h"
#include "cli_log_file.h"
#include "cli_session.h"
#include "cycle/mcycle_connect_outcome.h"
#include "cycle/mcycle_expected_cpus.h"
#include "cycle/mcycle_link_info.h"
#include "cycle/mcycle_records.h"
#include "devices/pbc_devices.h"
#include "uart/uart.h"

namespace {

std::string CliLowerCase(std::string text) {
    for (char& c : text) {
        // Changes only A to Z, so the result does not depend on the locale.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return text;
}

// The catalogue device the connect identified, or "" when it named none.
std::string CliIdentifiedDevice() {
    char name[20] = {};
    if (!PBC_DeviceFound() || PBC_GetDeviceName(name) != 1) {
        return "";
    }
    // The last byte is forced to zero, so a name that fills the buffer still ends inside it.
    name[sizeof(name) - 1] = '\0';
    return name;
}

// A blank node names no device at the connect; its CPU names still tell whether it is one.
bool CliNodeHasCpusOf(const std::string& deviceName) {
    const std::vector<PBCDeviceCpu> cpus = PBC_DeviceCpus(PBC_FindDeviceByName(deviceName.c_str()));
    // The counts must be equal as well: a node with one CPU more than the device is not that
    // device, even if every catalogue CPU is found. A device without CPUs in the catalogue never
    // matches.
    if (cpus.empty() || static_cast<int>(cpus.size()) != McycleConnectedCpuCount()) {
        return false;
    }
    for (const PBCDeviceCpu& cpu : cpus) {
        // Catalogue rows give a position, connected CPUs an address, so the position is translated
        // before the two are compared.
        const uint8_t address = cpu.ubPosition == 0   ? 0
                                : cpu.ubPosition == 1 ? PBC_ADDRESS_CPU2
                                                      : PBC_ADDRESS_CPU3;
        bool found = false;
        for (int i = 0; i < McycleConnectedCpuCount(); ++i) {
            // Name and address must match in the same row; the right CPU at another address does
            // not count.
            found = found || (McycleCpu(i).ubCpuAddress == address &&
                              std::strncmp(McycleCpu(i).chCpuName, cpu.name.c_str(), 9) == 0);
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// The name the catalogue gives the CPU at an address (18 or 19) of the device the first CPU's
// firmware names, when every such device whose CPUs include the connected ones agrees on it.
std::string CliCatalogueCpuName(uint8_t address) {
    const CpuDataRecord& first = McycleCpu(0);
    // The search goes by the first CPU's firmware number, so it needs a connected CPU whose
    // application is not flagged invalid.
    if (McycleConnectedCpuCount() == 0 || (first.udCpuFlags & CPU_APP_INVALID) || address == 0) {
        return "";
    }
    const uint8_t position = address == PBC_ADDRESS_CPU2 ? 1 : address == PBC_ADDRESS_CPU3 ? 2 : 0;
    std::string agreed;
    // An address that is neither the second nor the third CPU's leaves position at 0, and the loop
    // does not run.
    for (int16_t device = 0; device < PBC_TABLE_SIZE && position != 0; ++device) {
        if (PBC_DeviceFirmwareNo(device) != first.uwFirmwareMajor) {
            continue;
        }
        const std::vector<PBCDeviceCpu> cpus = PBC_DeviceCpus(device);
        bool fits = true;
        std::string there;
        for (int i = 0; i < McycleConnectedCpuCount(); ++i) {
            bool has = false;
            for (const PBCDeviceCpu& cpu : cpus) {
                has = has || std::strncmp(McycleCpu(i).chCpuName, cpu.name.c_str(), 9) == 0;
            }
            // One connected CPU that the device lacks rules the device out, even if its firmware
            // number is the same.
            fits = fits && has;
        }
        for (const PBCDeviceCpu& cpu : cpus) {
            there = cpu.ubPosition == position ? cpu.name : there;
        }
        if (!fits || there.empty()) {
            continue;
        }
        // If two fitting devices place different CPUs here, the name stays empty, as either could
        // be wrong. The same name from several devices is kept.
        if (!agreed.empty() && agreed != there) {
            return "";
        }
        agreed = there;
    }
    return agreed;
}

// The name of the CPU at an address: read at the connect, or the one the catalogue places there
// for the device expected (--expect-device) or known by the first CPU's firmware.
std::string CliCpuName(const CliOptions& options, uint8_t address) {
    for (int i = 0; i < MC_CPU_ROWS; ++i) {
        const CpuDataRecord& row = McycleCpu(i);
        // Address 0 is accepted from the first row only, so a later row whose address is 0 is not
        // taken for the first CPU.
        if (row.ubCpuAddress == address && row.chCpuName[0] != '\0' && (address != 0 || i == 0)) {
            return std::string(row.chCpuName, strnlen(row.chCpuName, sizeof row.chCpuName));
        }
    }
    if (!options.expectDevice.empty()) {
        // options.node must be decimal text when it is given, since std::stoul throws on anything
        // else.
        const unsigned node = options.node.empty() ? 0u : static_cast<unsigned>(std::stoul(options.node));
        // With node 17, address 18 gives position 1 and address 19 position 2. An address below
        // the node number wraps to a huge value that matches no position.
        const unsigned position = address == 0 ? 0u : address - node;
        for (const PBCDeviceCpu& cpu : PBC_DeviceCpus(PBC_FindDeviceByName(options.expectDevice.c_str()))) {
            if (cpu.ubPosition == position) {
                return cpu.name;
            }
        }
        // With an expected device its catalogue row alone decides; the firmware of the first CPU
        // is not consulted.
        return "";
    }
    return CliCatalogueCpuName(address);
}

}  // namespace

std::string CliTransferLine() {
    const McLinkInfoRecord link = McycleLinkInfo();
    if (!link.bConnectRan || McycleConnectedCpuCount() == 0) {
        return "Transfer: none (no CPU connected)";
    }
    std::string line = "Transfer: ";
    if (link.bBlockMode) {
        line += "block mode";
    } else {
        // The two texts tell a block mode that was tried and failed from one that was not asked
        // for.
        line +=
            link.bBlockModeAsked ? "four-byte mode (block mode failed)" : "four-byte mode (block mode off)";
    }
    // An asked rate of 0 marks a connection through the gateway, where there is no baud rate to
    // show.
    if (link.udBaudAsked == 0) {
        return line + ", gateway";
    }
    line += ", " + std::to_string(link.udBaud) + " Bd";
    // With 115200 asked and 57600 in use, the line ends in "57600 Bd (fell back from 115200)".
    if (link.udBaud < link.udBaudAsked) {
        line += " (fell back from " + std::to_string(link.udBaudAsked) + ")";
    }
    return line;
}

std::string CliCpuLabel(const CliOptions& options, uint8_t address) {
    const std::string name = CliCpuName(options, address);
    return "CPU " + std::to_string(address) + (name.empty() ? "" : " (" + name + ")");
}

// The first condition that holds decides, so the order matters: the port comes first, then the
// cases that can name a CPU, then the general ones. Moving a general case up would hide the CPU's
// address and the advice from the user.
CliOutcome CliConnectFailure(const CliOptions& options) {
    uint8_t missing = 0;
    const std::string openError =
        options.udp.empty() ? UartOpenError(static_cast<uint16_t>(options.com)) : "";
    if (!openError.empty()) {
        // Only the first line of the error is taken, because an outcome's reason is a single line.
        return {CLI_CAUSE_PORT, "the port cannot be opened: " + openError.substr(0, openError.find('\n'))};
    }
    const McConnectOutcomeRecord& outcome = McycleConnectOutcome();
    // The node was reset once and the CPU is still out of reach: the advice stays.
    if (outcome.bRecovered && outcome.ubCause == MC_CONNECT_CAUSE_CPU_MISSING && outcome.bCpuKnown) {
        return {CLI_CAUSE_CPU_MISSING, "no connection: " + CliCpuLabel(options, outcome.ubCpuAddress) +
                                           " runs its application: reset or power-cycle the node, then "
                                           "connect again"};
    }
    // A CPU that answered its probe, but whose connect failed in every pass.
    if (outcome.bCpuKnown && outcome.ubCause == MC_CONNECT_CAUSE_NONE && McycleConnectedCpuCount() > 0) {
        return {CLI_CAUSE_NO_ANSWER, "no connection: " + CliCpuLabel(options, outcome.ubCpuAddress) +
                                         " answered but could not be connected"};
    }
    // A CPU whose last request went unanswered in every try: the CPU and the request.
    if (outcome.ubCause == MC_CONNECT_CAUSE_NO_ANSWER && outcome.bCpuKnown && outcome.chNoAnswer[0] != '\0') {
        return {CLI_CAUSE_NO_ANSWER, "no connection: " + CliCpuLabel(options, outcome.ubCpuAddress) + ": " +
                                         outcome.chNoAnswer + ": line or node dead?"};
    }
    // Comes before the plain missing-CPU case below because it knows the address, which
    // CliCpuLabel can turn into a name.
    if (McycleExpectsCpuList() && McycleMissingExpectedCpu(missing)) {
        return {CLI_CAUSE_CPU_MISSING, "no connection: " + CliCpuLabel(options, missing) + " did not answer"};
    }
    if (outcome.ubCause == MC_CONNECT_CAUSE_CPU_MISSING) {
        return {CLI_CAUSE_CPU_MISSING, std::string("no connection: ") + outcome.chWhy};
    }
    if (outcome.ubCause == MC_CONNECT_CAUSE_NO_ANSWER) {
        return {CLI_CAUSE_NO_ANSWER, std::string("no connection: ") + outcome.chWhy};
    }
    if (McycleConnectedCpuCount() == 0) {
        return {CLI_CAUSE_NO_ANSWER, "no connection: no CPU of the node answered"};
    }
    return {CLI_CAUSE_NO_ANSWER, "no connection: a CPU that answered could not be connected"};
}

void CliPrintConnectFailure(const CliOutcome& failure, bool print) {
    std::string found;
    // A failed connect may still have connected some CPUs; they are listed so that the user sees
    // how far it got.
    for (int i = 0; i < McycleConnectedCpuCount(); ++i) {
        found += (found.empty() ? "" : ", ") + std::to_string(McycleCpu(i).ubCpuAddress) + " (" +
                 McycleCpu(i).chCpuName + ")";
    }
    CliShow("\nSummary of the connect: " + failure.reason +
                "\nCPUs found: " + (found.empty() ? "none" : found) + "\n" + CliConnectTimeLine() + "\n" +
                CliTransferLine() + "\n",
            print);
}

void CliPrintConnectSummary(bool print) {
    CliShow("\nSummary of the connect: OK, " + std::to_string(McycleConnectedCpuCount()) + " CPU(s)\n" +
                CliConnectTimeLine() + "\n" + CliTransferLine() + "\n",
            print);
}

std::string CliConnectTimeLine() {
    char text[48];
    std::snprintf(text, sizeof text, "Connect: %.1f s", CliConnectSeconds());
    return text;
}

CliOutcome CliCheckConnection(const CliOptions& options) {
    // Checked before the device, so when both demands fail, the missing block mode is the cause
    // reported.
    if (options.requireBlockMode && !McycleLinkInfo().bBlockMode) {
        return {CLI_CAUSE_NO_BLOCK_MODE, "block mode required, but the connection runs in four-byte mode"};
    }
    if (!options.expectDevice.empty() && !options.noDeviceCheck) {
        const std::string device = CliIdentifiedDevice();
        // A node without an identified device is judged by its CPU names and addresses; otherwise
        // the names are compared without regard to case.
        const bool same = device.empty() ? CliNodeHasCpusOf(options.expectDevice)
                                         : CliLowerCase(device) == CliLowerCase(options.expectDevice);
        if (!same) {
            return {CLI_CAUSE_DEVICE_MISMATCH, "device mismatch: expected " + options.expectDevice +
                                                   ", the node is " +
                                                   (device.empty() ? "no device of the catalogue" : device)};
        }
    }
    return {};
}
