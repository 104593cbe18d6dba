// The operator's eyes on a panel's layout on the Win32 backend (ui_operator.h): every control
// window and caption the panel window draws, where it draws it.

#include "ui/win32/ui_win32_internal.h"

namespace {

// A window's place in the panel window's inside coordinates.
RECT UiWin32PlaceInPanel(HWND panel, HWND part) {
    RECT place;
    GetWindowRect(part, &place);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

UiRect UiWin32Rect(const RECT& place) {
    return UiRect{place.left, place.top, place.right - place.left, place.bottom - place.top};
}

bool UiWin32Shown(HWND window) {
    return window != nullptr && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

// A numeric's arrows are drawn as part of it; a nameless control goes by its label.
std::vector<UiDrawnPart> UiPanelDrawnParts(int panel) {
    std::vector<UiDrawnPart> parts;
    const UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr) {
        return parts;
    }
    for (const auto& ctrl : found->ctrls) {
        if (!UiWin32Shown(ctrl->hwnd)) {
            continue;
        }
        RECT place = UiWin32PlaceInPanel(found->window, ctrl->hwnd);
        if (UiWin32Shown(ctrl->updown)) {
            const RECT arrows = UiWin32PlaceInPanel(found->window, ctrl->updown);
            UnionRect(&place, &place, &arrows);
        }
        const std::string name = ctrl->name.empty() ? ctrl->text : ctrl->name;
        parts.push_back({name, UiWin32Rect(place)});
        if (UiWin32Shown(ctrl->caption)) {
            parts.push_back(
                {name + " caption", UiWin32Rect(UiWin32PlaceInPanel(found->window, ctrl->caption))});
        }
    }
    return parts;
}
