// The operator's hands and eyes on the Win32 backend (ui_operator.h). Actions go in as the
// system's input would: a click is the button's own click (BM_CLICK), keys are key messages
// posted to the control and taken through the backend's loop (so Esc, the shortcuts and the
// dialog keys see them, with Ctrl, Shift and Alt held in the thread's keyboard state), text is
// typed character by character, the wheel is a wheel message at the control's middle. Each
// action runs what it caused before it returns, not the timers that fell due meanwhile: the tests
// run the ticks themselves, and only UiOperatorProcessEvents and a pop-up's own loop run those.
// What the controls show is read from them.

#include "ui/win32/ui_win32_internal.h"
// After windows.h, which it needs.
#include <richedit.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int UI_WIN32_BUTTON_PADDING = 12;  // resource pixels of a push button beside its text
constexpr int UI_WIN32_CHECK_SPACE = 20;     // resource pixels of a check box before its text
constexpr int UI_WIN32_RING_ARROW = 26;      // resource pixels of a ring's arrow and margins

void UiWin32PressKey(HWND target, const UiWin32Key& key);
HWND UiWin32KeyTarget(int panel, int control);
void UiWin32Activate(HWND window);

}  // namespace

void UiOperatorProcessEvents() {
    UiWin32ProcessPending();
}

void UiOperatorClick(int panel, int control) {
    UiWin32Panel* owner = UiWin32PanelFind(panel);
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (owner == nullptr || ctrl == nullptr ||
        (ctrl->kind != UI_CTRL_BUTTON && ctrl->kind != UI_CTRL_SWITCH) || !IsWindowEnabled(ctrl->hwnd) ||
        !IsWindowEnabled(owner->window)) {
        return;
    }
    SendMessageW(ctrl->hwnd, BM_CLICK, 0, 0);
    UiWin32ProcessMessages();
}

void UiOperatorKey(int panel, int control, const std::string& key) {
    UiWin32Key parsed;
    HWND target = UiWin32KeyTarget(panel, control);
    if (target == nullptr || !UiWin32ParseKey(key, parsed)) {
        std::fprintf(stderr, "UiOperatorKey: no key \"%s\" for panel %d control %d\n", key.c_str(), panel,
                     control);
        return;
    }
    if (UiWin32Panel* owner = UiWin32PanelFind(panel)) {
        UiWin32Activate(owner->window);
    }
    UiWin32PressKey(UiWin32KeyTarget(panel, control), parsed);
}

void UiOperatorType(int panel, int control, const std::string& text) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || (ctrl->kind != UI_CTRL_STRING && ctrl->kind != UI_CTRL_NUMERIC) ||
        !IsWindowEnabled(ctrl->hwnd)) {
        return;
    }
    HWND edit = ctrl->hwnd;
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
    for (wchar_t c : UiWin32Wide(text)) {
        SendMessageW(edit, WM_CHAR, c, 1);  // refused where the field refuses it (digits only)
    }
    UiWin32ProcessMessages();
}

void UiOperatorWheel(int panel, int control, int notches) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->hwnd == nullptr) {
        return;
    }
    RECT area;
    GetWindowRect(ctrl->hwnd, &area);
    if (ctrl->kind == UI_CTRL_RING) {
        area.bottom = area.top + static_cast<LONG>(
                                     SendMessageW(ctrl->hwnd, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    }
    const auto x = static_cast<SHORT>((area.left + area.right) / 2);
    const auto y = static_cast<SHORT>((area.top + area.bottom) / 2);
    const int step = notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        // The control may go with its panel while a notch is handled.
        if (UiWin32CtrlFind(panel, control) != ctrl) {
            break;
        }
        PostMessageW(ctrl->hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, step),
                     MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
        UiWin32ProcessMessages();
    }
}

