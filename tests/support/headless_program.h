#pragma once
// Starts the program as the front ends do, on the headless UI backend, with the terms accepted
// and the log kept in memory. Header-only, shared by the test programs.

#include <string>
#include <vector>

#include "shell/shell_callbacks.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "ui/headless/ui_headless.h"
#include "ui/ui.h"

inline bool TestStartProgram(const std::vector<std::string>& options = {},
                             const std::string& projectDir = "/nonexistent", bool acceptTerms = true) {
    UiHeadlessReset();
    UiHeadlessSetEcho(false);
    UiHeadlessSetProjectDir(projectDir);
    static std::vector<std::string> args;
    static std::vector<char*> argv;
    args = {"tessaron"};
    args.insert(args.end(), options.begin(), options.end());
    argv.clear();
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    if (ShellStartUp(argc, argv.data(), false) != SHELL_STARTED) {
        return false;
    }
    if (acceptTerms) {
        UiFireCtrlEvent(ShellPanelIntro(), INTRO_CMD_ACCEPT, EVENT_COMMIT);
    }
    return true;
}

inline std::vector<std::string> TestLogLines() {
    std::vector<std::string> lines;
    const int n = UiTextBoxLineCount(ShellPanelMain(), TXT_LOG);
    for (int i = 0; i < n; ++i) {
        lines.push_back(UiTextBoxLine(ShellPanelMain(), TXT_LOG, i));
    }
    return lines;
}

inline std::string TestLogText() {
    std::string text;
    for (const std::string& line : TestLogLines()) {
        text += line + "\n";
    }
    return text;
}

// Moves every queued line and table text to the screen.
void HmiGetQueue();
uint16_t HmiQueuedLines();
inline void TestDrainLineQueue() {
    while (HmiQueuedLines() > 0) {
        HmiGetQueue();
    }
}
