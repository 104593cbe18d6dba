// The headless front end: the program's own start-up on the headless UI backend, then the
// command given, carried out through the same operator's commands the GUI's buttons give; the
// cycle does the work and the log goes to stdout.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_child.h"
#include "cli_child_log.h"
#include "cli_exit.h"
#include "cli_fanout.h"
#include "cli_file_checks.h"
#include "cli_link.h"
#include "cli_log_file.h"
#include "cli_options.h"
#include "cli_plan.h"
#include "cli_report.h"
#include "cli_report_file.h"
#include "cli_run_collect.h"
#include "cli_run_record.h"
#include "cli_session.h"
#include "cli_unit_log.h"
#include "cli_version_text.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle_run_result.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "shell/shell_command_layer.h"

namespace {

int CliUsageError(const std::string& message) {
    std::fprintf(stderr, "tessaron-cli: %s (see --help)\n", message.c_str());
    return CLI_EXIT_USAGE;
}

int CliCommandPorts(bool json) {
    if (json) {
        std::vector<std::string> devices;
        for (int port = 1; port <= SER_PORT_COUNT; ++port) {
            devices.push_back(SerGetPortDevice(port));
        }
        std::printf("%s\n", CliPortsJson(devices).c_str());
        return CLI_EXIT_OK;
    }
    std::printf("Serial ports:\n");
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        const std::string device = SerGetPortDevice(port);
        std::printf("  COM%d  %s\n", port, device.empty() ? "-" : device.c_str());
    }
    return CLI_EXIT_OK;
}

CliOutcome CliStopped() {
    return {CLI_CAUSE_INTERRUPT, CliStopReason()};
}

// A run stopped by a signal says which; the cycle knows only that it was stopped.
CliOutcome CliRunEnded() {
    CliOutcome outcome = CliRunOutcome(CliInterrupted());
    if (outcome.cause == CLI_CAUSE_INTERRUPT) {
        outcome.reason = CliStopReason();
    }
    return outcome;
}

