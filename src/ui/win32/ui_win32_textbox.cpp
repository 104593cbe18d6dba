// Text boxes: a read-only RichEdit that shows the lines kept in the record (ui_win32_internal.h
// says how the two correspond). Appending touches only the record; the new text reaches the
// control in one piece when the loop has nothing else to do, so a log of 100,000 lines written a
// line per tick costs one insertion per burst, not one per line. The text goes in at the end with
// the format of its lines' styles, the caret left at the end where it was: a RichEdit that finds
// places by walking its paragraphs (Wine's) is asked for as few places as can be. The control
// follows the end unless the operator scrolled away from it.

#include "ui/ui_tick_clock.h"
#include "ui/win32/ui_win32_internal.h"
// After windows.h, which they need.
#include <richedit.h>

namespace {

constexpr LPARAM UI_WIN32_TEXT_LIMIT = 0x7FFFFFFF;  // characters: no limit worth the name
// A flush that took longer than this holds the next one back by a multiple of its time, so the
// loop keeps most of its time for the ticks however slow the control grows.
constexpr uint64_t UI_WIN32_FLUSH_QUICK_US = 10000;
constexpr uint64_t UI_WIN32_FLUSH_HOLD_FACTOR = 4;
constexpr uint64_t UI_WIN32_FLUSH_HOLD_MAX_US = 2000000;

UiWin32TextBox* UiWin32Box(int panel, int control, UiWin32Ctrl** owner = nullptr);
int UiWin32WideLength(const std::string& line);
int UiWin32LineEnd(const UiWin32TextBox& box, int line);
void UiWin32InsertPending(UiWin32Ctrl& ctrl, int from);
void UiWin32RestyleAll(UiWin32Ctrl& ctrl);
CHARFORMAT2W UiWin32LineFormat(UiLineStyle style);

}  // namespace

void UiWin32TextBoxMake(UiWin32Panel& panel, UiWin32Ctrl& ctrl) {
    ctrl.box = std::make_unique<UiWin32TextBox>();
    ctrl.hwnd =
        CreateWindowExW(WS_EX_CLIENTEDGE, UiWin32().richEditClass.c_str(), L"",
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                            ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_NOOLEDRAGDROP,
                        0, 0, 10, 10, panel.window, nullptr, UiWin32().instance, nullptr);
    SendMessageW(ctrl.hwnd, EM_EXLIMITTEXT, 0, UI_WIN32_TEXT_LIMIT);
    SendMessageW(ctrl.hwnd, EM_SETUNDOLIMIT, 0, 0);
    SendMessageW(ctrl.hwnd, EM_SETTARGETDEVICE, 0, 0);  // lines wrap at the window's width
}

void UiWin32TextBoxFont(UiWin32Panel& panel, UiWin32Ctrl& ctrl) {
    UiWin32TextBoxFlush(ctrl);
    SendMessageW(ctrl.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(panel.monoFont), TRUE);
    HDC dc = GetDC(ctrl.hwnd);
    HGDIOBJ old = SelectObject(dc, panel.monoFont);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(ctrl.hwnd, dc);
    ctrl.box->lineHeight = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    UiWin32RestyleAll(ctrl);  // the new font took the lines' bold with it
    for (HWND part : {ctrl.box->search, ctrl.box->searchCount}) {
        if (part != nullptr) {
            SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(panel.font), TRUE);
        }
    }
}