// A click into the field: the focus moves there as the operator's.
void UiOperatorFocus(int panel, int control) {
    UiWin32Panel* owner = UiWin32PanelFind(panel);
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (owner == nullptr || ctrl == nullptr || ctrl->hwnd == nullptr || !IsWindowEnabled(ctrl->hwnd) ||
        !IsWindowEnabled(owner->window)) {
        return;
    }
    SetFocus(ctrl->hwnd);
    UiWin32ProcessMessages();
}

// The list's choice as the ring reports one: the entry selected, then the end of the choice.
void UiOperatorChooseRingItem(int panel, int control, int value) {
    UiWin32Panel* owner = UiWin32PanelFind(panel);
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (owner == nullptr || ctrl == nullptr || ctrl->kind != UI_CTRL_RING || !IsWindowEnabled(ctrl->hwnd) ||
        !IsWindowEnabled(owner->window)) {
        return;
    }
    const auto count = static_cast<int>(SendMessageW(ctrl->hwnd, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(SendMessageW(ctrl->hwnd, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) {
            SendMessageW(ctrl->hwnd, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            const int id = GetDlgCtrlID(ctrl->hwnd);
            SendMessageW(owner->window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(ctrl->hwnd));
            SendMessageW(owner->window, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK),
                         reinterpret_cast<LPARAM>(ctrl->hwnd));
            break;
        }
    }
    UiWin32ProcessMessages();
}

void UiOperatorCloseBox(int panel) {
    if (UiWin32Panel* owner = UiWin32PanelFind(panel)) {
        PostMessageW(owner->window, WM_SYSCOMMAND, SC_CLOSE, 0);
        UiWin32ProcessMessages();
    }
}

// A file manager's drop: a DROPFILES block with the wide paths one after another, ending in an
// empty one, posted as the shell posts it; a window without WS_EX_ACCEPTFILES gets nothing.
bool UiOperatorDropFiles(int panel, const std::vector<std::string>& paths) {
    UiWin32Panel* owner = UiWin32PanelFind(panel);
    if (owner == nullptr || (GetWindowLongW(owner->window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0) {
        return false;
    }
    std::wstring list;
    for (const std::string& path : paths) {
        list += UiWin32Wide(path);
        list += L'\0';
    }
    list += L'\0';
    const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (memory == nullptr) {
        return false;
    }
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    RECT inside;
    GetClientRect(owner->window, &inside);
    header->pt = POINT{inside.right / 2, inside.bottom / 2};
    header->fNC = FALSE;
    header->fWide = TRUE;
    std::copy(list.begin(), list.end(),
              reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES)));
    GlobalUnlock(memory);
    // The receiver's DragFinish frees the block.
    if (!PostMessageW(owner->window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
        GlobalFree(memory);
        return false;
    }
    UiWin32ProcessMessages();
    return true;
}

bool UiIsCtrlVisible(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    return ctrl != nullptr && ctrl->hwnd != nullptr && IsWindowVisible(ctrl->hwnd);
}

std::string UiGetCtrlTooltip(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    return ctrl != nullptr ? ctrl->tooltip : std::string();
}

int UiGetPanelOwner(int panel) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    UiWin32Panel* owner =
        found != nullptr ? UiWin32PanelOfWindow(GetWindow(found->window, GW_OWNER)) : nullptr;
    return owner != nullptr ? owner->handle : 0;
}

std::string UiGetCtrlHint(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_STRING || ctrl->hwnd == nullptr) {
        return {};
    }
    wchar_t hint[256] = {};
    SendMessageW(ctrl->hwnd, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(hint), 256);
    return UiWin32Utf8(hint);
}

int UiGetFocusCtrl(int panel) {
    int owner = 0;
    UiWin32Ctrl* ctrl = UiWin32CtrlOfWindow(GetFocus(), &owner);
    return ctrl != nullptr && owner == panel ? ctrl->id : 0;
}

// Measured with the control's own font at its present size, with the room its frame, arrows or
// check box take.
bool UiCtrlTextFits(int panel, int control, const std::string& text) {
    UiWin32Panel* owner = UiWin32PanelFind(panel);
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (owner == nullptr || ctrl == nullptr || ctrl->hwnd == nullptr) {
        return false;
    }
    const std::wstring wide = UiWin32Wide(text);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(ctrl->hwnd, WM_GETFONT, 0, 0));
    RECT inside;
    GetClientRect(ctrl->hwnd, &inside);
    const int width = UiWin32TextWidth(ctrl->hwnd, font, wide);
    const UINT dpi = owner->dpi;
    switch (ctrl->kind) {
        case UI_CTRL_LABEL: {
            HDC dc = GetDC(ctrl->hwnd);
            HGDIOBJ old = SelectObject(dc, font);
            RECT needed{0, 0, inside.right, 0};
            DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &needed,
                      DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
            SelectObject(dc, old);
            ReleaseDC(ctrl->hwnd, dc);
            return needed.right <= inside.right && needed.bottom <= inside.bottom;
        }
        case UI_CTRL_BUTTON:
            return width + UiWin32Scale(UI_WIN32_BUTTON_PADDING, dpi) <= inside.right &&
                   owner->fontHeight <= inside.bottom;
        case UI_CTRL_SWITCH:
            return width + UiWin32Scale(UI_WIN32_CHECK_SPACE, dpi) <= inside.right;
        case UI_CTRL_STRING:
        case UI_CTRL_NUMERIC: {
            const auto margins = static_cast<DWORD>(SendMessageW(ctrl->hwnd, EM_GETMARGINS, 0, 0));
            return width + LOWORD(margins) + HIWORD(margins) <= inside.right;
        }
        case UI_CTRL_RING:
            return width + UiWin32Scale(UI_WIN32_RING_ARROW, dpi) <= inside.right;
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_PROGRESS:
            break;
    }
    return width <= inside.right;
}

