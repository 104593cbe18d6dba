#pragma once
// Settings and read-back of the headless UI backend, for the headless front end and the tests.
// Every control lives in memory; complete lines of a log text box (a text box named TXT_LOG)
// go to stdout as they are appended; pop-ups are answered by a policy.

#include <string>
#include <vector>

struct UiHeadlessPopup {
    std::string title;
    std::string text;
    bool question;
};

// Forgets every panel, pop-up and setting (tests start each case from here).
void UiHeadlessReset();
void UiHeadlessSetEcho(bool toStdout);
// Called before echoed text goes out, so that a front end can take its own status line off the
// terminal first; null for none.
void UiHeadlessSetBeforeEcho(void (*beforeEcho)());
// Answer of confirmation pop-ups: 1 = yes, 0 = no; 2 = cancel where the question offers it.
void UiHeadlessSetConfirmAnswer(int answer);
// What the file-selection pop-up returns: 0 cancelled, 1 existing file, 2 new file name.
void UiHeadlessSetFileSelection(int result, const std::string& path);
void UiHeadlessSetProjectDir(const std::string& dir);
const std::vector<UiHeadlessPopup>& UiHeadlessPopups();
bool UiHeadlessQuitRequested();
// Handle of the loaded panel with this resource id, or -1.
int UiHeadlessPanelByResource(int resourceId);
// Fires every timer control once, in load order (the main timer before the text timer).
void UiHeadlessStepTimers();
// Writes out a log line still waiting for its line end (at the end of a run).
void UiHeadlessFlushEcho();
