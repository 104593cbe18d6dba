// Turns one control of a panel resource into its windows, created in resource order so that
// the Tab key follows it. Geometry is set by the layout (ui_win32_layout.cpp) at the window's DPI.

#include "ui/win32/ui_win32_internal.h"

namespace {

constexpr DWORD UI_WIN32_CHILD = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr int UI_WIN32_CAPTION_HEIGHT = 22;  // resource pixels; a caption sits like a label control
constexpr int UI_WIN32_CAPTION_GAP = 2;      // between a caption and its control

HWND UiWin32Child(const UiWin32Panel& panel, const wchar_t* windowClass, const std::wstring& text,
                  DWORD style, DWORD exStyle = 0);
void UiWin32MakeNumeric(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource);
void UiWin32MakeRing(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource);
void UiWin32MakeCaption(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource);

}  // namespace

std::unique_ptr<UiWin32Ctrl> UiWin32BuildCtrl(UiWin32Panel& panel, const UiCtrlResource& resource) {
    auto ctrl = std::make_unique<UiWin32Ctrl>();
    ctrl->id = resource.id;
    ctrl->kind = resource.kind;
    ctrl->callback = resource.callback;
    ctrl->name = resource.name;
    ctrl->text = resource.label;
    ctrl->tooltip = resource.tooltip;
    ctrl->stretch = resource.stretch;
    UiWin32ParseKey(resource.shortcut, ctrl->shortcut);
    const int width = resource.width > 0 ? resource.width : 120;
    const int height = resource.height > 0 ? resource.height : 24;
    ctrl->place = RECT{resource.x, resource.y, resource.x + width, resource.y + height};
    switch (resource.kind) {
        case UI_CTRL_TIMER:
            UiWin32TimerMake(*ctrl, resource);
            return ctrl;
        case UI_CTRL_BUTTON:
            ctrl->hwnd = UiWin32Child(panel, WC_BUTTONW, UiWin32NoMnemonic(resource.label),
                                      WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER);
            break;
        case UI_CTRL_NUMERIC:
            UiWin32MakeNumeric(panel, *ctrl, resource);
            break;
        case UI_CTRL_STRING:
            ctrl->hwnd = UiWin32Child(panel, WC_EDITW, UiWin32Wide(resource.initialText),
                                      WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
            if (!resource.hint.empty()) {
                const std::wstring hint = UiWin32Wide(resource.hint);
                SendMessageW(ctrl->hwnd, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(hint.c_str()));
            }
            break;
        case UI_CTRL_RING:
            UiWin32MakeRing(panel, *ctrl, resource);
            break;
        case UI_CTRL_SWITCH:
            ctrl->hwnd = UiWin32Child(panel, WC_BUTTONW, UiWin32NoMnemonic(resource.label),
                                      WS_TABSTOP | BS_AUTOCHECKBOX | BS_VCENTER);
            SendMessageW(ctrl->hwnd, BM_SETCHECK, resource.initial != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case UI_CTRL_TEXTBOX:
            UiWin32TextBoxMake(panel, *ctrl);
            break;
        case UI_CTRL_TABLE:
            UiWin32TableMake(panel, *ctrl, resource);
            break;
        case UI_CTRL_LABEL:
            ctrl->hwnd = UiWin32Child(panel, WC_STATICW, UiWin32Wide(resource.label), SS_OWNERDRAW);
            break;
        case UI_CTRL_PROGRESS:
            ctrl->progress = std::make_unique<UiWin32Progress>();
            if (resource.maximum > resource.minimum) {
                ctrl->progress->minimum = resource.minimum;
                ctrl->progress->maximum = resource.maximum;
            }
            ctrl->progress->value = resource.initial;
            ctrl->hwnd = UiWin32Child(panel, UI_WIN32_PROGRESS_CLASS, L"", 0);
            break;
    }
    UiWin32MakeCaption(panel, *ctrl, resource);
    return ctrl;
}

namespace {

HWND UiWin32Child(const UiWin32Panel& panel, const wchar_t* windowClass, const std::wstring& text,
                  DWORD style, DWORD exStyle) {
    return CreateWindowExW(exStyle, windowClass, text.c_str(), UI_WIN32_CHILD | style, 0, 0, 10, 10,
                           panel.window, nullptr, UiWin32().instance, nullptr);
}

// An edit field with the arrows beside it. The arrows only report steps (UDN_DELTAPOS, refused so
// that their own position never moves); the value lives in the record and the field shows it.
void UiWin32MakeNumeric(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource) {
    ctrl.minimum = resource.minimum;
    ctrl.maximum = resource.maximum;
    ctrl.value = resource.initial;
    if (ctrl.maximum > ctrl.minimum) {
        ctrl.value = std::max(ctrl.minimum, std::min(ctrl.value, ctrl.maximum));
    }
    const DWORD digitsOnly = ctrl.maximum > ctrl.minimum && ctrl.minimum >= 0 ? ES_NUMBER : 0;
    ctrl.hwnd = UiWin32Child(panel, WC_EDITW, std::to_wstring(ctrl.value),
                             WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL | digitsOnly, WS_EX_CLIENTEDGE);
    ctrl.updown = UiWin32Child(panel, UPDOWN_CLASSW, L"", UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_HOTTRACK);
    SendMessageW(ctrl.updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(ctrl.hwnd), 0);
    SendMessageW(ctrl.updown, UDM_SETRANGE32, static_cast<WPARAM>(-1000000), 1000000);
    SendMessageW(ctrl.updown, UDM_SETPOS32, 0, 0);
}

// Ring items carry their values as item data; the first item is the current one unless the
// resource names another.
void UiWin32MakeRing(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource) {
    ctrl.hwnd = UiWin32Child(panel, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
    int current = 0;
    for (const UiRingItem& item : resource.items) {
        const LRESULT index = SendMessageW(ctrl.hwnd, CB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(UiWin32Wide(item.label).c_str()));
        SendMessageW(ctrl.hwnd, CB_SETITEMDATA, static_cast<WPARAM>(index), item.value);
        if (item.value == resource.initial) {
            current = static_cast<int>(index);
        }
    }
    if (!resource.items.empty()) {
        SendMessageW(ctrl.hwnd, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
    }
}

// Tables, text boxes and progress bars get their label as a caption just above their top edge.
// Buttons, switches and labels show it themselves; numerics, strings and rings keep it as their
// name, since a form places its own label controls beside them.
void UiWin32MakeCaption(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource) {
    switch (resource.kind) {
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_PROGRESS:
            break;
        case UI_CTRL_NUMERIC:
        case UI_CTRL_STRING:
        case UI_CTRL_RING:
        case UI_CTRL_BUTTON:
        case UI_CTRL_SWITCH:
        case UI_CTRL_TIMER:
        case UI_CTRL_LABEL:
            return;
    }
    if (resource.label.empty()) {
        return;
    }
    ctrl.caption = UiWin32Child(panel, WC_STATICW, UiWin32Wide(resource.label), SS_OWNERDRAW);
    const int top = ctrl.place.top - UI_WIN32_CAPTION_HEIGHT - UI_WIN32_CAPTION_GAP;
    ctrl.captionPlace = RECT{ctrl.place.left, top, ctrl.place.right, top + UI_WIN32_CAPTION_HEIGHT};
}

}  // namespace