// A flash, erase or reset run after the connect, and the reset asked for after it; the summary
// tells both.
CliOutcome CliCommandRun(const CliOptions& o, void (*command)()) {
    McycleRunResultClear();
    CliRunCommand(command);
    CliOutcome result = CliRunEnded();
    CliRecordTakeRun();
    const McRunResultRecord run = McycleRunResult();
    std::string resetLine;
    if (result.cause == CLI_CAUSE_NONE && o.resetAfter && command != ShellCmdReset) {
        McycleRunResultClear();
        CliRunCommand(ShellCmdReset);
        result = CliRunEnded();
        CliRecordTakeReset();
        resetLine = CliResetLine();
    }
    CliPrintRunSummary(run, resetLine, result.reason, !o.json);
    return result;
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

bool CliChildLogsWritable(const CliOptions& o, int argc, char** argv) {
    if (o.logFile.empty()) {
        return true;
    }
    std::vector<std::string> paths;
    for (const CliChildPlan& plan : CliChildPlans(o, std::vector<std::string>(argv + 1, argv + argc))) {
        const std::string path = CliChildLogPath(o.logFile, plan.where);
        std::string reason = CliCheckReportPath(path);
        if (reason.empty() && std::find(paths.begin(), paths.end(), path) != paths.end()) {
            reason = "two node runs would share it";
        }
        if (!reason.empty()) {
            std::fprintf(stderr, "tessaron-cli: cannot write the log %s: %s\n", path.c_str(), reason.c_str());
            return false;
        }
        paths.push_back(path);
    }
    return true;
}

// The record written, the log ended with the run's reason and exit code; a log that could not
// be written whole makes a good run's exit 6, as a record not written does.
int CliFinish(const CliOutcome& outcome) {
    int exitCode = CliRecordFinish(outcome);
    for (const std::string& line : CliLogTailLines(outcome.reason, exitCode)) {
        CliLogLine(line);
    }
    if (!CliLogProblem().empty() && exitCode == CLI_EXIT_OK) {
        exitCode = CLI_EXIT_RECORD;
    }
    CliLogClose();
    return exitCode;
}

CliOutcome CliCommand(const CliOptions& options) {
    const std::string& command = options.command;
    if (command == "info" || command == "flash" || command == "plan") {
        const bool ready = CliOpenFirmware(options.operands[0]);
        if (CliInterrupted()) {
            return CliStopped();
        }
        if (!ready) {
            return {CLI_CAUSE_FILE_UNREADABLE, CliOpenProblem(options.operands[0])};
        }
        if (command == "info") {
            CliRecordImages();
        }
        // What the file alone decides is decided before the connect sends anything.
        const CliOutcome alone = CliCheckFileAlone(options, options.operands[0]);
        if (alone.cause != CLI_CAUSE_NONE || command == "info") {
            return alone;
        }
    }
    const bool connected = CliConnect(options);
    CliPrintCpus(!options.quiet);
    if (CliInterrupted()) {
        return CliStopped();
    }
    if (!connected) {
        const CliOutcome failure = CliConnectFailure(options);
        CliPrintConnectFailure(failure, !options.json);
        return failure;
    }
    const CliOutcome connection = CliCheckConnection(options);
    if (connection.cause != CLI_CAUSE_NONE) {
        CliPrintConnectFailure(connection, !options.json);
        return connection;
    }
    if (command == "flash") {
        return CliCommandRun(options, ShellCmdFlashAll);
    }
    if (command == "plan") {
        return CliCommandPlan(options);
    }
    if (command == "erase") {
        return CliCommandRun(options, ShellCmdEraseAll);
    }
    if (command == "reset") {
        return CliCommandRun(options, ShellCmdReset);
    }
    CliPrintConnectSummary(!options.json);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    PlatformConsoleStart();
    const CliOptions options = CliParseOptions(argc, argv);
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return CLI_EXIT_OK;
    }
    if (!options.error.empty()) {
        return CliUsageError(options.error);
    }
    if (options.version) {
        std::fputs(CliVersionText().c_str(), stdout);
        return CLI_EXIT_OK;
    }
    // A bare call shows what every run begins with, the start-up log, before the usage; options
    // without a command get the form in one line.
    const std::string problem = CliCheckCommand(options);
    if (!problem.empty() && options.command.empty() && argc > 1) {
        std::fputs(CliShortUsage(), stderr);
        return CliUsageError(problem);
    }
    if (!problem.empty() && !options.command.empty()) {
        return CliUsageError(problem);
    }
    if (!CliReportsWritable(options)) {
        return CLI_EXIT_USAGE;
    }
    if (problem.empty() && CliChildrenNeeded(options)) {
        // Each node run keeps a log of its own; every one must be writable before any starts.
        return CliChildLogsWritable(options, argc, argv) ? CliFanoutRun(options, argc, argv) : CLI_EXIT_USAGE;
    }
    if (!options.logFile.empty()) {
        const std::string logProblem = CliLogOpen(options.logFile);
        if (!logProblem.empty()) {
            std::fprintf(stderr, "tessaron-cli: cannot write the log %s: %s\n", options.logFile.c_str(),
                         logProblem.c_str());
            return CLI_EXIT_USAGE;
        }
        // Answers the queue drops (late, unasked) are told in the log file alone, never on screen.
        CqSetTraceSink([](const char* line) { CliLogLine(std::string("trace: ") + line); });
    }
    const bool recorded = problem.empty() && options.command != "ports";
    if (recorded) {
        CliRecordBegin(options);
        // The log opens with what ties it to its unit and its record.
        for (const std::string& line :
             CliLogHeadLines(CliRecordSoFar(), options, std::vector<std::string>(argv, argv + argc))) {
            CliLogLine(line);
        }
    }
    CliCatchInterrupts();
    if (!CliStart(options, argv[0])) {
        const CliOutcome failed{CLI_CAUSE_RUN, "the program could not start"};
        std::fprintf(stderr, "tessaron-cli: %s\n", failed.reason.c_str());
        return recorded ? CliFinish(failed) : CLI_EXIT_FAILED;
    }
    if (!problem.empty()) {
        std::fputs(CliUsage(), stderr);  // a bare call: the start-up log, then the usage
        return CLI_EXIT_USAGE;
    }
    CliApplySettings(options);
    if (options.command == "ports") {
        return CliCommandPorts(options.json);
    }
    const CliOutcome outcome = CliCommand(options);
    if (outcome.cause != CLI_CAUSE_NONE) {
        std::fprintf(stderr, "tessaron-cli: %s\n", outcome.reason.c_str());
        CliLogLine("tessaron-cli: " + outcome.reason);
    }
    return CliFinish(outcome);
}