// Appended text is split into lines at "\n"; text without "\n" continues the last line. The lines
// it touched are styled anew from their whole text, since a line's meaning may show only at its end.
void UiTextBoxAppend(int panel, int control, const std::string& text) {
    UiWin32TextBox* box = UiWin32Box(panel, control);
    if (box == nullptr || text.empty()) {
        return;
    }
    const int before = UiTextLineCount(box->text);
    const int first = box->text.open ? before - 1 : before;
    UiTextAppend(box->text, text);
    const int after = UiTextLineCount(box->text);
    std::string controlForm = text;
    for (char& c : controlForm) {
        c = c == '\n' ? '\r' : c;
    }
    const std::wstring wide = UiWin32Wide(controlForm);
    box->pending += wide;
    for (int line = before; line < after; ++line) {
        box->starts.push_back(
            line == 0 ? 0 : box->starts[line - 1] + UiWin32WideLength(box->text.lines[line - 1]) + 1);
    }
    box->length += static_cast<int>(wide.size());
    box->styles.resize(static_cast<size_t>(after), UI_LINE_NORMAL);
    for (int line = std::max(first, 0); line < after; ++line) {
        const std::string& content = box->text.lines[static_cast<size_t>(line)];
        box->styles[static_cast<size_t>(line)] =
            box->styler != nullptr && !content.empty() ? box->styler(content) : UI_LINE_NORMAL;
    }
}

void UiTextBoxClear(int panel, int control) {
    UiWin32Ctrl* ctrl = nullptr;
    UiWin32TextBox* box = UiWin32Box(panel, control, &ctrl);
    if (box == nullptr) {
        return;
    }
    box->text = UiTextLines{};
    box->styles.clear();
    box->starts.clear();
    box->length = 0;
    box->pending.clear();
    box->tailStyle = -1;
    box->searchMarks = false;
    SetWindowTextW(ctrl->hwnd, L"");
}

int UiTextBoxLineCount(int panel, int control) {
    UiWin32TextBox* box = UiWin32Box(panel, control);
    return box != nullptr ? UiTextLineCount(box->text) : 0;
}

std::string UiTextBoxLine(int panel, int control, int index) {
    UiWin32TextBox* box = UiWin32Box(panel, control);
    return box != nullptr ? UiTextLine(box->text, index) : std::string();
}

// A line goes with its line end; the last line of a text without a final line end goes alone,
// so the line before it keeps its end ("a\nb" without line 1 is "a\n").
void UiTextBoxDeleteLine(int panel, int control, int index) {
    UiWin32Ctrl* ctrl = nullptr;
    UiWin32TextBox* box = UiWin32Box(panel, control, &ctrl);
    if (box == nullptr || index < 0 || index >= UiTextLineCount(box->text)) {
        return;
    }
    UiWin32TextBoxFlush(*ctrl);
    const int start = box->starts[static_cast<size_t>(index)];
    const int end =
        index + 1 < UiTextLineCount(box->text) ? box->starts[static_cast<size_t>(index) + 1] : box->length;
    UiTextDeleteLine(box->text, index);
    box->starts.erase(box->starts.begin() + index);
    box->styles.erase(box->styles.begin() + index);
    for (size_t line = static_cast<size_t>(index); line < box->starts.size(); ++line) {
        box->starts[line] -= end - start;
    }
    box->length -= end - start;
    SendMessageW(ctrl->hwnd, EM_SETSEL, static_cast<WPARAM>(start), end);
    SendMessageW(ctrl->hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    box->tailStyle = -1;
}

bool UiTextBoxLineOpen(int panel, int control) {
    UiWin32TextBox* box = UiWin32Box(panel, control);
    return box != nullptr && box->text.open;
}

int UiTextBoxVisibleLineCount(int panel, int control) {
    UiWin32Ctrl* ctrl = nullptr;
    UiWin32TextBox* box = UiWin32Box(panel, control, &ctrl);
    if (box == nullptr) {
        return 0;
    }
    RECT inside{};
    SendMessageW(ctrl->hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&inside));
    return std::max(1, static_cast<int>(inside.bottom - inside.top) / box->lineHeight);
}

void UiTextBoxSetStyler(int panel, int control, UiLineStyler styler) {
    if (UiWin32TextBox* box = UiWin32Box(panel, control)) {
        box->styler = styler;
    }
}

UiLineStyle UiTextBoxLineStyle(int panel, int control, int index) {
    UiWin32TextBox* box = UiWin32Box(panel, control);
    if (box == nullptr || index < 0 || index >= UiTextLineCount(box->text)) {
        return UI_LINE_NORMAL;
    }
    return box->styles[static_cast<size_t>(index)];
}

