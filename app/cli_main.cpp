// The headless front end: the program's own start-up on the headless UI backend, then the
// command given, carried out through the same callbacks and signals the GUI uses.

#include <cstdio>
#include <string>
#include <vector>

#include "cli_options.h"
#include "platform/headless/ui_headless.h"
#include "platform/ui.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "shell/shell_state.h"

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

// Start-up as the GUI does it, with the operator's acceptance of the terms given by the call.
bool CliStart(const CliOptions& options, const char* program) {
    std::vector<std::string> args{program};
    args.insert(args.end(), options.shellArgs.begin(), options.shellArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    if (ShellStartUp(argc, argv.data(), false) != SHELL_STARTED) {
        return false;
    }
    UiFireCtrlEvent(panelIntro, INTRO_CMD_ACCEPT, EVENT_COMMIT);
    return true;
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
    if (!CliStart(options, argv[0])) {
        return CLI_FAILED;
    }
    if (options.command.empty()) {
        return CliUsageError("");
    }
    return CliUsageError("unknown command " + options.command);
}
