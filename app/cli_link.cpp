#include "cli_link.h"

#include <cstdio>
#include <string>

#include "cli_exit.h"
#include "cycle/mcycle_expected_cpus.h"
#include "cycle/mcycle_link_info.h"
#include "cycle/mcycle_records.h"
#include "devices/pbc_devices.h"
#include "uart/uart.h"

namespace {

std::string CliLowerCase(std::string text) {
    for (char& c : text) {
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
    name[sizeof(name) - 1] = '\0';
    return name;
}

std::string CliConnectProblem(const CliOptions& options) {
    uint8_t missing = 0;
    const std::string openError =
        options.udp.empty() ? UartOpenError(static_cast<uint16_t>(options.com)) : "";
    if (!openError.empty()) {
        return "the port cannot be opened: " + openError.substr(0, openError.find('\n'));
    }
    if (McycleConnectedCpuCount() == 0) {
        return "no CPU of the node answered";
    }
    if (McycleExpectsCpuList() && McycleMissingExpectedCpu(missing)) {
        return "CPU " + std::to_string(missing) + " did not answer";
    }
    return "a CPU that answered could not be connected";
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
        line +=
            link.bBlockModeAsked ? "four-byte mode (block mode failed)" : "four-byte mode (block mode off)";
    }
    if (link.udBaudAsked == 0) {
        return line + ", gateway";
    }
    line += ", " + std::to_string(link.udBaud) + " Bd";
    if (link.udBaud < link.udBaudAsked) {
        line += " (fell back from " + std::to_string(link.udBaudAsked) + ")";
    }
    return line;
}

void CliPrintConnectFailure(const CliOptions& options) {
    std::printf("\nSummary of the connect: no connection: %s\n", CliConnectProblem(options).c_str());
    std::string found;
    for (int i = 0; i < McycleConnectedCpuCount(); ++i) {
        found += (found.empty() ? "" : ", ") + std::to_string(McycleCpu(i).ubCpuAddress) + " (" +
                 McycleCpu(i).chCpuName + ")";
    }
    std::printf("CPUs found: %s\n", found.empty() ? "none" : found.c_str());
    std::printf("%s\n", CliTransferLine().c_str());
    std::fflush(stdout);
}

void CliPrintConnectSummary() {
    std::printf("\nSummary of the connect: OK, %d CPU(s)\n%s\n", McycleConnectedCpuCount(),
                CliTransferLine().c_str());
    std::fflush(stdout);
}

int CliCheckConnection(const CliOptions& options) {
    if (options.requireBlockMode && !McycleLinkInfo().bBlockMode) {
        std::fprintf(stderr,
                     "tessaron-cli: block mode required, but the connection runs in four-byte mode\n");
        return CLI_EXIT_NO_CONNECTION;
    }
    if (!options.expectDevice.empty() && !options.noDeviceCheck) {
        const std::string device = CliIdentifiedDevice();
        if (CliLowerCase(device) != CliLowerCase(options.expectDevice)) {
            std::fprintf(stderr, "tessaron-cli: device mismatch: expected %s, the node is %s\n",
                         options.expectDevice.c_str(),
                         device.empty() ? "no device of the catalogue" : device.c_str());
            return CLI_EXIT_FAILED;
        }
    }
    return CLI_EXIT_OK;
}