// The pending text goes in at the end whatever the operator's selection is, and the view stays at
// the bottom if it was there; an operator who scrolled back keeps the place. The selection stays.
void UiWin32TextBoxFlush(UiWin32Ctrl& ctrl) {
    UiWin32TextBox& box = *ctrl.box;
    if (box.pending.empty()) {
        return;
    }
    const uint64_t startUs = UiTickSourceNowUs();
    HWND edit = ctrl.hwnd;
    const int from = box.length - static_cast<int>(box.pending.size());
    CHARRANGE selection{};
    SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    const bool caretAtEnd = selection.cpMin == from && selection.cpMax == from;
    const bool atBottom = UiWin32TextBoxAtEnd(ctrl);
    POINT scroll{};
    if (!atBottom) {
        SendMessageW(edit, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    }
    if (!caretAtEnd) {
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(from), from);
    }
    UiWin32InsertPending(ctrl, from);
    if (!caretAtEnd) {
        SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    }
    if (atBottom) {
        SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
    } else {
        SendMessageW(edit, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    }
    const uint64_t tookUs = UiTickSourceNowUs() - startUs;
    box.holdUntilUs =
        tookUs > UI_WIN32_FLUSH_QUICK_US
            ? startUs + std::min(UI_WIN32_FLUSH_HOLD_FACTOR * tookUs, UI_WIN32_FLUSH_HOLD_MAX_US)
            : 0;
}

// The end of the text the control holds is in view (the scroll bar's figures are not the control's
// own until it has laid out its text).
bool UiWin32TextBoxAtEnd(UiWin32Ctrl& ctrl) {
    const UiWin32TextBox& box = *ctrl.box;
    POINTL end{};
    SendMessageW(ctrl.hwnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&end),
                 box.length - static_cast<int>(box.pending.size()));
    RECT view{};
    GetClientRect(ctrl.hwnd, &view);
    return end.y < view.bottom;
}

DWORD UiWin32FlushTextBoxes(bool force) {
    const uint64_t nowUs = UiTickSourceNowUs();
    uint64_t waitUs = UINT64_MAX;
    for (auto& [handle, panel] : UiWin32().panels) {
        for (auto& ctrl : panel->ctrls) {
            if (!ctrl->box || ctrl->box->pending.empty()) {
                continue;
            }
            if (force || ctrl->box->holdUntilUs <= nowUs) {
                UiWin32TextBoxFlush(*ctrl);
            } else {
                waitUs = std::min(waitUs, ctrl->box->holdUntilUs - nowUs);
            }
        }
    }
    return waitUs == UINT64_MAX ? INFINITE : static_cast<DWORD>(waitUs / 1000 + 1);
}

std::string UiWin32TextBoxAll(const UiWin32Ctrl& ctrl) {
    std::string all;
    const UiTextLines& text = ctrl.box->text;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        all += text.lines[i];
        if (i + 1 < text.lines.size() || !text.open) {
            all += '\n';
        }
    }
    return all;
}

int UiWin32TextBoxLineAt(const UiWin32TextBox& box, int offset) {
    const auto after = std::upper_bound(box.starts.begin(), box.starts.end(), offset);
    return std::max(0, static_cast<int>(after - box.starts.begin()) - 1);
}

namespace {

UiWin32TextBox* UiWin32Box(int panel, int control, UiWin32Ctrl** owner) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->box) {
        return nullptr;
    }
    if (owner != nullptr) {
        *owner = ctrl;
    }
    return ctrl->box.get();
}

int UiWin32WideLength(const std::string& line) {
    return line.empty()
               ? 0
               : MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
}

// Where a line's text ends in the control (before its line end).
int UiWin32LineEnd(const UiWin32TextBox& box, int line) {
    const auto next = static_cast<size_t>(line) + 1;
    if (next < box.starts.size()) {
        return box.starts[next] - 1;
    }
    return box.length - (box.text.open ? 0 : 1);
}