std::vector<UiRingItem> UiGetRingItems(int panel, int control) {
    std::vector<UiRingItem> items;
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_RING) {
        return items;
    }
    const auto count = static_cast<int>(SendMessageW(ctrl->hwnd, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<WPARAM>(i);
        std::wstring label(static_cast<size_t>(SendMessageW(ctrl->hwnd, CB_GETLBTEXTLEN, index, 0)) + 1,
                           L'\0');
        SendMessageW(ctrl->hwnd, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(label.data()));
        label.resize(wcslen(label.c_str()));
        items.push_back(
            {UiWin32Utf8(label), static_cast<int>(SendMessageW(ctrl->hwnd, CB_GETITEMDATA, index, 0))});
    }
    return items;
}

std::string UiTableGetCellTooltip(int panel, int control, int column, int row) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->table || column < 1) {
        return {};
    }
    return UiWin32Utf8(UiWin32TableCellTip(*ctrl, row - 1, column));
}

std::string UiTableGetColumnHeading(int panel, int control, int column) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->table || column < 1 ||
        column > static_cast<int>(ctrl->table->columns.size())) {
        return {};
    }
    return UiWin32Utf8(ctrl->table->columns[static_cast<size_t>(column) - 1]);
}

std::string UiGetProgressShownText(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    return ctrl != nullptr && ctrl->progress ? UiWin32Utf8(UiWin32ProgressShown(*ctrl->progress))
                                             : std::string();
}

