// Tooltips: one tooltip window per panel. Each control with a tooltip is a tool twice: as its
// window (while it takes the mouse) and as its rectangle on the panel (a dimmed control's mouse
// goes to the panel, and its tooltip says why it is dimmed). The text is read when it shows; a
// table's cell that is too narrow for its text shows the text instead.

#include "ui/win32/ui_win32_internal.h"

namespace {

constexpr int UI_WIN32_TIP_WIDTH = 420;  // resource pixels before a tooltip's text wraps

bool UiWin32HasTip(const UiWin32Ctrl& ctrl) {
    return ctrl.hwnd != nullptr && (!ctrl.tooltip.empty() || ctrl.kind == UI_CTRL_TABLE);
}

TTTOOLINFOW UiWin32Tool(const UiWin32Panel& panel, UINT flags, UINT_PTR id) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = flags;
    tool.hwnd = panel.window;
    tool.uId = id;
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    return tool;
}

}  // namespace

void UiWin32AddTooltips(UiWin32Panel& panel) {
    panel.tooltip = CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, panel.window, nullptr, UiWin32().instance, nullptr);
    if (panel.tooltip == nullptr) {
        return;
    }
    SendMessageW(panel.tooltip, TTM_SETMAXTIPWIDTH, 0, UiWin32Scale(UI_WIN32_TIP_WIDTH, panel.dpi));
    for (size_t i = 0; i < panel.ctrls.size(); ++i) {
        const UiWin32Ctrl& ctrl = *panel.ctrls[i];
        if (!UiWin32HasTip(ctrl)) {
            continue;
        }
        for (HWND part : {ctrl.hwnd, ctrl.updown}) {
            if (part != nullptr) {
                TTTOOLINFOW tool =
                    UiWin32Tool(panel, TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(part));
                SendMessageW(panel.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            }
        }
        TTTOOLINFOW area = UiWin32Tool(panel, TTF_SUBCLASS, i + 1);
        SendMessageW(panel.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&area));
    }
}

void UiWin32PlaceTooltips(UiWin32Panel& panel) {
    if (panel.tooltip == nullptr) {
        return;
    }
    for (size_t i = 0; i < panel.ctrls.size(); ++i) {
        const UiWin32Ctrl& ctrl = *panel.ctrls[i];
        if (!UiWin32HasTip(ctrl)) {
            continue;
        }
        TTTOOLINFOW area = UiWin32Tool(panel, TTF_SUBCLASS, i + 1);
        GetWindowRect(ctrl.hwnd, &area.rect);
        MapWindowPoints(nullptr, panel.window, reinterpret_cast<POINT*>(&area.rect), 2);
        SendMessageW(panel.tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&area));
    }
}

std::wstring UiWin32TooltipText(UiWin32Panel& panel, UINT_PTR tool) {
    UiWin32Ctrl* ctrl = nullptr;
    if (tool >= 1 && tool <= panel.ctrls.size()) {
        ctrl = panel.ctrls[tool - 1].get();
    } else {
        ctrl = UiWin32CtrlOfWindow(reinterpret_cast<HWND>(tool));
    }
    if (ctrl == nullptr) {
        return {};
    }
    if (ctrl->kind == UI_CTRL_TABLE && ctrl->table->hoverRow >= 0) {
        std::wstring cell = UiWin32TableCellTip(*ctrl, ctrl->table->hoverRow, ctrl->table->hoverColumn);
        if (!cell.empty()) {
            return cell;
        }
    }
    return UiWin32Wide(ctrl->tooltip);
}
