#pragma once
// Records shared by the files of the Win32 backend. Nothing outside src/ui/win32/ and its own
// tests includes this header; the rest of the program sees only ui/ui.h.
//
// The backend's whole state is one record (UiWin32State, reached by UiWin32()), put back to its
// start by UiWin32Reset(). Windows never point at records: a control's window carries its panel
// handle and control id (UiWin32Tag), so a message that arrives for a discarded panel finds
// nothing.

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui.h"
#include "ui/ui_operator.h"
#include "ui/ui_textbox.h"
#include "ui/ui_tick_pacer.h"

// Messages of the backend's own, to the loop window or a panel window.
constexpr UINT UI_WIN32_MSG_RING_COMMIT = WM_APP + 1;  // panel: wParam = control id
constexpr UINT UI_WIN32_MSG_DESTROY = WM_APP + 2;      // loop window: lParam = a discarded panel's window
constexpr UINT UI_WIN32_MSG_ACTIVATE = WM_APP + 3;     // loop window: another start asks for the front
constexpr UINT UI_WIN32_MSG_WAKE = WM_APP + 4;         // loop window: look at the quit mark
constexpr UINT UI_WIN32_MSG_ANSWER = WM_APP + 5;       // a pop-up (its hook): the operator's turn

constexpr UINT_PTR UI_WIN32_MODAL_TIMER = 1;  // loop window: ticks while a modal loop runs

// Window classes of the backend.
constexpr wchar_t UI_WIN32_PANEL_CLASS[] = L"TessaronPanel";
constexpr wchar_t UI_WIN32_LOOP_CLASS[] = L"TessaronLoop";
constexpr wchar_t UI_WIN32_PROGRESS_CLASS[] = L"TessaronProgress";
// The window property that carries a window's tag (UiWin32Tag).
constexpr wchar_t UI_WIN32_TAG_PROPERTY[] = L"TessaronTag";

