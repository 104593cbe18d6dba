// The headless front end: the program's own start-up on the headless UI backend, then the
// command given, carried out through the same operator's commands the GUI's buttons give; the
// cycle does the work and the log goes to stdout.

#include <cstdio>
#include <string>

#include "cli_options.h"
#include "cli_report.h"
#include "cli_session.h"
#include "cycle/mcycle_run_result.h"
#include "platform/serial.h"
#include "shell/shell_command_layer.h"

namespace {

constexpr int CLI_OK = 0;
constexpr int CLI_FAILED = 1;
constexpr int CLI_USAGE = 2;

int CliUsageError(const std::string& message) {
    if (!message.empty()) {
        std::fprintf(stderr, "tessaron-cli: %s\n", message.c_str());
    }
    std::fputs(CliUsage(), stderr);
    return CLI_USAGE;
}

int CliCommandPorts() {
    std::printf("Serial ports:\n");
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        const std::string device = SerGetPortDevice(port);
        std::printf("  COM%d  %s\n", port, device.empty() ? "-" : device.c_str());
    }
    return CLI_OK;
}

// A flash, erase or reset run after the connect, and the reset asked for after it.
int CliCommandRun(const CliOptions& o, void (*command)()) {
    McycleRunResultClear();
    CliRunCommand(command);
    const bool good = McycleRunSucceeded();
    CliPrintRunSummary();
    if (!good || !o.resetAfter || command == ShellCmdReset) {
        return good ? CLI_OK : CLI_FAILED;
    }
    McycleRunResultClear();
    CliRunCommand(ShellCmdReset);
    return McycleRunSucceeded() ? CLI_OK : CLI_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    const CliOptions options = CliParseOptions(argc, argv);
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return CLI_OK;
    }
    if (!options.error.empty()) {
        return CliUsageError(options.error);
    }
    // A bare call shows what every run begins with, the start-up log, before the usage.
    const std::string problem = CliCheckCommand(options);
    if (!problem.empty() && !options.command.empty()) {
        return CliUsageError(problem);
    }
    if (!CliStart(options, argv[0])) {
        return CLI_FAILED;
    }
    if (!problem.empty()) {
        return CliUsageError("");
    }
    CliApplySettings(options);
    const std::string& command = options.command;
    if (command == "ports") {
        return CliCommandPorts();
    }
    if (command == "info") {
        return CliOpenFirmware(options.operands[0]) ? CLI_OK : CLI_FAILED;
    }
    if (command == "flash" && !CliOpenFirmware(options.operands[0])) {
        return CLI_FAILED;
    }
    const bool connected = CliConnect(options);
    CliPrintCpus();
    if (!connected) {
        return CLI_FAILED;
    }
    if (command == "flash") {
        return CliCommandRun(options, ShellCmdFlashAll);
    }
    if (command == "erase") {
        return CliCommandRun(options, ShellCmdEraseAll);
    }
    if (command == "reset") {
        return CliCommandRun(options, ShellCmdReset);
    }
    return CLI_OK;
}
