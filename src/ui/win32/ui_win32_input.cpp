// What the operator does to the controls, as their notifications report it: clicks, finished
// entries, ring choices, arrow steps and the wheel become commits; entering a field with the
// mouse or the Tab key becomes got focus.

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ui/win32/ui_win32_internal.h"

namespace {

void UiWin32GotFocus(int panel, const UiWin32Ctrl& ctrl);
void UiWin32RingChanged(UiWin32Panel& panel, UiWin32Ctrl& ctrl);
bool UiWin32FieldNumber(HWND edit, int& value);

}  // namespace

bool UiWin32HandleCommand(UiWin32Panel& panel, WPARAM wParam, LPARAM lParam) {
    const int handle = panel.handle;
    const UINT code = HIWORD(wParam);
    auto* child = reinterpret_cast<HWND>(lParam);
    if (LOWORD(wParam) == IDOK && child == nullptr) {
        // Enter with a button focused (the dialog keys): the button is pressed, as in a dialog.
        UiWin32Ctrl* focused = UiWin32CtrlOfWindow(GetFocus());
        if (focused != nullptr && focused->kind == UI_CTRL_BUTTON && IsWindowEnabled(focused->hwnd)) {
            UiWin32Fire(handle, focused->id, EVENT_COMMIT);
        }
        return true;
    }
    int owner = 0;
    UiWin32Ctrl* ctrl = UiWin32CtrlOfWindow(child, &owner);
    if (ctrl == nullptr || owner != handle || child != ctrl->hwnd) {
        return false;
    }
    switch (ctrl->kind) {
        case UI_CTRL_BUTTON:
        case UI_CTRL_SWITCH:
            if (code == BN_CLICKED) {
                UiWin32Fire(handle, ctrl->id, EVENT_COMMIT);
            }
            return true;
        case UI_CTRL_STRING:
            if (code == EN_SETFOCUS) {
                UiWin32GotFocus(handle, *ctrl);
            } else if (code == EN_KILLFOCUS && SendMessageW(child, EM_GETMODIFY, 0, 0) != 0) {
                // Leaving a field commits what was typed into it, once.
                SendMessageW(child, EM_SETMODIFY, FALSE, 0);
                UiWin32Fire(handle, ctrl->id, EVENT_COMMIT);
            }
            return true;
        case UI_CTRL_NUMERIC:
            if (code == EN_SETFOCUS) {
                UiWin32GotFocus(handle, *ctrl);
            } else if (code == EN_KILLFOCUS) {
                UiWin32NumericTake(handle, *ctrl);
            }
            return true;
        case UI_CTRL_RING:
            ctrl->ringKnown = false;  // a choice, a list closed and the choice taken back, ...
            if (code == CBN_SETFOCUS) {
                UiWin32GotFocus(handle, *ctrl);
            } else if (code == CBN_SELENDOK ||
                       (code == CBN_SELCHANGE && SendMessageW(child, CB_GETDROPPEDSTATE, 0, 0) == 0)) {
                UiWin32RingChanged(panel, *ctrl);
            }
            return true;
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_LABEL:
        case UI_CTRL_PROGRESS:
            break;
    }
    return false;
}

bool UiWin32HandleNotify(UiWin32Panel& panel, NMHDR* header, LRESULT& result) {
    if (header->code == TTN_GETDISPINFOW && header->hwndFrom == panel.tooltip) {
        UiWin32State& s = UiWin32();
        s.tooltipText = UiWin32TooltipText(panel, header->idFrom);
        reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = s.tooltipText.data();
        result = 0;
        return true;
    }
    int owner = 0;
    UiWin32Ctrl* ctrl = UiWin32CtrlOfWindow(header->hwndFrom, &owner);
    if (ctrl == nullptr || owner != panel.handle) {
        return false;
    }
    if (ctrl->kind == UI_CTRL_NUMERIC && header->code == UDN_DELTAPOS) {
        UiWin32NumericStep(owner, *ctrl, reinterpret_cast<NMUPDOWN*>(header)->iDelta);
        result = TRUE;  // the arrows' own position stays where it is
        return true;
    }
    if (ctrl->kind == UI_CTRL_TABLE) {
        return UiWin32TableNotify(*ctrl, header, result);
    }
    return false;
}

// A question is answered by the control without a change; a ring's value is known across them.
void UiWin32RingUnknown(HWND window, UINT message, DWORD_PTR tag) {
    switch (message) {
        case CB_GETCURSEL:
        case CB_GETITEMDATA:
        case CB_GETCOUNT:
        case CB_GETLBTEXT:
        case CB_GETLBTEXTLEN:
        case CB_GETDROPPEDSTATE:
        case CB_GETITEMHEIGHT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
        case WM_GETFONT:
            return;
        default:
            break;
    }
    int panel = 0;
    int control = 0;
    UiWin32Untag(tag, panel, control);
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl != nullptr && ctrl->kind == UI_CTRL_RING && ctrl->hwnd == window) {
        ctrl->ringKnown = false;
    }
}

