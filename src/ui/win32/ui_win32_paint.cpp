// Labels and captions, drawn by the backend so that their text wraps and sits in the middle of
// their height as the other backends draw it; the background colours the program gives fields,
// labels and switches.

#include "ui/win32/ui_win32_internal.h"

void UiWin32DrawLabel(UiWin32Panel& panel, const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_STATIC) {
        return;
    }
    const UiWin32Ctrl* ctrl = UiWin32CtrlOfWindow(item.hwndItem);
    HDC dc = item.hDC;
    RECT area = item.rcItem;
    const bool ownColour = ctrl != nullptr && ctrl->hwnd == item.hwndItem && ctrl->backgroundSet;
    FillRect(dc, &area, ownColour ? ctrl->backgroundBrush : GetSysColorBrush(COLOR_BTNFACE));
    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(item.hwndItem, text.data(), length + 1)));
    if (text.empty()) {
        return;
    }
    HGDIOBJ old = SelectObject(dc, panel.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(item.hwndItem) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    constexpr UINT format = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
    RECT needed = area;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, format | DT_CALCRECT);
    const int spare = (area.bottom - area.top) - (needed.bottom - needed.top);
    if (spare > 0) {
        area.top += spare / 2;
    }
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
    SelectObject(dc, old);
}

// Strings and numerics show their colour while they take input; a switch behind its text.
bool UiWin32HandleColour(UiWin32Panel& panel, HDC dc, HWND child, LRESULT& result) {
    int owner = 0;
    const UiWin32Ctrl* ctrl = UiWin32CtrlOfWindow(child, &owner);
    if (ctrl != nullptr && ctrl->box && child == ctrl->box->searchCount) {
        SetTextColor(dc, UiWin32SearchFailed(*ctrl) ? RGB(0xD3, 0x2F, 0x2F) : GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    if (ctrl == nullptr || owner != panel.handle || child != ctrl->hwnd || !ctrl->backgroundSet ||
        !IsWindowEnabled(child)) {
        return false;
    }
    const bool field = ctrl->kind == UI_CTRL_STRING || ctrl->kind == UI_CTRL_NUMERIC;
    if (!field && ctrl->kind != UI_CTRL_SWITCH) {
        return false;
    }
    const uint32_t rgb = ctrl->background;
    SetBkColor(dc, RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    result = reinterpret_cast<LRESULT>(ctrl->backgroundBrush);
    return true;
}
