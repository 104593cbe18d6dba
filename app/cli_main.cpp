// The headless front end: the program's own start-up on the headless UI backend, then the
// command given, carried out through the same operator's commands the GUI's buttons give; the
// cycle does the work and the log goes to stdout.

#include <cstdio>
#include <string>

#include "cli_child.h"
#include "cli_exit.h"
#include "cli_fanout.h"
#include "cli_link.h"
#include "cli_options.h"
#include "cli_plan.h"
#include "cli_report.h"
#include "cli_report_file.h"
#include "cli_run_collect.h"
#include "cli_session.h"
#include "cycle/mcycle_run_result.h"
#include "platform/serial.h"
#include "shell/shell_command_layer.h"

namespace {

int CliUsageError(const std::string& message) {
    if (!message.empty()) {
        std::fprintf(stderr, "tessaron-cli: %s\n", message.c_str());
    }
    std::fputs(CliUsage(), stderr);
    return CLI_EXIT_USAGE;
}

int CliCommandPorts() {
    std::printf("Serial ports:\n");
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        const std::string device = SerGetPortDevice(port);
        std::printf("  COM%d  %s\n", port, device.empty() ? "-" : device.c_str());
    }
    return CLI_EXIT_OK;
}

// A signal that came while nothing ran, or while the connect ran, which logs its own end.
int CliStopped() {
    if (McycleRunResult().ubCause != MC_RUN_CAUSE_ABORTED) {
        std::fprintf(stderr, "tessaron-cli: aborted by user\n");
    }
    return CLI_EXIT_INTERRUPTED;
}

// The class of the run just ended, from its record.
int CliRunExitClass() {
    if (CliInterrupted() || McycleRunResult().ubCause == MC_RUN_CAUSE_ABORTED) {
        return CLI_EXIT_INTERRUPTED;
    }
    if (McycleRunSucceeded()) {
        return CLI_EXIT_OK;
    }
    return McycleRunResult().ubCause == MC_RUN_CAUSE_FILE ? CLI_EXIT_FILE_REFUSED : CLI_EXIT_FAILED;
}

// A flash, erase or reset run after the connect, and the reset asked for after it.
int CliCommandRun(const CliOptions& o, void (*command)()) {
    McycleRunResultClear();
    CliRunCommand(command);
    const int result = CliRunExitClass();
    CliRecordTakeRun();
    if (!o.json) {
        CliPrintRunSummary();
    }
    if (result != CLI_EXIT_OK || !o.resetAfter || command == ShellCmdReset) {
        return result;
    }
    McycleRunResultClear();
    CliRunCommand(ShellCmdReset);
    return CliRunExitClass();
}

// Every report file must take the record before anything is connected.
bool CliReportsWritable(const CliOptions& o) {
    for (const std::string& path : o.reports) {
        const std::string reason = CliCheckReportPath(path);
        if (!reason.empty()) {
            std::fprintf(stderr, "tessaron-cli: cannot write the report %s: %s\n", path.c_str(),
                         reason.c_str());
            return false;
        }
    }
    return true;
}

int CliCommand(const CliOptions& options) {
    const std::string& command = options.command;
    if (command == "info" || command == "flash" || command == "plan") {
        CliRecordFile(options.operands[0]);
        const bool ready = CliOpenFirmware(options.operands[0]);
        if (CliInterrupted()) {
            return CliStopped();
        }
        if (!ready) {
            return CLI_EXIT_FILE_REFUSED;
        }
        if (command == "info") {
            return CLI_EXIT_OK;
        }
    }
    const bool connected = CliConnect(options);
    if (!options.quiet) {
        CliPrintCpus();
    }
    if (CliInterrupted()) {
        return CliStopped();
    }
    if (!connected) {
        if (!options.json) {
            CliPrintConnectFailure(options);
        }
        return CLI_EXIT_NO_CONNECTION;
    }
    const int connection = CliCheckConnection(options);
    if (connection != CLI_EXIT_OK) {
        return connection;
    }
    if (command == "flash") {
        return CliCommandRun(options, ShellCmdFlashAll);
    }
    if (command == "plan") {
        return CliCommandPlan();
    }
    if (command == "erase") {
        return CliCommandRun(options, ShellCmdEraseAll);
    }
    if (command == "reset") {
        return CliCommandRun(options, ShellCmdReset);
    }
    if (!options.json) {
        CliPrintConnectSummary();
    }
    return CLI_EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    const CliOptions options = CliParseOptions(argc, argv);
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return CLI_EXIT_OK;
    }
    if (!options.error.empty()) {
        return CliUsageError(options.error);
    }
    // A bare call shows what every run begins with, the start-up log, before the usage.
    const std::string problem = CliCheckCommand(options);
    if (!problem.empty() && !options.command.empty()) {
        return CliUsageError(problem);
    }
    if (!CliReportsWritable(options)) {
        return CLI_EXIT_USAGE;
    }
    if (problem.empty() && CliChildrenNeeded(options)) {
        return CliFanoutRun(options, argc, argv);
    }
    const bool recorded = problem.empty() && options.command != "ports";
    if (recorded) {
        CliRecordBegin(options);
    }
    CliCatchInterrupts();
    if (!CliStart(options, argv[0])) {
        return recorded ? CliRecordFinish(CLI_EXIT_FAILED) : CLI_EXIT_FAILED;
    }
    if (!problem.empty()) {
        return CliUsageError("");
    }
    CliApplySettings(options);
    if (options.command == "ports") {
        return CliCommandPorts();
    }
    return CliRecordFinish(CliCommand(options));
}
