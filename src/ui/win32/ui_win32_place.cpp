// A window's place on the desktop: as a rectangle (frame position, inside size), and as the
// system's own window placement in a text ("win32 <show> <left> <top> <right> <bottom>", the
// normal frame in workspace coordinates), which restores the window exactly, maximized or not.
// A place that lies on no screen any more (a monitor unplugged) goes to the primary screen.

#include <cstdio>

#include "ui/win32/ui_win32_internal.h"

namespace {

RECT UiWin32PrimaryWork();
void UiWin32KeepMinimum(const UiWin32Panel& panel, RECT& frame);

}  // namespace

UiRect UiGetPanelGeometry(int panel) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr) {
        return {};
    }
    RECT frame;
    RECT inside;
    GetWindowRect(found->window, &frame);
    GetClientRect(found->window, &inside);
    return {frame.left, frame.top, inside.right, inside.bottom};
}

// Kept to the minimum size; ignored when the rectangle lies on no screen.
void UiSetPanelGeometry(int panel, const UiRect& rect) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr || rect.width <= 0 || rect.height <= 0) {
        return;
    }
    RECT frame{0, 0, rect.width, rect.height};
    if (found->resizable) {
        frame.right = std::max(frame.right, static_cast<LONG>(UiWin32Scale(found->minWidth, found->dpi)));
        frame.bottom = std::max(frame.bottom, static_cast<LONG>(UiWin32Scale(found->minHeight, found->dpi)));
    }
    UiWin32AdjustRect(frame, static_cast<DWORD>(GetWindowLongW(found->window, GWL_STYLE)),
                      static_cast<DWORD>(GetWindowLongW(found->window, GWL_EXSTYLE)), found->dpi);
    OffsetRect(&frame, rect.x - frame.left, rect.y - frame.top);
    if (MonitorFromRect(&frame, MONITOR_DEFAULTTONULL) == nullptr) {
        return;
    }
    found->moving = true;
    SetWindowPos(found->window, nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    found->moving = false;
    found->placed = true;
}

// A minimized window is remembered as it would come back: maximized or normal.
std::string UiGetPanelPlace(int panel) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    WINDOWPLACEMENT place{};
    place.length = sizeof(place);
    if (found == nullptr || !GetWindowPlacement(found->window, &place)) {
        return {};
    }
    const bool maximized = place.showCmd == SW_SHOWMAXIMIZED ||
                           (place.showCmd == SW_SHOWMINIMIZED && (place.flags & WPF_RESTORETOMAXIMIZED) != 0);
    const RECT& r = place.rcNormalPosition;
    char text[96];
    std::snprintf(text, sizeof(text), "win32 %d %ld %ld %ld %ld",
                  maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL, static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    return text;
}

bool UiSetPanelPlace(int panel, const std::string& place) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    int show = 0;
    long left = 0, top = 0, right = 0, bottom = 0;
    char end = 0;
    if (found == nullptr ||
        std::sscanf(place.c_str(), "win32 %d %ld %ld %ld %ld%c", &show, &left, &top, &right, &bottom, &end) !=
            5 ||
        right <= left || bottom <= top) {
        return false;
    }
    RECT frame{left, top, right, bottom};
    UiWin32KeepMinimum(*found, frame);
    // Workspace coordinates count from the primary screen's work area.
    const RECT work = UiWin32PrimaryWork();
    RECT onScreen = frame;
    OffsetRect(&onScreen, work.left, work.top);
    if (MonitorFromRect(&onScreen, MONITOR_DEFAULTTONULL) == nullptr) {
        const LONG width = std::min(frame.right - frame.left, work.right - work.left);
        const LONG height = std::min(frame.bottom - frame.top, work.bottom - work.top);
        frame = RECT{0, 0, width, height};
    }
    WINDOWPLACEMENT wanted{};
    wanted.length = sizeof(wanted);
    GetWindowPlacement(found->window, &wanted);
    wanted.rcNormalPosition = frame;
    wanted.flags = 0;
    const bool maximized = show == SW_SHOWMAXIMIZED;
    const bool visible = IsWindowVisible(found->window) != FALSE;
    wanted.showCmd = visible ? (maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL) : SW_HIDE;
    found->openMaximized = !visible && maximized;
    found->moving = true;
    SetWindowPlacement(found->window, &wanted);
    found->moving = false;
    found->placed = true;
    return true;
}

RECT UiWin32WorkArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    const SIZE screen = UiWin32().screen;
    if (screen.cx > 0 && screen.cy > 0) {
        return RECT{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.left + screen.cx,
                    info.rcMonitor.top + screen.cy};
    }
    return info.rcWork;
}

// As the system allows on its own screen: the whole screen and the window's edges beyond it.
SIZE UiWin32MaxWindow(const UiWin32Panel& panel) {
    const RECT work = UiWin32WorkArea(MonitorFromWindow(panel.window, MONITOR_DEFAULTTOPRIMARY));
    RECT frame = work;
    UiWin32AdjustRect(frame, static_cast<DWORD>(GetWindowLongW(panel.window, GWL_STYLE)),
                      static_cast<DWORD>(GetWindowLongW(panel.window, GWL_EXSTYLE)), panel.dpi);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void UiOperatorUseScreen(int width, int height) {
    UiWin32().screen = width > 0 && height > 0 ? SIZE{width, height} : SIZE{};
}

namespace {

RECT UiWin32PrimaryWork() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

void UiWin32KeepMinimum(const UiWin32Panel& panel, RECT& frame) {
    if (!panel.resizable) {
        return;
    }
    const SIZE minimum = UiWin32MinWindow(panel);
    frame.right = std::max(frame.right, frame.left + minimum.cx);
    frame.bottom = std::max(frame.bottom, frame.top + minimum.cy);
}

}  // namespace
