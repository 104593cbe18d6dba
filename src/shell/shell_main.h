#pragma once
// Program entry and start-up, shared by the GUI and the headless front end.

constexpr const char* SHELL_SIBLING_PROGRAM = "Morvelquist.exe";
constexpr int SHELL_SW_NUMBER = 77;
constexpr int SHELL_SW_REVISION = 7;

enum ShellStartResult {
    SHELL_STARTED,
    SHELL_OTHER_INSTANCE,  // another instance runs and was brought to the front
    SHELL_START_FAILED,
};

// Steps of start-up up to the event loop: instance and sibling checks, options, panels, settings
// file, log lines, terms of use, cycle and queue initialisation.
ShellStartResult ShellStartUp(int& argc, char** argv, bool singleInstance);
// The whole program: start-up, event loop, end. Returns the process result.
int ShellMain(int argc, char** argv);

int FindProcess(const char* name, int length);
void WriteSystemInformation();
// The version text "SW0077-07".
const char* ShellVersionText();
