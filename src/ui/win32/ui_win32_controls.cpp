// Values, dimming and colours of single controls, as the program sets and reads them. Setting a
// value never produces a commit: only the operator commits (ui_win32_input.cpp).

#include "ui/win32/ui_win32_internal.h"
// After windows.h, which it needs.
#include <richedit.h>

namespace {

// Turns the program's plain values, texts, colours and dimmed states into the messages each kind
// of control needs, and reads them back. Every call looks its control up by panel and control
// number, and an unknown one makes it do nothing or return a neutral value. A numeric, a progress
// bar and the caption of a label, button or switch are kept in the control's record and mirrored
// to the window, while a switch's check and a string field's text live in the window alone. A
// ring's value is cached in its record until the subclass procedure marks it unknown. Rings are
// addressed by the value attached to an entry, not by its position.
int UiWin32RingIndex(HWND combo, int value);

}  // namespace

void UiSetCtrlDimmed(int panel, int control, bool dimmed) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    // Leaving early on an unchanged state keeps repeated calls from restarting a running timer or
    // repainting the control.
    if (ctrl == nullptr || ctrl->dimmed == dimmed) {
        return;
    }
    ctrl->dimmed = dimmed;
    if (ctrl->kind == UI_CTRL_TIMER) {
        if (dimmed) {
            UiWin32TimerStop(*ctrl);
        } else {
            UiWin32TimerStart(*ctrl);
        }
        return;
    }
    // A control can consist of several windows. Each one present is disabled, since arrows left
    // enabled beside a dimmed field would still send steps.
    for (HWND part : {ctrl->hwnd, ctrl->updown, ctrl->caption}) {
        if (part != nullptr) {
            EnableWindow(part, dimmed ? FALSE : TRUE);
            InvalidateRect(part, nullptr, TRUE);
        }
    }
}

bool UiIsCtrlDimmed(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    return ctrl != nullptr && ctrl->dimmed;
}

void UiSetCtrlInt(int panel, int control, int value) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->hwnd == nullptr) {
        return;
    }
    switch (ctrl->kind) {
        case UI_CTRL_NUMERIC:
            // Record and text change together, so when the field later loses the focus
            // UiWin32NumericTake finds no difference and fires no commit. With a range of 0 to
            // 100, 150 is stored and shown as 100.
            ctrl->value = UiWin32Clamp(*ctrl, value);
            SetWindowTextW(ctrl->hwnd, std::to_wstring(ctrl->value).c_str());
            break;
        case UI_CTRL_RING: {
            const int index = UiWin32RingIndex(ctrl->hwnd, value);
            // A value that no entry carries leaves the selection as it was. CB_SETCURSEL sends no
            // selection notification to the parent, so no commit follows.
            if (index >= 0) {
                SendMessageW(ctrl->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            }
            break;
        }
        case UI_CTRL_SWITCH:
            SendMessageW(ctrl->hwnd, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case UI_CTRL_PROGRESS:
            ctrl->progress->value = value;
            InvalidateRect(ctrl->hwnd, nullptr, FALSE);
            break;
        case UI_CTRL_BUTTON:
        case UI_CTRL_STRING:
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_LABEL:
            break;
    }
}

int UiGetCtrlInt(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->hwnd == nullptr) {
        return 0;
    }
    switch (ctrl->kind) {
        case UI_CTRL_NUMERIC:
            return ctrl->value;
        case UI_CTRL_RING:
            // The combo box is asked only after something may have changed it. The two questions
            // here are among those UiWin32RingUnknown lets pass, so they do not undo the cache. No
            // selection reads as 0, the same as an entry whose value is 0.
            if (!ctrl->ringKnown) {
                const LRESULT index = SendMessageW(ctrl->hwnd, CB_GETCURSEL, 0, 0);
                ctrl->ringValue = index == CB_ERR
                                      ? 0
                                      : static_cast<int>(SendMessageW(ctrl->hwnd, CB_GETITEMDATA,
                                                                      static_cast<WPARAM>(index), 0));
                ctrl->ringKnown = true;
            }
            return ctrl->ringValue;
        case UI_CTRL_SWITCH:
            return SendMessageW(ctrl->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        case UI_CTRL_PROGRESS:
            return ctrl->progress->value;
        case UI_CTRL_BUTTON:
        case UI_CTRL_STRING:
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_LABEL:
            break;
    }
    return 0;
}

void UiSetCtrlString(int panel, int control, const std::string& text) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->hwnd == nullptr) {
        return;
    }
    switch (ctrl->kind) {
        case UI_CTRL_STRING:
            SetWindowTextW(ctrl->hwnd, UiWin32Wide(text).c_str());
            break;
        case UI_CTRL_LABEL:
            ctrl->text = text;
            SetWindowTextW(ctrl->hwnd, UiWin32Wide(text).c_str());
            InvalidateRect(ctrl->hwnd, nullptr, TRUE);
            break;
        case UI_CTRL_BUTTON:
        case UI_CTRL_SWITCH:
            // The record keeps the text as given, because the window gets the form
            // UiWin32NoMnemonic returns; UiGetCtrlString answers from the record.
            ctrl->text = text;
            SetWindowTextW(ctrl->hwnd, UiWin32NoMnemonic(text).c_str());
            break;
        case UI_CTRL_TEXTBOX:
            UiTextBoxAppend(panel, control, text);
            break;
        case UI_CTRL_PROGRESS:
            ctrl->progress->text = UiWin32Wide(text);
            InvalidateRect(ctrl->hwnd, nullptr, FALSE);
            break;
        case UI_CTRL_NUMERIC:
        case UI_CTRL_RING:
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
            break;
    }
}

