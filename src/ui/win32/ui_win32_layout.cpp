// Where the controls go and how large their text is. A resource's pixels are pixels at 96 DPI:
// a window on a screen of another DPI scales them, and its fonts are the system's message font
// at that DPI. A resizable panel's controls follow the window by their stretch: each edge moves by
// its share of the difference between the window's inside and the resource's size.

#include <cmath>

#include "ui/win32/ui_win32_internal.h"

namespace {

constexpr int UI_WIN32_FIELD_PADDING = 10;  // resource pixels around an edit field's text
constexpr int UI_WIN32_ARROWS_WIDTH = 17;   // resource pixels, a numeric's arrows
constexpr int UI_WIN32_CAPTION_SPACE = 4;   // resource pixels after a caption's text
constexpr int UI_WIN32_RING_ROWS = 12;      // entries an open ring list shows at once
constexpr int UI_WIN32_LIST_PADDING = 4;    // resource pixels of an open ring list's entry above its text
constexpr int UI_WIN32_MONO_POINTS = 9;     // text boxes: 80 columns in the log at its smallest

template <typename F>
F UiWin32User32(const char* name) {
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

HFONT UiWin32MonoFont(UINT dpi);
int UiWin32FontHeight(HWND window, HFONT font);

}  // namespace

int UiWin32Scale(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}

// Windows 10 1607 and later know each window's DPI; before, the system's serves.
UINT UiWin32DpiOf(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpi = UiWin32User32<GetDpi>("GetDpiForWindow");
    if (getDpi != nullptr && window != nullptr) {
        const UINT dpi = getDpi(window);
        if (dpi != 0) {
            return dpi;
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void UiWin32AdjustRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
    using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = UiWin32User32<Adjust>("AdjustWindowRectExForDpi");
    if (adjust == nullptr || !adjust(&rect, style, FALSE, exStyle, dpi)) {
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
}

void UiWin32MakeFonts(UiWin32Panel& panel) {
    using Metrics = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto metricsForDpi = UiWin32User32<Metrics>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (metricsForDpi == nullptr ||
        !metricsForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, panel.dpi)) {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(panel.dpi),
                                                static_cast<int>(UiWin32DpiOf(nullptr)));
    }
    LOGFONTW font = metrics.lfMessageFont;
    panel.font = CreateFontIndirectW(&font);
    font.lfWeight = FW_BOLD;
    panel.boldFont = CreateFontIndirectW(&font);
    panel.monoFont = UiWin32MonoFont(panel.dpi);
    panel.fontHeight = UiWin32FontHeight(panel.window, panel.font);
}

void UiWin32ApplyFonts(UiWin32Panel& panel) {
    const auto set = [](HWND window, HFONT font) {
        if (window != nullptr) {
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    };
    for (auto& ctrl : panel.ctrls) {
        set(ctrl->caption, panel.font);
        switch (ctrl->kind) {
            case UI_CTRL_TEXTBOX:
                UiWin32TextBoxFont(panel, *ctrl);
                break;
            case UI_CTRL_TABLE:
                set(ctrl->hwnd, panel.font);
                set(ListView_GetHeader(ctrl->hwnd), panel.boldFont);
                break;
            case UI_CTRL_RING: {
                set(ctrl->hwnd, panel.font);
                const int field = UiWin32Scale(ctrl->place.bottom - ctrl->place.top - 6, panel.dpi);
                SendMessageW(ctrl->hwnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                             std::max(field, panel.fontHeight));
                SendMessageW(ctrl->hwnd, CB_SETITEMHEIGHT, 0,
                             panel.fontHeight + UiWin32Scale(UI_WIN32_LIST_PADDING, panel.dpi));
                break;
            }
            case UI_CTRL_TIMER:
                break;
            default:
                set(ctrl->hwnd, panel.font);
                break;
        }
    }
}

SIZE UiWin32DesignClient(const UiWin32Panel& panel) {
    return SIZE{UiWin32Scale(panel.designWidth, panel.dpi), UiWin32Scale(panel.designHeight, panel.dpi)};
}

SIZE UiWin32MinWindow(const UiWin32Panel& panel) {
    RECT frame{0, 0, UiWin32Scale(panel.minWidth, panel.dpi), UiWin32Scale(panel.minHeight, panel.dpi)};
    UiWin32AdjustRect(frame, static_cast<DWORD>(GetWindowLongW(panel.window, GWL_STYLE)),
                      static_cast<DWORD>(GetWindowLongW(panel.window, GWL_EXSTYLE)), panel.dpi);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

RECT UiWin32PlaceOf(const UiWin32Panel& panel, const RECT& place, const UiStretch& stretch) {
    RECT client;
    GetClientRect(panel.window, &client);
    const SIZE design = UiWin32DesignClient(panel);
    const double dx = panel.resizable ? client.right - design.cx : 0;
    const double dy = panel.resizable ? client.bottom - design.cy : 0;
    const auto at = [&](LONG edge, float share, double difference) {
        return UiWin32Scale(edge, panel.dpi) + static_cast<int>(std::lround(share * difference));
    };
    return RECT{at(place.left, stretch.left, dx), at(place.top, stretch.top, dy),
                at(place.right, stretch.right, dx), at(place.bottom, stretch.bottom, dy)};
}

// Edit fields are as tall as their text needs, centred in their place (their text would sit at
// the top of a taller one); a ring's window includes its open list. A text box that showed its
// end shows it after the change too.
void UiWin32LayoutPanel(UiWin32Panel& panel) {
    const UINT dpi = panel.dpi;
    std::vector<HWND> atEnd;
    for (auto& ctrl : panel.ctrls) {
        if (ctrl->box && UiWin32TextBoxAtEnd(*ctrl)) {
            atEnd.push_back(ctrl->hwnd);
        }
    }
    HDWP defer = BeginDeferWindowPos(static_cast<int>(panel.ctrls.size()) * 2);
    const auto put = [&defer](HWND window, int x, int y, int width, int height) {
        if (defer != nullptr) {
            defer = DeferWindowPos(defer, window, nullptr, x, y, std::max(width, 0), std::max(height, 0),
                                   SWP_NOZORDER | SWP_NOACTIVATE);
        }
    };
    for (auto& ctrl : panel.ctrls) {
        if (ctrl->hwnd == nullptr) {
            continue;
        }
        const RECT r = UiWin32PlaceOf(panel, ctrl->place, ctrl->stretch);
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        const int field = std::min(height, panel.fontHeight + UiWin32Scale(UI_WIN32_FIELD_PADDING, dpi));
        const int fieldTop = r.top + (height - field) / 2;
        switch (ctrl->kind) {
            case UI_CTRL_NUMERIC: {
                const int arrows = UiWin32Scale(UI_WIN32_ARROWS_WIDTH, dpi);
                put(ctrl->hwnd, r.left, fieldTop, width - arrows, field);
                put(ctrl->updown, r.right - arrows, fieldTop, arrows, field);
                break;
            }
            case UI_CTRL_STRING:
                put(ctrl->hwnd, r.left, fieldTop, width, field);
                break;
            case UI_CTRL_RING: {
                const auto rows = static_cast<int>(SendMessageW(ctrl->hwnd, CB_GETCOUNT, 0, 0));
                const auto row = static_cast<int>(SendMessageW(ctrl->hwnd, CB_GETITEMHEIGHT, 0, 0));
                put(ctrl->hwnd, r.left, r.top, width,
                    height + std::min(std::max(rows, 1), UI_WIN32_RING_ROWS) * row + UiWin32Scale(4, dpi));
                break;
            }
            default:
                put(ctrl->hwnd, r.left, r.top, width, height);
                break;
        }
        if (ctrl->caption != nullptr) {
            const UiStretch follow{ctrl->stretch.left, ctrl->stretch.left, ctrl->stretch.top,
                                   ctrl->stretch.top};
            const RECT c = UiWin32PlaceOf(panel, ctrl->captionPlace, follow);
            const int text =
                UiWin32TextWidth(ctrl->caption, panel.font, UiWin32Wide(UiWin32WindowText(ctrl->caption)));
            put(ctrl->caption, c.left, c.top,
                std::max(width, text + UiWin32Scale(UI_WIN32_CAPTION_SPACE, dpi)), c.bottom - c.top);
        }
    }
    if (defer != nullptr) {
        EndDeferWindowPos(defer);
    }
    for (HWND box : atEnd) {
        SendMessageW(box, WM_VSCROLL, SB_BOTTOM, 0);
    }
    for (auto& ctrl : panel.ctrls) {
        if (ctrl->kind == UI_CTRL_TABLE) {
            UiWin32TableFit(panel, *ctrl);
        } else if (ctrl->kind == UI_CTRL_TEXTBOX) {
            UiWin32SearchPlace(panel, *ctrl);
        }
    }
    UiWin32PlaceTooltips(panel);
}

int UiWin32TextWidth(HWND window, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

namespace {

// The first family of the list that the system has and that is really of fixed pitch, so the
// log's columns line up; the system's own fixed font where none is.
HFONT UiWin32MonoFont(UINT dpi) {
    static const wchar_t* const families[] = {L"Consolas",         L"Cascadia Mono",   L"Lucida Console",
                                              L"DejaVu Sans Mono", L"Liberation Mono", L"Courier New"};
    LOGFONTW font{};
    font.lfHeight = -MulDiv(UI_WIN32_MONO_POINTS, static_cast<int>(dpi), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    HDC dc = GetDC(nullptr);
    for (const wchar_t* family : families) {
        lstrcpynW(font.lfFaceName, family, LF_FACESIZE);
        HFONT candidate = CreateFontIndirectW(&font);
        HGDIOBJ old = SelectObject(dc, candidate);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        // TMPF_FIXED_PITCH set means variable pitch (the name says the opposite).
        if (lstrcmpiW(face, family) == 0 && (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0) {
            ReleaseDC(nullptr, dc);
            return candidate;
        }
        DeleteObject(candidate);
    }
    ReleaseDC(nullptr, dc);
    font.lfFaceName[0] = L'\0';
    return CreateFontIndirectW(&font);
}

int UiWin32FontHeight(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return metrics.tmHeight;
}

}  // namespace
