// One message on its way from the queue to its window: the keys a panel takes before its
// controls see them (Esc, the shortcuts, Enter in a field), the mouse wheel over numerics and
// rings, the dialog keys (Tab order), and a timer that keeps the ticks going while a modal loop
// (a scroll bar held, the window being moved) runs instead of the backend's own.

#include "ui/win32/ui_win32_internal.h"
// After windows.h, which they need.
#include <windowsx.h>

namespace {

bool UiWin32TakeKey(const MSG& msg);
bool UiWin32TakeWheel(const MSG& msg);
bool UiWin32MayRunModalLoop(UINT message);

}  // namespace

void UiWin32HandleMessage(MSG& msg) {
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && UiWin32TakeKey(msg)) {
        return;
    }
    if (msg.message == WM_MOUSEWHEEL && UiWin32TakeWheel(msg)) {
        return;
    }
    const bool modal = UiWin32MayRunModalLoop(msg.message);
    if (modal) {
        UiWin32ModalTicksOn();
    }
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root == nullptr || UiWin32PanelOfWindow(root) == nullptr || !IsDialogMessageW(root, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (modal) {
        UiWin32ModalTicksOff();
    }
}

void UiWin32ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            UiWin32().quitAsked = true;
            continue;
        }
        UiWin32HandleMessage(msg);
    }
    UiWin32FlushTextBoxes(true);
}

void UiWin32ProcessPending() {
    UiWin32ProcessMessages();
    UiWin32TimersPoll();
    UiWin32FlushTextBoxes(true);
}

int UiWin32Fire(int panel, int control, int event, int eventData1, int eventData2) {
    return UiFireCtrlEvent(panel, control, event, eventData1, eventData2);
}

namespace {

// Esc goes to the panel's callback whichever control has the focus; the search field and an open
// ring list keep theirs. A button's key presses it unless it is dimmed; a text box's key opens
// its search field. Enter finishes a string or numeric entry.
bool UiWin32TakeKey(const MSG& msg) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    UiWin32Panel* panel = UiWin32PanelOfWindow(root);
    if (panel == nullptr) {
        return false;
    }
    const int handle = panel->handle;
    const UiWin32Key key = UiWin32KeyNow(static_cast<UINT>(msg.wParam));
    int ctrlPanel = 0;
    UiWin32Ctrl* target = UiWin32CtrlOfWindow(msg.hwnd, &ctrlPanel);
    const bool inSearch = target != nullptr && target->box && target->box->search == msg.hwnd;
    const bool plain = !key.ctrl && !key.shift && !key.alt;
    if (key.vk == VK_ESCAPE && plain) {
        if (inSearch || (target != nullptr && target->kind == UI_CTRL_RING &&
                         SendMessageW(target->hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0)) {
            return false;
        }
        if (IsWindowEnabled(root)) {
            UiFirePanelEvent(handle, EVENT_KEYPRESS, UI_KEY_ESC, 0);
        }
        return true;
    }
    for (auto& ctrl : panel->ctrls) {
        if (!UiWin32SameKey(ctrl->shortcut, key)) {
            continue;
        }
        if (ctrl->kind == UI_CTRL_TEXTBOX) {
            UiWin32SearchOpen(handle, *ctrl);
        } else if (ctrl->kind == UI_CTRL_BUTTON && !ctrl->dimmed && IsWindowEnabled(root) &&
                   IsWindowVisible(ctrl->hwnd)) {
            UiWin32Fire(handle, ctrl->id, EVENT_COMMIT);
        }
        return true;
    }
    if (key.vk == VK_RETURN && plain && target != nullptr && msg.hwnd == target->hwnd &&
        (target->kind == UI_CTRL_STRING || target->kind == UI_CTRL_NUMERIC)) {
        UiWin32Enter(ctrlPanel, *target);
        return true;
    }
    return false;
}

// The wheel message goes to the window with the focus; the control under the mouse is the one the
// operator means. A ring whose list is open scrolls its list.
bool UiWin32TakeWheel(const MSG& msg) {
    const POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    int panel = 0;
    UiWin32Ctrl* ctrl = nullptr;
    if (HWND under = WindowFromPoint(at)) {
        ctrl = UiWin32CtrlOfWindow(under, &panel);
    }
    const auto wheeled = [](const UiWin32Ctrl* c) {
        return c != nullptr && (c->kind == UI_CTRL_NUMERIC || c->kind == UI_CTRL_RING);
    };
    if (!wheeled(ctrl)) {
        ctrl = UiWin32CtrlOfWindow(msg.hwnd, &panel);
    }
    if (!wheeled(ctrl) || !IsWindowEnabled(ctrl->hwnd) ||
        (ctrl->kind == UI_CTRL_RING && SendMessageW(ctrl->hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0)) {
        return false;
    }
    const int notches = GET_WHEEL_DELTA_WPARAM(msg.wParam) / WHEEL_DELTA;
    if (notches != 0) {
        UiWin32Wheel(panel, *ctrl, notches);
    }
    return true;
}

// A press on a window's frame, a scroll bar or the system menu may run the system's own loop
// until the mouse is let go; a dispatched key may open a menu.
bool UiWin32MayRunModalLoop(UINT message) {
    switch (message) {
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
        case WM_SYSCOMMAND:
            return true;
        default:
            return false;
    }
}

}  // namespace