LRESULT CALLBACK UiWin32CtrlSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR tag) {
    UiWin32RingUnknown(window, message, tag);
    switch (message) {
        case WM_SETCURSOR:
            if (UiWin32().waitCursor) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: {
            // A table takes neither the focus nor a selection from the mouse.
            int panel = 0;
            int control = 0;
            UiWin32Untag(tag, panel, control);
            const UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
            if (ctrl != nullptr && ctrl->kind == UI_CTRL_TABLE && ctrl->hwnd == window) {
                return 0;
            }
            break;
        }
        case WM_MOUSEMOVE: {
            int panel = 0;
            int control = 0;
            UiWin32Untag(tag, panel, control);
            UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
            if (ctrl != nullptr && ctrl->kind == UI_CTRL_TABLE && ctrl->hwnd == window) {
                UiWin32TableHover(panel, *ctrl, lParam);
            }
            break;
        }
        case WM_GETDLGCODE: {
            // The log takes no Tab (it would keep the focus for good): Tab goes on to the next field.
            int panel = 0;
            int control = 0;
            UiWin32Untag(tag, panel, control);
            const UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
            const LRESULT code = DefSubclassProc(window, message, wParam, lParam);
            if (ctrl != nullptr && ctrl->kind == UI_CTRL_TEXTBOX && ctrl->hwnd == window) {
                return code & ~static_cast<LRESULT>(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
            }
            return code;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, UiWin32CtrlSubclass, id);
            break;
        default:
            break;
    }
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    // A value read while the control handled the message may be from before its change.
    UiWin32RingUnknown(window, message, tag);
    return result;
}

// Numerics commit when the operator has finished a value (Enter, leaving the field, an arrow
// step, the wheel) and it differs from the one before, not on every keystroke. A text that is no
// number gives the value back.
void UiWin32NumericTake(int panel, UiWin32Ctrl& ctrl) {
    int value = ctrl.value;
    int typed = 0;
    if (UiWin32FieldNumber(ctrl.hwnd, typed)) {
        value = UiWin32Clamp(ctrl, typed);
    }
    const std::wstring shown = std::to_wstring(value);
    if (UiWin32Wide(UiWin32WindowText(ctrl.hwnd)) != shown) {
        SetWindowTextW(ctrl.hwnd, shown.c_str());
    }
    if (value != ctrl.value) {
        ctrl.value = value;
        UiWin32Fire(panel, ctrl.id, EVENT_COMMIT);
    }
}

// A step starts from what the field shows, a value typed but not yet finished included.
void UiWin32NumericStep(int panel, UiWin32Ctrl& ctrl, int steps) {
    int base = ctrl.value;
    int typed = 0;
    if (UiWin32FieldNumber(ctrl.hwnd, typed)) {
        base = UiWin32Clamp(ctrl, typed);
    }
    const long long wide = static_cast<long long>(base) + steps;
    const int next = UiWin32Clamp(
        ctrl, static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(wide, INT_MAX))));
    const bool changed = next != ctrl.value;
    ctrl.value = next;
    SetWindowTextW(ctrl.hwnd, std::to_wstring(next).c_str());
    if (changed) {
        UiWin32Fire(panel, ctrl.id, EVENT_COMMIT);
    }
}

// The wheel's event comes first; a result of 1 swallows it. Else a numeric steps by the notches
// and a ring moves one entry (up is the entry above), each a commit as a choice would be.
void UiWin32Wheel(int panel, UiWin32Ctrl& ctrl, int notches) {
    const int id = ctrl.id;
    if (UiWin32Fire(panel, id, EVENT_MOUSE_WHEEL, 0, notches) == 1) {
        return;
    }
    UiWin32Ctrl* now = UiWin32CtrlFind(panel, id);  // the callback may have discarded the panel
    if (now == nullptr || now->dimmed) {
        return;
    }
    if (now->kind == UI_CTRL_NUMERIC) {
        UiWin32NumericStep(panel, *now, notches);
        return;
    }
    const auto index = static_cast<int>(SendMessageW(now->hwnd, CB_GETCURSEL, 0, 0));
    const auto count = static_cast<int>(SendMessageW(now->hwnd, CB_GETCOUNT, 0, 0));
    const int next = notches > 0 ? index - 1 : index + 1;
    if (next >= 0 && next < count && next != index) {
        SendMessageW(now->hwnd, CB_SETCURSEL, static_cast<WPARAM>(next), 0);
        UiWin32Fire(panel, id, EVENT_COMMIT);
    }
}

void UiWin32Enter(int panel, UiWin32Ctrl& ctrl) {
    if (ctrl.kind == UI_CTRL_STRING) {
        SendMessageW(ctrl.hwnd, EM_SETMODIFY, FALSE, 0);
        UiWin32Fire(panel, ctrl.id, EVENT_COMMIT);
    } else if (ctrl.kind == UI_CTRL_NUMERIC) {
        UiWin32NumericTake(panel, ctrl);
    }
}

namespace {

// Focus the program moves (UiSetActiveCtrl, the window activated again) is not the operator's.
void UiWin32GotFocus(int panel, const UiWin32Ctrl& ctrl) {
    if (UiWin32().quietFocus == 0) {
        UiWin32Fire(panel, ctrl.id, EVENT_GOT_FOCUS);
    }
}

// A choice from the list reports a change and its end, a key on the closed ring a change (and
// under some systems an end as well): the commit is posted, so that one choice is one commit.
void UiWin32RingChanged(UiWin32Panel& panel, UiWin32Ctrl& ctrl) {
    if (!ctrl.ringCommitPending) {
        ctrl.ringCommitPending = true;
        PostMessageW(panel.window, UI_WIN32_MSG_RING_COMMIT, static_cast<WPARAM>(ctrl.id), 0);
    }
}

bool UiWin32FieldNumber(HWND edit, int& value) {
    const std::string text = UiWin32WindowText(edit);
    const char* start = text.c_str();
    while (*start == ' ') {
        ++start;
    }
    if (*start == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    while (*end == ' ') {
        ++end;
    }
    if (*end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

}  // namespace