// A key with its modifiers, as a shortcut or the operator names it.
struct UiWin32Key {
    UINT vk = 0;  // 0 = none
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// A text box: the lines as the program appended them (the truth every query reads), and the
// control that shows them. The control's text is the lines joined by '\r' (RichEdit's paragraph
// end), with a '\r' after the last one when it is finished; offsets count UTF-16 units. Appended
// text waits in `pending` until the loop is idle, so a burst of lines reaches the control at once;
// a control slow to take text (a long log under Wine) is given it less often.
struct UiWin32TextBox {
    UiTextLines text;
    std::vector<UiLineStyle> styles;  // one per line
    std::vector<int> starts;          // offset of each line in the control's text
    int length = 0;                   // of the control's text once pending text is in
    std::wstring pending;             // text not yet in the control, with '\r' line ends
    int tailStyle = -1;               // the style the control draws its end in, -1 unknown
    uint64_t holdUntilUs = 0;         // no flush by the loop before (monotonic clock)
    UiLineStyler styler = nullptr;
    int lineHeight = 1;  // pixels, of the box's font
    // The search field over the box's top-right corner, and the count under it.
    HWND search = nullptr;
    HWND searchCount = nullptr;
    std::string searchStatus;  // "3 matches", "not found", "" before a search
    bool searchMarks = false;  // matches are marked in the control
};

struct UiWin32Table {
    std::vector<std::wstring> columns;
    int rowLabelWidth = 0;                         // resource pixels; 0 = no label column
    int designRows = 0;                            // the resource's rows share its height
    int designHeight = 0;                          // resource pixels
    int rowPixels = 0;                             // the rows' height now
    std::vector<std::vector<std::wstring>> cells;  // [row][column]
    std::vector<std::vector<uint32_t>> colours;    // [row][column], UI_RGB_WHITE where never coloured
    std::vector<std::vector<bool>> coloured;
    std::vector<std::wstring> rowLabels;
    int hoverRow = -1, hoverColumn = -1;  // the cell under the mouse, for its tooltip
};

struct UiWin32Progress {
    int minimum = 0, maximum = 100, value = 0;
    std::wstring text;
    UiProgressState state = UI_PROGRESS_IDLE;
};

struct UiWin32Timer {
    HANDLE handle = nullptr;  // a waitable timer, periodic while the control runs
    bool active = false;
    int intervalMs = 1;
    bool catchUp = false;
    bool started = false;  // the first wake-up sets the origin of the pacer
    bool inTick = false;   // a callback of this timer is running (modal loops inside it)
    uint64_t originUs = 0;
    UiTickPacer pacer;
};

// One control of a loaded panel. Its windows are children of the panel window and go with it.
struct UiWin32Ctrl {
    int id = 0;
    UiCtrlKind kind = UI_CTRL_LABEL;
    UiCtrlCallback callback = nullptr;
    std::string name;
    std::string text;  // labels, buttons and switches: their text as given
    std::string tooltip;
    HWND hwnd = nullptr;     // nullptr for timers
    HWND updown = nullptr;   // numerics: the arrows beside the edit field
    HWND caption = nullptr;  // tables, text boxes and progress bars: the text above them
    RECT place{};            // the control as the resource puts it (resource pixels)
    RECT captionPlace{};
    UiStretch stretch;
    bool dimmed = false;
    uint32_t background = UI_RGB_WHITE;
    bool backgroundSet = false;
    HBRUSH backgroundBrush = nullptr;
    UiWin32Key shortcut;
    int minimum = 0, maximum = 0, value = 0;  // numerics (the value last taken from the field)
    bool ringCommitPending = false;
    // Rings: the value of the entry shown, as last read from the control; read again after any
    // message to the control but a question (UiWin32RingUnknown), and after any of its notices.
    int ringValue = 0;
    bool ringKnown = false;
    std::unique_ptr<UiWin32TextBox> box;
    std::unique_ptr<UiWin32Table> table;
    std::unique_ptr<UiWin32Progress> progress;
    std::unique_ptr<UiWin32Timer> timer;
};

struct UiWin32Panel {
    int handle = 0;
    int resourceId = 0;
    UiPanelCallback callback = nullptr;
    UiDropCallback drop = nullptr;
    std::string title;  // as the program set it: the window's text
    HWND window = nullptr;
    HWND tooltip = nullptr;
    bool dimmed = false;
    bool placed = false;         // positioned once, at its first display or by a remembered place
    bool resizable = false;      // by the operator, down to the minimum size
    bool moving = false;         // a remembered place is being applied: keep its size across a DPI change
    bool openMaximized = false;  // a remembered place set while hidden: shown maximized
    int designWidth = 0, designHeight = 0;  // resource pixels, the size the controls' places refer to
    int minWidth = 0, minHeight = 0;
    UINT dpi = 96;
    HFONT font = nullptr;      // the system's message font at the window's DPI
    HFONT boldFont = nullptr;  // table headings
    HFONT monoFont = nullptr;  // text boxes
    int fontHeight = 0;        // pixels, of the message font
    HWND lastFocus = nullptr;  // the control that had the focus when the window was left
    std::vector<std::unique_ptr<UiWin32Ctrl>> ctrls;
};

// The operator's answer for the next pop-up (ui_operator.h).
using UiWin32Answer = std::function<std::string(const UiPopupSeen&)>;

struct UiWin32State {
    bool started = false;  // UiInit ran
    HINSTANCE instance = nullptr;
    HWND loop = nullptr;  // message-only window: modal-loop ticks, late destruction, activation
    std::wstring richEditClass;
    std::map<int, std::unique_ptr<UiWin32Panel>> panels;
    int nextHandle = 1;
    bool quitAsked = false;
    bool waitCursor = false;
    int quietFocus = 0;  // > 0 while the program, not the operator, moves the focus
    int modalDepth = 0;  // pop-ups open
    int modalTimerUsers = 0;
    bool timerPeriodSet = false;  // timeBeginPeriod(1) for timers without high resolution
    HANDLE instanceMutex = nullptr;
    std::wstring instanceName;   // empty: the user's own
    std::wstring lastDirectory;  // where the last file selection ended
    UiWin32Answer answer;
    bool answerPending = false;
    HHOOK popupHook = nullptr;
    std::wstring tooltipText;  // the text of the tooltip being shown
    SIZE screen{};             // a screen of this size instead of the system's (UiOperatorUseScreen)
    // Windows of discarded panels, destroyed once back in the loop, with the fonts they still use.
    std::map<HWND, std::vector<HFONT>> doomed;
};

UiWin32State& UiWin32();
// Discards every panel, stops every timer and forgets every setting (tests start from here).
void UiWin32Reset();

// Lookups return nullptr for an unknown panel or control (a discarded panel, a wrong id).
UiWin32Panel* UiWin32PanelFind(int panel);
UiWin32Ctrl* UiWin32CtrlFind(int panel, int control);
UiWin32Panel* UiWin32PanelOfWindow(HWND window);
// The control a child window belongs to (its edit, arrows, list, search field...), or nullptr.
UiWin32Ctrl* UiWin32CtrlOfWindow(HWND child, int* panel = nullptr);

// A control window's panel and control, packed for the window's user data and subclass.
DWORD_PTR UiWin32Tag(int panel, int control);
void UiWin32Untag(DWORD_PTR tag, int& panel, int& control);

// Text between the program (UTF-8) and Windows (UTF-16).
std::wstring UiWin32Wide(const std::string& text);
std::string UiWin32Utf8(const std::wstring& text);
std::string UiWin32WindowText(HWND window);
// A button or check box text: '&' would mark a key, so it is doubled (and taken back).
std::wstring UiWin32NoMnemonic(const std::string& text);
std::string UiWin32StripMnemonic(const std::string& text);

// Keys by name ("Ctrl+O", "F5", "Esc", "A"); false for a name the backend does not know.
bool UiWin32ParseKey(const std::string& name, UiWin32Key& key);
// The key of a WM_KEYDOWN with the modifiers held now.
UiWin32Key UiWin32KeyNow(UINT vk);
bool UiWin32SameKey(const UiWin32Key& a, const UiWin32Key& b);

// Builds the windows (or timer) of one control inside a panel window.
std::unique_ptr<UiWin32Ctrl> UiWin32BuildCtrl(UiWin32Panel& panel, const UiCtrlResource& resource);
// The panel window's procedure and what it hands on to the control files.
LRESULT CALLBACK UiWin32PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// What every control window passes through first (focus, wheel, wait cursor, keys of its own).
LRESULT CALLBACK UiWin32CtrlSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR tag);
bool UiWin32HandleCommand(UiWin32Panel& panel, WPARAM wParam, LPARAM lParam);
bool UiWin32HandleNotify(UiWin32Panel& panel, NMHDR* header, LRESULT& result);
bool UiWin32HandleColour(UiWin32Panel& panel, HDC dc, HWND child, LRESULT& result);
void UiWin32DrawLabel(UiWin32Panel& panel, const DRAWITEMSTRUCT& item);
// A ring's value read from its control again at the next UiGetCtrlInt: anything but a question
// to the control may have changed it (the operator's keys, the list's choice, the program's calls).
void UiWin32RingUnknown(HWND window, UINT message, DWORD_PTR tag);
// Sends an event to a control's callback as the operator's action (commit, got focus, wheel).
int UiWin32Fire(int panel, int control, int event, int eventData1 = 0, int eventData2 = 0);
// A numeric's value kept to its range (any value without one).
int UiWin32Clamp(const UiWin32Ctrl& ctrl, int value);
// A numeric's field finished (Enter, leaving it): its text taken as the value, a commit if it changed.
void UiWin32NumericTake(int panel, UiWin32Ctrl& ctrl);
void UiWin32NumericStep(int panel, UiWin32Ctrl& ctrl, int steps);
// The wheel over a numeric or ring: its event first, then the step unless the callback swallowed it.
void UiWin32Wheel(int panel, UiWin32Ctrl& ctrl, int notches);
// Enter in a string or numeric field.
void UiWin32Enter(int panel, UiWin32Ctrl& ctrl);

