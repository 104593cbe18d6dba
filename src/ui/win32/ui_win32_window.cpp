// The messages of a panel window: its size and DPI, the close box, dropped files, the keyboard
// focus it hands back when it is activated again, and the notifications of its controls.

#include "ui/win32/ui_win32_internal.h"
// After windows.h, which they need.
#include <shellapi.h>

namespace {

void UiWin32Activated(UiWin32Panel& panel, WPARAM wParam);
void UiWin32DpiChanged(UiWin32Panel& panel, UINT dpi, const RECT& suggested);
void UiWin32Dropped(int panel, HDROP drop);

}  // namespace

LRESULT CALLBACK UiWin32PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    UiWin32Panel* panel = UiWin32PanelOfWindow(window);
    if (panel == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    switch (message) {
        case WM_CLOSE:  // the close box: the panel's callback decides
            UiFirePanelEvent(panel->handle, EVENT_CLOSE);
            return 0;
        case WM_ACTIVATE:
            UiWin32Activated(*panel, wParam);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            if (panel->resizable) {
                const SIZE minimum = UiWin32MinWindow(*panel);
                info->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
            }
            if (UiWin32().screen.cx > 0) {
                const SIZE maximum = UiWin32MaxWindow(*panel);
                info->ptMaxTrackSize = POINT{maximum.cx, maximum.cy};
            }
            return 0;
        }
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) {
                UiWin32LayoutPanel(*panel);
            }
            return 0;
        case WM_DPICHANGED:
            UiWin32DpiChanged(*panel, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_DROPFILES:
            UiWin32Dropped(panel->handle, reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_SETCURSOR:
            if (UiWin32().waitCursor && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_DRAWITEM:
            UiWin32DrawLabel(*panel, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            if (UiWin32HandleColour(*panel, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam),
                                    result)) {
                return result;
            }
            break;
        case WM_COMMAND:
            if (UiWin32HandleCommand(*panel, wParam, lParam)) {
                return 0;
            }
            break;
        case WM_NOTIFY:
            if (UiWin32HandleNotify(*panel, reinterpret_cast<NMHDR*>(lParam), result)) {
                return result;
            }
            break;
        case UI_WIN32_MSG_RING_COMMIT: {
            const int handle = panel->handle;
            UiWin32Ctrl* ctrl = UiWin32CtrlFind(handle, static_cast<int>(wParam));
            if (ctrl != nullptr && ctrl->ringCommitPending) {
                ctrl->ringCommitPending = false;
                UiWin32Fire(handle, ctrl->id, EVENT_COMMIT);
            }
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

namespace {

// Leaving the window keeps its focus control; coming back (from another program, from a pop-up)
// puts the focus there again. That is not the operator entering the field: no got-focus event.
void UiWin32Activated(UiWin32Panel& panel, WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(panel.window, focus)) {
            panel.lastFocus = focus;
        }
        return;
    }
    if (HIWORD(wParam) != 0) {
        return;  // activated while minimized
    }
    HWND to = panel.lastFocus;
    if (to == nullptr || !IsWindow(to) || !IsChild(panel.window, to) || !IsWindowEnabled(to) ||
        !IsWindowVisible(to)) {
        to = GetNextDlgTabItem(panel.window, nullptr, FALSE);
    }
    UiWin32State& s = UiWin32();
    ++s.quietFocus;
    SetFocus(to != nullptr ? to : panel.window);
    --s.quietFocus;
}

// A window moved onto a screen of another DPI: fonts and places at the new scale, the window at
// the size the system proposes (unless a remembered place is being applied, which keeps its own).
void UiWin32DpiChanged(UiWin32Panel& panel, UINT dpi, const RECT& suggested) {
    panel.dpi = dpi;
    HFONT font = panel.font;
    HFONT bold = panel.boldFont;
    HFONT mono = panel.monoFont;
    UiWin32MakeFonts(panel);
    UiWin32ApplyFonts(panel);
    DeleteObject(font);
    DeleteObject(bold);
    DeleteObject(mono);
    if (!panel.moving) {
        SetWindowPos(panel.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    UiWin32LayoutPanel(panel);
}

// Dropped files come as UTF-16 paths, in the order the shell gives them.
void UiWin32Dropped(int panel, HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(UiWin32Utf8(path));
    }
    DragFinish(drop);
    UiFireDrop(panel, paths);
}

}  // namespace
