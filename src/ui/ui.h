#pragma once
// User-interface services: panels built from a resource description, controls addressed by
// (panel handle, control id), callbacks with the event codes below, timers on the UI thread.
// Three backends implement this header and are chosen at link time: Qt Widgets (ui_qt, the Linux
// GUI), native Win32 (ui_win32, the Windows GUI) and a headless one (ui_headless) that keeps every
// control in memory.

#include <cstdint>
#include <string>
#include <vector>

// Events handed to control and panel callbacks. Commit comes from the operator only (a click, a
// ring choice, a finished numeric or string entry), never from setting a value. Got focus comes
// to strings, numerics and rings when the operator enters them, not when their window is
// reactivated or a pop-up closes. Key press comes to a panel's callback for Esc only
// (eventData1 = UI_KEY_ESC). Mouse wheel comes to numerics and rings before they scroll
// (eventData2 = notches, up positive); a result of 1 swallows it. Close comes to a panel's
// callback from its close box; the panel stays open unless the callback hides it.
enum : int {
    EVENT_COMMIT = 1,
    EVENT_KEYPRESS = 7,
    EVENT_GOT_FOCUS = 8,
    EVENT_CLOSE = 11,
    EVENT_TIMER_TICK = 15,
    EVENT_MOUSE_WHEEL = 36,
};

// Key code delivered in eventData1 of EVENT_KEYPRESS for the Esc key.
constexpr int UI_KEY_ESC = 0x0300;

// Background colours are 24-bit RGB, red in the high byte.
constexpr uint32_t UI_RGB_RED = 0xFF0000;
constexpr uint32_t UI_RGB_GREEN = 0x00FF00;
constexpr uint32_t UI_RGB_WHITE = 0xFFFFFF;

// How a finished log line is drawn; the text itself stays as it is.
enum UiLineStyle : uint8_t {
    UI_LINE_NORMAL,
    UI_LINE_ERROR,           // red
    UI_LINE_RESULT_OK,       // bold green
    UI_LINE_RESULT_FAILED,   // bold red
    UI_LINE_RESULT_STOPPED,  // bold amber: a run the operator stopped
};
// Decides a line's style from its text; a text box without one draws every line alike.
using UiLineStyler = UiLineStyle (*)(const std::string& line);

// Files dropped onto a panel window: the local paths (other addresses as given), in order.
using UiDropCallback = void (*)(int panel, const std::vector<std::string>& paths);

using UiCtrlCallback = int (*)(int panel, int control, int event, void* callbackData, int eventData1,
                               int eventData2);
using UiPanelCallback = int (*)(int panel, int event, void* callbackData, int eventData1, int eventData2);

enum UiCtrlKind : uint8_t {
    UI_CTRL_BUTTON,
    UI_CTRL_NUMERIC,
    UI_CTRL_STRING,
    UI_CTRL_RING,
    UI_CTRL_SWITCH,
    UI_CTRL_TEXTBOX,
    UI_CTRL_TABLE,
    UI_CTRL_TIMER,
    UI_CTRL_LABEL,
    UI_CTRL_PROGRESS,
};

struct UiRingItem {
    std::string label;
    int value;
};

