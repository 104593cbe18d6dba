#pragma once
// The operator's hands and eyes on a toolkit backend, for the GUI tests and the picture tool.
// Every action goes in as the toolkit's own input would (a click, a key, the wheel), so a dimmed
// control ignores it, a shortcut goes through the toolkit's key handling, a pop-up's default
// button is the toolkit's. What the toolkit shows is read back the same way on every backend.
// The Qt Widgets and Win32 backends implement this header; the headless one has no toolkit to
// drive (its UiFire... functions in ui.h stand for the operator).
// Only UiOperatorFocus is sure to move the keyboard focus (as a click into a field does); the other
// actions reach their control wherever the focus is, and tests do not count on where they leave it.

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
// window), in the control's part that has it (a text box's open search field). The panel's window
// is made the active one first, as the operator's click on it would, so the window's keys (button
// shortcuts) work. Keys by name: "Esc", "Enter", "Tab", "Up", "Down", "F5", "Ctrl+O", a single
// letter or digit.
void UiOperatorKey(int panel, int control, const std::string& key);
// Text typed into a string's or numeric's edit field, replacing what it held, without Enter.
void UiOperatorType(int panel, int control, const std::string& text);
// The mouse wheel turned over a numeric, a ring or a text box (which scrolls), notches up positive,
// one wheel event per notch.
void UiOperatorWheel(int panel, int control, int notches);
// A mouse click into a string, numeric or ring: it takes the focus.
void UiOperatorFocus(int panel, int control);
// The entry with this value chosen from a ring's drop-down list (also when it is already the
// current one).
void UiOperatorChooseRingItem(int panel, int control, int value);
// The close box of the panel's window.
void UiOperatorCloseBox(int panel);
// The screen the panels' windows are on, as large as a test needs it: windows open, are centred and
// may be sized within a screen of width x height at the primary screen's place, whatever screen the
// system has (under Wine the tests' X display is 1280 x 1024). 0 x 0: the system's screen again.
void UiOperatorUseScreen(int width, int height);
// Files dragged from a file manager and dropped onto the panel's window (UTF-8 paths); false when
// the window refuses them at the drag, so nothing is dropped.
bool UiOperatorDropFiles(int panel, const std::vector<std::string>& paths);

// A modal pop-up as the operator sees it.
struct UiPopupSeen {
    std::string title;
    std::string text;                  // message pop-ups
    std::vector<std::string> buttons;  // "OK", "Yes", "No", "Cancel", "ACCEPT", ... in order
    std::string defaultButton;         // what Enter presses
    bool fileSelect = false;           // a file selection pop-up
    bool save = false;                 // file selection: a save pop-up
    // File selection: the type filters offered, in order, each as its patterns joined by ';' as
    // the pop-up applies them, without its label ("*.fct;*.bin", "*" for all files).
    std::vector<std::string> filters;
    std::string directory;     // file selection: the folder it opens in (UTF-8)
    std::string proposedName;  // file selection: the name it proposes
};
// The next modal pop-up, when it shows, is handed to answer, which returns what the operator
// does: a button's text to press it, "" for Esc (the close box), or for a file selection the
// path to choose ("" cancels). Pop-ups opened while no answer is waiting stay open as usual. An
// empty function takes back an answer not used yet. An answer the pop-up cannot take (no such
// button, a file it refuses) is reported on stderr and the pop-up closed as by Esc.
void UiOperatorAnswerNextPopup(std::function<std::string(const UiPopupSeen&)> answer);
// True while an answer set above has not been used yet.
bool UiOperatorPopupAnswerPending();

// The panel whose window owns this one's (stays behind it), 0 for none.
int UiGetPanelOwner(int panel);

// What a control shows. A control is visible while it is on the screen: not while its panel is
// hidden.
bool UiIsCtrlVisible(int panel, int control);
std::string UiGetCtrlTooltip(int panel, int control);
// The grey hint a string shows while it is empty, "" for none.
std::string UiGetCtrlHint(int panel, int control);
// The control with the keyboard focus in the panel, 0 when none of its controls has it.
int UiGetFocusCtrl(int panel);
// Whether this text, in the control's own font, fits its control at the control's present size
// (labels and buttons: the whole text on its lines; strings: one line; ring entries).
bool UiCtrlTextFits(int panel, int control, const std::string& text);
// The entries a ring's drop-down list offers, in order.
std::vector<UiRingItem> UiGetRingItems(int panel, int control);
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
// What the search field says of the last search: "3 matches", "not found"; "" before one and
// once the field is closed.
std::string UiTextBoxSearchStatus(int panel, int control);
// The text selected in a text box (a search's match) and the line it starts on, -1 for none.
std::string UiTextBoxSelectedText(int panel, int control);
int UiTextBoxSelectedLine(int panel, int control);
// Text typed into the open search field followed by Enter (the next match is selected).
void UiOperatorSearch(int panel, int control, const std::string& text);

// What the panel's window draws where, for checks of its layout: every control of its resource
// that is drawn (decorations of id 0 too) and every caption, in the window's inside coordinates.
// A part is named as its control in the resource (a nameless one by its label), a caption as its
// control's name followed by " caption".
struct UiDrawnPart {
    std::string name;
    UiRect place;
};
std::vector<UiDrawnPart> UiPanelDrawnParts(int panel);

// One wake-up of a timer control at nowUs on the monotonic clock, as the toolkit's timer would
// give it; tests hand invented times.
void UiTimerWakeAt(int panel, int control, uint64_t nowUs);