// Layout, fonts and DPI: resource pixels are scaled by the window's DPI (96 = 1:1).
int UiWin32Scale(int pixels, UINT dpi);
UINT UiWin32DpiOf(HWND window);
void UiWin32AdjustRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);
// The work area of the monitor a window or rectangle is on: the screen a test asked for in place of
// the system's, where it asked for one.
RECT UiWin32WorkArea(HMONITOR monitor);
// The largest frame a panel window may have: its monitor's, or the test's screen's, with its edges.
SIZE UiWin32MaxWindow(const UiWin32Panel& panel);
void UiWin32MakeFonts(UiWin32Panel& panel);
void UiWin32ApplyFonts(UiWin32Panel& panel);
// Client size of the panel at its DPI; the minimum and opening sizes of its window.
SIZE UiWin32DesignClient(const UiWin32Panel& panel);
SIZE UiWin32MinWindow(const UiWin32Panel& panel);
// Puts the controls where their stretch takes them at the window's size.
void UiWin32LayoutPanel(UiWin32Panel& panel);
// The pixel rectangle of a resource rectangle in this panel at its present size.
RECT UiWin32PlaceOf(const UiWin32Panel& panel, const RECT& place, const UiStretch& stretch);
int UiWin32TextWidth(HWND window, HFONT font, const std::wstring& text);

// Tooltips: one tooltip window per panel, a tool per control (its text read when shown).
void UiWin32AddTooltips(UiWin32Panel& panel);
void UiWin32PlaceTooltips(UiWin32Panel& panel);
std::wstring UiWin32TooltipText(UiWin32Panel& panel, UINT_PTR tool);