uint32_t UiGetProgressBarColour(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->progress) {
        return 0;
    }
    const COLORREF colour = UiWin32ProgressColour(ctrl->progress->state);
    return (static_cast<uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// The control counts wrapped lines; the first one shown is found among the program's lines by
// its offset in the text.
int UiTextBoxFirstVisibleLine(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->box) {
        return 0;
    }
    UiWin32TextBoxFlush(*ctrl);
    const LRESULT first = SendMessageW(ctrl->hwnd, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT offset = SendMessageW(ctrl->hwnd, EM_LINEINDEX, static_cast<WPARAM>(first), 0);
    return UiWin32TextBoxLineAt(*ctrl->box, static_cast<int>(offset));
}

bool UiTextBoxSearchOpen(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    return ctrl != nullptr && UiWin32SearchIsOpen(*ctrl);
}

std::string UiTextBoxSearchStatus(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    return ctrl != nullptr && ctrl->box ? ctrl->box->searchStatus : std::string();
}

// The control's text ends its lines with '\r'; the program's lines end with '\n'.
std::string UiTextBoxSelectedText(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->box) {
        return {};
    }
    CHARRANGE selection{};
    SendMessageW(ctrl->hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    if (selection.cpMax <= selection.cpMin) {
        return {};
    }
    std::wstring text(static_cast<size_t>(selection.cpMax - selection.cpMin) + 1, L'\0');
    TEXTRANGEW range{selection, text.data()};
    text.resize(
        static_cast<size_t>(SendMessageW(ctrl->hwnd, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))));
    std::replace(text.begin(), text.end(), L'\r', L'\n');
    return UiWin32Utf8(text);
}

int UiTextBoxSelectedLine(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->box) {
        return -1;
    }
    CHARRANGE selection{};
    SendMessageW(ctrl->hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    return selection.cpMax > selection.cpMin ? UiWin32TextBoxLineAt(*ctrl->box, selection.cpMin) : -1;
}

void UiOperatorSearch(int panel, int control, const std::string& text) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !UiWin32SearchIsOpen(*ctrl)) {
        return;
    }
    HWND field = ctrl->box->search;
    SetWindowTextW(field, UiWin32Wide(text).c_str());
    UiWin32Key enter;
    enter.vk = VK_RETURN;
    UiWin32PressKey(field, enter);
}

namespace {

// A key down and up, posted and run through the loop, with the modifiers it names held meanwhile
// (in this thread's keyboard state, which the loop and the controls read).
void UiWin32PressKey(HWND target, const UiWin32Key& key) {
    BYTE before[256] = {};
    GetKeyboardState(before);
    BYTE held[256];
    std::copy(std::begin(before), std::end(before), std::begin(held));
    const auto hold = [&held](int vk, bool down) { held[vk] = down ? 0x80 : 0x00; };
    hold(VK_CONTROL, key.ctrl);
    hold(VK_LCONTROL, key.ctrl);
    hold(VK_SHIFT, key.shift);
    hold(VK_LSHIFT, key.shift);
    hold(VK_MENU, key.alt);
    hold(VK_LMENU, key.alt);
    SetKeyboardState(held);
    const UINT scan = MapVirtualKeyW(key.vk, MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (key.alt ? (1 << 29) : 0);
    PostMessageW(target, key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key.vk, down);
    UiWin32ProcessMessages();
    PostMessageW(target, key.alt ? WM_SYSKEYUP : WM_KEYUP, key.vk, down | (3u << 30));
    UiWin32ProcessMessages();
    SetKeyboardState(before);
}

// As the operator's click on the window: it comes to the front and is the active one. A hidden
// window cannot be.
void UiWin32Activate(HWND window) {
    if (!IsWindowVisible(window) || GetActiveWindow() == window) {
        return;
    }
    SetForegroundWindow(window);
    SetActiveWindow(window);
    UiWin32ProcessMessages();
}

// A control's key goes to its own window (a numeric's edit field, a ring's box, a text box's
// search field while that has the focus); the panel's to the panel window.
HWND UiWin32KeyTarget(int panel, int control) {
    if (control == 0) {
        UiWin32Panel* owner = UiWin32PanelFind(panel);
        return owner != nullptr ? owner->window : nullptr;
    }
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr) {
        return nullptr;
    }
    if (ctrl->box && ctrl->box->search != nullptr && GetFocus() == ctrl->box->search) {
        return ctrl->box->search;
    }
    return ctrl->hwnd;
}

}  // namespace