std::string UiGetCtrlString(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->hwnd == nullptr) {
        return {};
    }
    switch (ctrl->kind) {
        case UI_CTRL_STRING:
        case UI_CTRL_RING:
            return UiWin32WindowText(ctrl->hwnd);
        case UI_CTRL_LABEL:
        case UI_CTRL_BUTTON:
        case UI_CTRL_SWITCH:
            return ctrl->text;
        case UI_CTRL_TEXTBOX:
            return UiWin32TextBoxAll(*ctrl);
        case UI_CTRL_NUMERIC:
            // This is the last accepted value, not digits still being typed into the field.
            return std::to_string(ctrl->value);
        case UI_CTRL_TABLE:
        case UI_CTRL_TIMER:
        case UI_CTRL_PROGRESS:
            break;
    }
    return {};
}

// The text is read when the tooltip shows, also over a dimmed control (ui_win32_tooltips.cpp).
void UiSetCtrlTooltip(int panel, int control, const std::string& text) {
    if (UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control)) {
        ctrl->tooltip = text;
    }
}

// Fields, labels, text boxes and tables show the colour; buttons and check boxes drawn by the
// visual style only keep it.
void UiSetCtrlBackground(int panel, int control, uint32_t rgb) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->hwnd == nullptr) {
        return;
    }
    ctrl->background = rgb & 0xFFFFFFu;
    ctrl->backgroundSet = true;
    // The program's colours are 0xRRGGBB, while a COLORREF holds red in the lowest byte: 0xFF8000
    // becomes 0x0080FF.
    const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    // The record owns its brush, so the old one is deleted before being replaced; otherwise each
    // colour change would leak a GDI object.
    if (ctrl->backgroundBrush != nullptr) {
        DeleteObject(ctrl->backgroundBrush);
    }
    ctrl->backgroundBrush = CreateSolidBrush(colour);
    if (ctrl->kind == UI_CTRL_TEXTBOX) {
        SendMessageW(ctrl->hwnd, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(colour));
    } else if (ctrl->kind == UI_CTRL_TABLE) {
        // A list view keeps the colour behind its text apart from that of its empty area, so both
        // are set.
        ListView_SetBkColor(ctrl->hwnd, colour);
        ListView_SetTextBkColor(ctrl->hwnd, colour);
    }
    InvalidateRect(ctrl->hwnd, nullptr, TRUE);
}

uint32_t UiGetCtrlBackground(int panel, int control) {
    const UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    return ctrl != nullptr ? ctrl->background : UI_RGB_WHITE;
}

// The program moving the focus is not the operator entering the field: no got-focus event.
void UiSetActiveCtrl(int panel, int control) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->hwnd == nullptr || GetFocus() == ctrl->hwnd) {
        return;
    }
    UiWin32State& s = UiWin32();
    // SetFocus delivers its notifications before it returns, so the counter covers just this move
    // and UiWin32GotFocus stays silent. It does not hold back the field being left: its
    // EN_KILLFOCUS can still commit what the operator typed, running the program's callback inside
    // this call.
    ++s.quietFocus;
    SetFocus(ctrl->hwnd);
    --s.quietFocus;
}

void UiSetRingItemLabel(int panel, int control, int value, const std::string& label) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_RING) {
        return;
    }
    const int index = UiWin32RingIndex(ctrl->hwnd, value);
    if (index < 0) {
        return;
    }
    const LRESULT current = SendMessageW(ctrl->hwnd, CB_GETCURSEL, 0, 0);
    // A combo box has no message to change an entry's text, so the entry is deleted and inserted
    // again at the same index. Deleting drops the attached value and, if this entry was selected,
    // the selection; both are put back below.
    SendMessageW(ctrl->hwnd, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageW(ctrl->hwnd, CB_INSERTSTRING, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(UiWin32Wide(label).c_str()));
    SendMessageW(ctrl->hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
    if (current == index) {
        SendMessageW(ctrl->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

// Refilling the list is no choice of the operator's, so no commit comes of it.
void UiSetRingItems(int panel, int control, const std::vector<UiRingItem>& items) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_RING) {
        return;
    }
    SendMessageW(ctrl->hwnd, CB_RESETCONTENT, 0, 0);
    for (const UiRingItem& item : items) {
        const LRESULT index = SendMessageW(ctrl->hwnd, CB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(UiWin32Wide(item.label).c_str()));
        // The value goes to the index CB_ADDSTRING reports, which stays right even where the list
        // places an entry elsewhere than at its end.
        SendMessageW(ctrl->hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), item.value);
    }
    // The first entry becomes the selection whatever was selected before; -1 leaves an empty ring
    // with none.
    SendMessageW(ctrl->hwnd, CB_SETCURSEL, items.empty() ? static_cast<WPARAM>(-1) : 0, 0);
}

// A numeric holds only values of its range; one without a range (maximum not above minimum)
// takes any.
int UiWin32Clamp(const UiWin32Ctrl& ctrl, int value) {
    // Equal bounds count as no range: 5 to 5 lets 7 through, while 0 to 10 turns 12 into 10 and -3
    // into 0.
    if (ctrl.maximum <= ctrl.minimum) {
        return value;
    }
    return std::max(ctrl.minimum, std::min(value, ctrl.maximum));
}

namespace {

int UiWin32RingIndex(HWND combo, int value) {
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Where entries share a value the first one wins. The cast back to int lets negative
        // values compare equal to what was stored.
        if (static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == value) {
            return i;
        }
    }
    return -1;
}

}  // namespace