// The pending text from offset `from` on, a run of lines of one style at a time, each with its
// style's format at the caret. The line the text continues was drawn in the style its beginning
// had; where its whole text has another, that beginning is drawn again.
void UiWin32InsertPending(UiWin32Ctrl& ctrl, int from) {
    UiWin32TextBox& box = *ctrl.box;
    const int count = UiTextLineCount(box.text);
    int line = UiWin32TextBoxLineAt(box, from);
    const int begun = box.starts[static_cast<size_t>(line)];
    if (begun < from && box.styles[static_cast<size_t>(line)] != box.tailStyle) {
        CHARFORMAT2W format = UiWin32LineFormat(box.styles[static_cast<size_t>(line)]);
        SendMessageW(ctrl.hwnd, EM_SETSEL, static_cast<WPARAM>(begun), from);
        SendMessageW(ctrl.hwnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        SendMessageW(ctrl.hwnd, EM_SETSEL, static_cast<WPARAM>(from), from);
    }
    size_t taken = 0;
    while (line < count) {
        const UiLineStyle style = box.styles[static_cast<size_t>(line)];
        int last = line;
        while (last + 1 < count && box.styles[static_cast<size_t>(last) + 1] == style) {
            ++last;
        }
        const int runEnd = last + 1 < count ? box.starts[static_cast<size_t>(last) + 1] : box.length;
        const size_t size = static_cast<size_t>(runEnd - from) - taken;
        if (style != box.tailStyle || box.searchMarks) {
            CHARFORMAT2W format = UiWin32LineFormat(style);
            SendMessageW(ctrl.hwnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
            box.tailStyle = style;
        }
        const std::wstring run = box.pending.substr(taken, size);
        SendMessageW(ctrl.hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(run.c_str()));
        taken += size;
        line = last + 1;
    }
    box.pending.clear();
}

// Every line in the format of its style, a run of lines alike at once (after a new font).
void UiWin32RestyleAll(UiWin32Ctrl& ctrl) {
    UiWin32TextBoxFlush(ctrl);
    UiWin32TextBox& box = *ctrl.box;
    const int count = UiTextLineCount(box.text);
    CHARRANGE selection{};
    SendMessageW(ctrl.hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    for (int line = 0; line < count;) {
        int last = line;
        while (last + 1 < count &&
               box.styles[static_cast<size_t>(last) + 1] == box.styles[static_cast<size_t>(line)]) {
            ++last;
        }
        CHARFORMAT2W format = UiWin32LineFormat(box.styles[static_cast<size_t>(line)]);
        SendMessageW(ctrl.hwnd, EM_SETSEL, static_cast<WPARAM>(box.starts[static_cast<size_t>(line)]),
                     UiWin32LineEnd(box, last));
        SendMessageW(ctrl.hwnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
        line = last + 1;
    }
    SendMessageW(ctrl.hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    box.tailStyle = -1;
}

// Errors red, a good result bold green, a failed one bold red.
CHARFORMAT2W UiWin32LineFormat(UiLineStyle style) {
    CHARFORMAT2W format{};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_COLOR | CFM_BOLD | CFM_BACKCOLOR;  // no search mark either
    format.dwEffects = CFE_AUTOBACKCOLOR;
    switch (style) {
        case UI_LINE_NORMAL:
            format.dwEffects |= CFE_AUTOCOLOR;
            break;
        case UI_LINE_ERROR:
            format.crTextColor = RGB(0xC0, 0x00, 0x00);
            break;
        case UI_LINE_RESULT_OK:
            format.crTextColor = RGB(0x00, 0x80, 0x00);
            format.dwEffects |= CFE_BOLD;
            break;
        case UI_LINE_RESULT_FAILED:
            format.crTextColor = RGB(0xC0, 0x00, 0x00);
            format.dwEffects |= CFE_BOLD;
            break;
        case UI_LINE_RESULT_STOPPED:
            format.crTextColor = RGB(0xB0, 0x60, 0x00);
            format.dwEffects |= CFE_BOLD;
            break;
    }
    return format;
}

}  // namespace