// How a control follows a panel window whose size differs from the resource's: each edge moves by
// its share (0 to 1) of the difference in width (left, right) or height (top, bottom). All 0 keeps
// the control where it is; {0, 1, 0, 1} grows with the window; {1, 1, 1, 1} keeps to the
// bottom-right corner; two tables side by side share the width with {0, 0.5} and {0.5, 1}.
struct UiStretch {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// One control of a panel resource. Geometry is in pixels relative to the panel. The label is the
// text of buttons, switches and labels; tables, text boxes and progress bars show it as a caption
// in the 24 pixels above y; numerics, strings and rings only carry it as their name (forms place
// label controls beside them).
struct UiCtrlResource {
    int id = 0;  // 0 = decoration nobody addresses
    std::string name;
    UiCtrlKind kind = UI_CTRL_LABEL;
    std::string label;
    UiCtrlCallback callback = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    int minimum = 0, maximum = 0, initial = 0;  // numerics, switches, rings
    std::string initialText;                    // strings
    std::vector<UiRingItem> items;              // rings
    std::vector<std::string> columns;           // tables: column headings
    int rows = 0;                               // tables: initial row count
    int rowLabelWidth = 0;                      // tables: width of the row-label column, 0 = none
    int intervalMs = 0;                         // timers
    bool catchUp = false;                       // timers: run missed ticks after a late wake-up
    UiStretch stretch;                          // resizable panels only
    std::string tooltip;                        // what the control does, why it may be dimmed
    std::string hint;                           // strings: grey text shown while the field is empty
    // "Ctrl+O", "F5": a button's key presses it (nothing while it is dimmed); a text box's key
    // opens its search field (Enter finds the next match, Esc closes it).
    std::string shortcut;
};

struct UiPanelResource {
    int resourceId = 0;
    std::string title;
    UiPanelCallback callback = nullptr;
    int width = 0, height = 0;
    // A resizable panel opens at width x height (smaller where the screen is) and can be made as
    // small as minWidth x minHeight; its controls follow by their stretch. 0 = fixed size.
    int minWidth = 0, minHeight = 0;
    std::vector<UiCtrlResource> controls;
    UiDropCallback drop = nullptr;  // files may be dropped onto the window when set
};

// A window's place on the desktop: position of its frame, size of its inside.
struct UiRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Runtime and event loop. UiInit returns 0 when the toolkit started.
int UiInit(int& argc, char** argv);
int UiRunUserInterface();
void UiQuitUserInterface();

// Another instance of this program: 0 when the check worked (otherRunning tells the answer),
// negative when it could not be made. With activateOther the other instance is brought to front.
int UiCheckForDuplicateAppInstance(bool activateOther, bool& otherRunning);
std::string UiGetProjectDir();
// The operating system's name and version ("Ubuntu 24.04 LTS", "Windows 10 Version 22H2"), or ""
// when the backend cannot tell.
std::string UiSystemName();

// Panels. UiLoadPanel returns a handle > 0, negative on failure.
int UiLoadPanel(const UiPanelResource& resource);
void UiDisplayPanel(int panel);
void UiHidePanel(int panel);
void UiDiscardPanel(int panel);
bool UiIsPanelVisible(int panel);
// The panel's window belongs to the owner's: it stays in front of it while both are shown
// (0: a window of its own again). Set before the panel is shown.
void UiSetPanelOwner(int panel, int owner);
void UiSetPanelTitle(int panel, const std::string& title);
std::string UiGetPanelTitle(int panel);
// A resizable panel's place, to be remembered and given back at the next start. Setting it keeps
// to the minimum size and is ignored when the rectangle lies on no screen.
UiRect UiGetPanelGeometry(int panel);
void UiSetPanelGeometry(int panel, const UiRect& rect);
// The same place as a text the toolkit writes and reads itself (frame and inside both, so a
// window does not creep by its title bar from start to start); setting it returns false for a
// text the toolkit does not take.
std::string UiGetPanelPlace(int panel);
bool UiSetPanelPlace(int panel, const std::string& place);
void UiSetPanelDimmed(int panel, bool dimmed);
bool UiIsPanelDimmed(int panel);

// Controls. Numerics, rings, switches and progress bars hold integers; strings and labels hold
// text.
void UiSetCtrlDimmed(int panel, int control, bool dimmed);
bool UiIsCtrlDimmed(int panel, int control);
void UiSetCtrlInt(int panel, int control, int value);
int UiGetCtrlInt(int panel, int control);
void UiSetCtrlString(int panel, int control, const std::string& text);
std::string UiGetCtrlString(int panel, int control);
void UiSetCtrlBackground(int panel, int control, uint32_t rgb);
// Replaces a control's tooltip (a dimmed control's tooltip says why it is dimmed).
void UiSetCtrlTooltip(int panel, int control, const std::string& text);
// The background a control was given, UI_RGB_WHITE until it was given one.
uint32_t UiGetCtrlBackground(int panel, int control);
// What a progress bar tells at a glance: idle shows neither bar nor text, running the usual
// colour, ok green, failed red, stopped amber. A new bar is idle.
enum UiProgressState : uint8_t {
    UI_PROGRESS_IDLE,
    UI_PROGRESS_RUNNING,
    UI_PROGRESS_OK,
    UI_PROGRESS_FAILED,
    UI_PROGRESS_STOPPED,  // amber: stopped on purpose, shown as a result without a percentage
};
void UiSetProgressState(int panel, int control, UiProgressState state);
UiProgressState UiGetProgressState(int panel, int control);
void UiSetActiveCtrl(int panel, int control);
// Ring entries can be relabelled at run time (the serial ring shows which device is behind COMn).
void UiSetRingItemLabel(int panel, int control, int value, const std::string& label);
// Replaces a ring's entries (a list that changes, like the last files opened); the first entry
// becomes the current one.
void UiSetRingItems(int panel, int control, const std::vector<UiRingItem>& items);

// Text boxes. Appended text is split into lines at "\n"; text without "\n" continues the last line.
// A last line without its "\n" counts as a line; a text ending in "\n" has no empty line after it.
// Deleting a line takes its "\n" with it ("a\nb\n" without line 1 is "a\n"); deleting an
// unfinished last line leaves the line before it finished ("a\nb" without line 1 is "a\n").
void UiTextBoxAppend(int panel, int control, const std::string& text);
void UiTextBoxClear(int panel, int control);
int UiTextBoxLineCount(int panel, int control);
std::string UiTextBoxLine(int panel, int control, int index);
void UiTextBoxDeleteLine(int panel, int control, int index);
// True when the text box's last line has no line end yet, so appended text would continue it.
bool UiTextBoxLineOpen(int panel, int control);
// How many lines the text box shows at once (a screenful).
int UiTextBoxVisibleLineCount(int panel, int control);
// Every line appended from now on is drawn as the styler decides (nullptr: all alike).
void UiTextBoxSetStyler(int panel, int control, UiLineStyler styler);
UiLineStyle UiTextBoxLineStyle(int panel, int control, int index);

// Tables: columns and rows count from 1.
void UiTableSetCell(int panel, int control, int column, int row, const std::string& text);
std::string UiTableGetCell(int panel, int control, int column, int row);
void UiTableSetCellColor(int panel, int control, int column, int row, uint32_t rgb);
uint32_t UiTableGetCellColor(int panel, int control, int column, int row);
void UiTableSetRowLabel(int panel, int control, int row, const std::string& label);
std::string UiTableGetRowLabel(int panel, int control, int row);
void UiTableAppendRow(int panel, int control);
int UiTableRowCount(int panel, int control);

// Pop-ups. UiMessagePopup: 0 when shown, negative on error. UiConfirmPopup: 1 for yes, else 0.
int UiMessagePopup(const std::string& title, const std::string& text);
int UiConfirmPopup(const std::string& title, const std::string& text);
// A question with Yes, No and Cancel (the default; also the close box and Esc).
constexpr int UI_ANSWER_NO = 0;
constexpr int UI_ANSWER_YES = 1;
constexpr int UI_ANSWER_CANCEL = 2;
int UiYesNoCancelPopup(const std::string& title, const std::string& text);

struct UiFileSelect {
    std::string defaultDirectory;
    std::string defaultSpec;  // "*.log" or "*.fct;*.FCT"
    std::string defaultName;  // file name proposed in a save pop-up, "" for none
    std::string typeList;     // extra patterns offered, "" for none
    std::string title;
    bool save = false;  // save button instead of load
    bool restrictExtension = false;
};
// Returns 0 when cancelled, 1 for an existing file, 2 for a new file name; path receives the choice.
int UiFileSelectPopup(const UiFileSelect& request, std::string& path);

// The wait cursor is the program's busy mark.
void UiSetWaitCursor(bool on);
bool UiGetWaitCursor();

// Delivers an event to a control's callback as the toolkit would (used by the headless front end
// to act for the operator, and by tests). Returns the callback's result, 0 without a callback.
int UiFireCtrlEvent(int panel, int control, int event, int eventData1 = 0, int eventData2 = 0);
int UiFirePanelEvent(int panel, int event, int eventData1 = 0, int eventData2 = 0);
// Delivers dropped files to a panel's drop callback as the toolkit would; false without one.
bool UiFireDrop(int panel, const std::vector<std::string>& paths);
