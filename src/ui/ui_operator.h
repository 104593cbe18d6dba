#pragma once
// The operator's hands and eyes on a toolkit backend, for the GUI tests and the picture tool.
// Every action goes in as the toolkit's own input would (a click, a key, the wheel), so a dimmed
// control ignores it, a shortcut goes through the toolkit's key handling, a pop-up's default
// button is the toolkit's. What the toolkit shows is read back the same way on every backend.
// The Qt Widgets and Win32 backends implement this header; the headless one has no toolkit to
// drive (its UiFire... functions in ui.h stand for the operator).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/ui.h"

// Runs what the toolkit has pending (posted events, deferred deletions, repaints) without waiting.
void UiOperatorProcessEvents();

// A mouse click on a button or switch (a switch changes its state). Nothing while it is dimmed.
void UiOperatorClick(int panel, int control);
// A key pressed and released with the keyboard focus on the control (control 0: on the panel's
// window). Keys by name: "Esc", "Enter", "Tab", "Up", "Down", "F5", "Ctrl+O", a single letter or
// digit.
void UiOperatorKey(int panel, int control, const std::string& key);
// Text typed into a string's or numeric's edit field, replacing what it held, without Enter.
void UiOperatorType(int panel, int control, const std::string& text);
// The mouse wheel over a numeric or ring, notches up positive.
void UiOperatorWheel(int panel, int control, int notches);
// A mouse click into a string, numeric or ring: it takes the focus.
void UiOperatorFocus(int panel, int control);
// The entry with this value chosen from a ring's drop-down list (also when it is already the
// current one).
void UiOperatorChooseRingItem(int panel, int control, int value);
// The close box of the panel's window.
void UiOperatorCloseBox(int panel);

// A modal pop-up as the operator sees it.
struct UiPopupSeen {
    std::string title;
    std::string text;                  // message pop-ups
    std::vector<std::string> buttons;  // "OK", "Yes", "No", "Cancel", "ACCEPT", ... in order
    std::string defaultButton;         // what Enter presses
    bool fileSelect = false;           // a file selection pop-up
    bool save = false;                 // file selection: a save pop-up
    std::vector<std::string> filters;  // file selection: the type filters offered ("*.fct;*.bin")
    std::string directory;             // file selection: the folder it opens in (UTF-8)
    std::string proposedName;          // file selection: the name it proposes
};
// The next modal pop-up, when it shows, is handed to answer, which returns what the operator
// does: a button's text to press it, "" for Esc (the close box), or for a file selection the
// path to choose ("" cancels). Pop-ups opened while no answer is waiting stay open as usual.
void UiOperatorAnswerNextPopup(std::function<std::string(const UiPopupSeen&)> answer);
// True while an answer set above has not been used yet.
bool UiOperatorPopupAnswerPending();

// What a control shows.
bool UiIsCtrlVisible(int panel, int control);
std::string UiGetCtrlTooltip(int panel, int control);
// The control with the keyboard focus in the panel, 0 when none of its controls has it.
int UiGetFocusCtrl(int panel);
// Whether this text, in the control's own font, fits its control at the control's present size
// (labels and buttons: the whole text on its lines; strings: one line; ring entries).
bool UiCtrlTextFits(int panel, int control, const std::string& text);
// The text a table cell shows to the operator when it is too narrow (its tooltip), "" for none.
std::string UiTableGetCellTooltip(int panel, int control, int column, int row);
std::string UiTableGetColumnHeading(int panel, int control, int column);
// A progress bar as drawn: the text it shows (with its percentage where it shows one) and the
// colour of its bar (24-bit RGB).
std::string UiGetProgressShownText(int panel, int control);
uint32_t UiGetProgressBarColour(int panel, int control);
// A text box: the index of its first visible line, and its search field's state.
int UiTextBoxFirstVisibleLine(int panel, int control);
bool UiTextBoxSearchOpen(int panel, int control);
// What the search field says of the last search: "3 matches", "not found", "" before one.
std::string UiTextBoxSearchStatus(int panel, int control);
// Text typed into the open search field followed by Enter (the next match is selected).
void UiOperatorSearch(int panel, int control, const std::string& text);

// One wake-up of a timer control at nowUs on the monotonic clock, as the toolkit's timer would
// give it; tests hand invented times.
void UiTimerWakeAt(int panel, int control, uint64_t nowUs);
