// Progress bars, drawn by the backend: the system's bar takes no colour of its own under a
// visual style, and its text is the program's. Idle shows an empty bar without text; running the
// system's highlight colour with the text and the percentage; ok green with both; failed red with
// the text alone, as its bar stops where it stopped.

#include "ui/win32/ui_win32_internal.h"

namespace {

LRESULT CALLBACK UiWin32ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void UiWin32ProgressPaint(HWND window, HDC dc, const UiWin32Ctrl& ctrl);

// The part of `whole` the value has reached, in whole units (the value kept within the range).
long long UiWin32ProgressPart(const UiWin32Progress& progress, long long whole) {
    const long long span = static_cast<long long>(progress.maximum) - progress.minimum;
    const long long done = std::max<long long>(
        0, std::min<long long>(span, static_cast<long long>(progress.value) - progress.minimum));
    return span > 0 ? whole * done / span : 0;
}

UiWin32Progress* UiWin32Bar(int panel, int control, UiWin32Ctrl** owner = nullptr) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->progress) {
        return nullptr;
    }
    if (owner != nullptr) {
        *owner = ctrl;
    }
    return ctrl->progress.get();
}

}  // namespace

bool UiWin32ProgressRegister(HINSTANCE instance) {
    WNDCLASSEXW bar{};
    bar.cbSize = sizeof(bar);
    bar.lpfnWndProc = UiWin32ProgressProc;
    bar.hInstance = instance;
    bar.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    bar.lpszClassName = UI_WIN32_PROGRESS_CLASS;
    return RegisterClassExW(&bar) != 0;
}

COLORREF UiWin32ProgressColour(UiProgressState state) {
    switch (state) {
        case UI_PROGRESS_OK:
            return RGB(0x2E, 0x9E, 0x3E);
        case UI_PROGRESS_FAILED:
            return RGB(0xD3, 0x2F, 0x2F);
        case UI_PROGRESS_STOPPED:
            return RGB(0xE0, 0x8A, 0x00);
        case UI_PROGRESS_IDLE:
        case UI_PROGRESS_RUNNING:
            break;
    }
    return GetSysColor(COLOR_HIGHLIGHT);
}

// The percentage counts whole percents, as a progress bar's text does.
std::wstring UiWin32ProgressShown(const UiWin32Progress& progress) {
    switch (progress.state) {
        case UI_PROGRESS_IDLE:
            return {};
        case UI_PROGRESS_FAILED:
        case UI_PROGRESS_STOPPED:
            return progress.text;
        case UI_PROGRESS_RUNNING:
        case UI_PROGRESS_OK:
            break;
    }
    const long long percent = UiWin32ProgressPart(progress, 100);
    const std::wstring number = std::to_wstring(percent) + L"%";
    return progress.text.empty() ? number : progress.text + L"   " + number;
}

// A result keeps its colour until the state changes.
void UiSetProgressState(int panel, int control, UiProgressState state) {
    UiWin32Ctrl* ctrl = nullptr;
    if (UiWin32Progress* bar = UiWin32Bar(panel, control, &ctrl)) {
        bar->state = state;
        InvalidateRect(ctrl->hwnd, nullptr, FALSE);
    }
}

UiProgressState UiGetProgressState(int panel, int control) {
    UiWin32Progress* bar = UiWin32Bar(panel, control);
    return bar != nullptr ? bar->state : UI_PROGRESS_IDLE;
}

namespace {

LRESULT CALLBACK UiWin32ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (const UiWin32Ctrl* ctrl = UiWin32CtrlOfWindow(window); ctrl != nullptr && ctrl->progress) {
                UiWin32ProgressPaint(window, dc, *ctrl);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETFONT:
            SetPropW(window, L"TessaronFont", reinterpret_cast<HANDLE>(wParam));
            if (LOWORD(lParam) != 0) {
                InvalidateRect(window, nullptr, FALSE);
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetPropW(window, L"TessaronFont"));
        case WM_NCDESTROY:
            RemovePropW(window, L"TessaronFont");
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Drawn off screen and copied at once, so the bar does not flicker at every step. The text is
// drawn twice, clipped: light on the bar, dark on the empty part.
void UiWin32ProgressPaint(HWND window, HDC target, const UiWin32Ctrl& ctrl) {
    const UiWin32Progress& progress = *ctrl.progress;
    RECT area;
    GetClientRect(window, &area);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP canvas = CreateCompatibleBitmap(target, area.right, area.bottom);
    HGDIOBJ oldCanvas = SelectObject(dc, canvas);
    const bool enabled = IsWindowEnabled(window) != FALSE;
    FillRect(dc, &area, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    FrameRect(dc, &area, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT inside = area;
    InflateRect(&inside, -1, -1);
    RECT filled = inside;
    if (progress.state != UI_PROGRESS_IDLE) {
        filled.right =
            inside.left + static_cast<LONG>(UiWin32ProgressPart(progress, inside.right - inside.left));
        HBRUSH colour =
            CreateSolidBrush(enabled ? UiWin32ProgressColour(progress.state) : GetSysColor(COLOR_GRAYTEXT));
        FillRect(dc, &filled, colour);
        DeleteObject(colour);
    }
    const std::wstring text = UiWin32ProgressShown(progress);
    if (!text.empty()) {
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(GetPropW(window, L"TessaronFont")));
        SetBkMode(dc, TRANSPARENT);
        constexpr UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
        const bool result = progress.state == UI_PROGRESS_OK || progress.state == UI_PROGRESS_FAILED ||
                            progress.state == UI_PROGRESS_STOPPED;
        HRGN clip = CreateRectRgnIndirect(&filled);
        SelectClipRgn(dc, clip);
        SetTextColor(dc, result ? RGB(0xFF, 0xFF, 0xFF) : GetSysColor(COLOR_HIGHLIGHTTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, format);
        SetRectRgn(clip, filled.right, inside.top, inside.right, inside.bottom);
        SelectClipRgn(dc, clip);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, format);
        SelectClipRgn(dc, nullptr);
        DeleteObject(clip);
        SelectObject(dc, oldFont);
    }
    BitBlt(target, 0, 0, area.right, area.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldCanvas);
    DeleteObject(canvas);
    DeleteDC(dc);
}

}  // namespace