// Text boxes (ui_win32_textbox.cpp) and their search field (ui_win32_search.cpp).
void UiWin32TextBoxMake(UiWin32Panel& panel, UiWin32Ctrl& ctrl);
void UiWin32TextBoxFont(UiWin32Panel& panel, UiWin32Ctrl& ctrl);
void UiWin32TextBoxFlush(UiWin32Ctrl& ctrl);
// Pending text into every text box; a held one only when forced. Returns the milliseconds until
// the next held text box wants its flush, INFINITE when none waits.
DWORD UiWin32FlushTextBoxes(bool force);
bool UiWin32TextBoxAtEnd(UiWin32Ctrl& ctrl);
std::string UiWin32TextBoxAll(const UiWin32Ctrl& ctrl);
// The line that holds this offset of the control's text.
int UiWin32TextBoxLineAt(const UiWin32TextBox& box, int offset);
void UiWin32SearchMake(UiWin32Panel& panel, UiWin32Ctrl& ctrl);
void UiWin32SearchOpen(int panel, UiWin32Ctrl& ctrl);
void UiWin32SearchClose(UiWin32Ctrl& ctrl);
void UiWin32SearchNext(UiWin32Ctrl& ctrl);
void UiWin32SearchPlace(UiWin32Panel& panel, UiWin32Ctrl& ctrl);
bool UiWin32SearchIsOpen(const UiWin32Ctrl& ctrl);
bool UiWin32SearchFailed(const UiWin32Ctrl& ctrl);

// Tables (ui_win32_table.cpp): a virtual list view whose texts and colours live in the record.
void UiWin32TableMake(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource);
void UiWin32TableFit(UiWin32Panel& panel, UiWin32Ctrl& ctrl);
bool UiWin32TableNotify(UiWin32Ctrl& ctrl, NMHDR* header, LRESULT& result);
void UiWin32TableHover(int panel, UiWin32Ctrl& ctrl, LPARAM lParam);
// The text a cell shows when its column is too narrow for it, "" when it fits (row, column from 0).
std::wstring UiWin32TableCellTip(UiWin32Ctrl& ctrl, int row, int column);

// Progress bars (ui_win32_progress.cpp): a window class of the backend's own.
bool UiWin32ProgressRegister(HINSTANCE instance);
COLORREF UiWin32ProgressColour(UiProgressState state);
std::wstring UiWin32ProgressShown(const UiWin32Progress& progress);

// Timers (ui_win32_timer.cpp).
void UiWin32TimerMake(UiWin32Ctrl& ctrl, const UiCtrlResource& resource);
void UiWin32TimerStart(UiWin32Ctrl& ctrl);
void UiWin32TimerStop(UiWin32Ctrl& ctrl);
void UiWin32TimerFree(UiWin32Ctrl& ctrl);
void UiWin32TimerWake(int panel, int control, uint64_t nowUs);
// The running timers' handles in load order, with their panels and controls, for the loop's wait.
void UiWin32TimerHandles(std::vector<HANDLE>& handles, std::vector<std::pair<int, int>>& owners);
// Runs every timer that expired (from a modal loop's WM_TIMER, or the operator's processing).
void UiWin32TimersPoll();
// While a modal loop (a pop-up, a window being moved, a scroll bar held) runs instead of the
// backend's, a coarse window timer polls the waitable timers; the pacer makes up the rest.
void UiWin32ModalTicksOn();
void UiWin32ModalTicksOff();

// The loop (ui_win32_loop.cpp): one message as the backend handles it, and the pending ones.
void UiWin32HandleMessage(MSG& msg);
// What the queue holds, without waiting (the operator's input, late destruction, repaints), then
// the text boxes' pending lines. The operator's actions run this: what they caused, and no timer
// that happens to be due (the tests run the timers' ticks themselves).
void UiWin32ProcessMessages();
// The same and the timers that expired, as UiOperatorProcessEvents does.
void UiWin32ProcessPending();

// Panels (ui_win32_panels.cpp).
void UiWin32RaisePanels();
HWND UiWin32PopupOwner();
// Pop-ups are modal to the whole program: every panel but the owner is disabled meanwhile.
void UiWin32ModalBegin(HWND owner);
void UiWin32ModalEnd(HWND owner);
void UiWin32SetInstanceName(const std::wstring& name);

// Pop-ups and the operator's answers (ui_win32_popups.cpp, ui_win32_files.cpp).
bool UiWin32TakeAnswer(UiWin32Answer& answer);
