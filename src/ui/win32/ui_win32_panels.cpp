// Panels: top-level windows built from a panel resource, addressed by small positive handles.
// The first panel loaded is the main window; later panels are owned by it, so they stay above
// it and have no taskbar button of their own.

#include "ui/win32/ui_win32_internal.h"

namespace {

UiWin32Panel* UiWin32RootPanel();
void UiWin32PlaceWindow(UiWin32Panel& panel);
void UiWin32BringToFront(HWND window);
DWORD UiWin32PanelStyle(bool resizable, bool owned);
bool UiWin32IdsClash(const UiPanelResource& resource);

}  // namespace

int UiLoadPanel(const UiPanelResource& resource) {
    UiWin32State& s = UiWin32();
    if (!s.started || UiWin32IdsClash(resource)) {
        return -1;
    }
    const int handle = s.nextHandle++;
    auto panel = std::make_unique<UiWin32Panel>();
    panel->handle = handle;
    panel->resourceId = resource.resourceId;
    panel->callback = resource.callback;
    panel->drop = resource.drop;
    panel->resizable = resource.minWidth > 0 && resource.minHeight > 0;
    panel->minWidth = resource.minWidth;
    panel->minHeight = resource.minHeight;
    panel->title = resource.title;
    panel->designWidth = resource.width;
    panel->designHeight = resource.height;
    if (panel->designWidth <= 0 || panel->designHeight <= 0) {
        // No size given: as large as its controls and a margin.
        for (const UiCtrlResource& c : resource.controls) {
            panel->designWidth = std::max(panel->designWidth, c.x + c.width + 12);
            panel->designHeight = std::max(panel->designHeight, c.y + c.height + 12);
        }
    }
    UiWin32Panel* root = UiWin32RootPanel();
    const bool owned = root != nullptr;
    const DWORD style = UiWin32PanelStyle(panel->resizable, owned);
    const DWORD exStyle = resource.drop != nullptr ? WS_EX_ACCEPTFILES : 0;
    panel->window = CreateWindowExW(exStyle, UI_WIN32_PANEL_CLASS, UiWin32Wide(resource.title).c_str(), style,
                                    CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, owned ? root->window : nullptr,
                                    nullptr, s.instance, nullptr);
    if (panel->window == nullptr) {
        return -1;
    }
    SetPropW(panel->window, UI_WIN32_TAG_PROPERTY, reinterpret_cast<HANDLE>(UiWin32Tag(handle, 0)));
    panel->dpi = UiWin32DpiOf(panel->window);
    UiWin32MakeFonts(*panel);
    UiWin32Panel& stored = *panel;
    s.panels[handle] = std::move(panel);
    for (const UiCtrlResource& ctrlResource : resource.controls) {
        stored.ctrls.push_back(UiWin32BuildCtrl(stored, ctrlResource));
        UiWin32Ctrl& ctrl = *stored.ctrls.back();
        for (HWND part : {ctrl.hwnd, ctrl.updown, ctrl.caption}) {
            if (part != nullptr) {
                SetPropW(part, UI_WIN32_TAG_PROPERTY, reinterpret_cast<HANDLE>(UiWin32Tag(handle, ctrl.id)));
                SetWindowSubclass(part, UiWin32CtrlSubclass, 1, UiWin32Tag(handle, ctrl.id));
            }
        }
    }
    for (auto& ctrl : stored.ctrls) {
        if (ctrl->kind == UI_CTRL_TEXTBOX) {
            UiWin32SearchMake(stored, *ctrl);
        }
    }
    UiWin32ApplyFonts(stored);
    UiWin32AddTooltips(stored);
    // The opening size: the resource's, where the screen has room for it, never below the minimum.
    RECT frame{0, 0, UiWin32DesignClient(stored).cx, UiWin32DesignClient(stored).cy};
    UiWin32AdjustRect(frame, style, exStyle, stored.dpi);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    if (stored.resizable) {
        const RECT work = UiWin32WorkArea(MonitorFromWindow(stored.window, MONITOR_DEFAULTTOPRIMARY));
        const SIZE minimum = UiWin32MinWindow(stored);
        width =
            std::max(std::min(width, static_cast<int>(work.right - work.left)), static_cast<int>(minimum.cx));
        height = std::max(std::min(height, static_cast<int>(work.bottom - work.top)),
                          static_cast<int>(minimum.cy));
    }
    SetWindowPos(stored.window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UiWin32LayoutPanel(stored);
    for (auto& ctrl : stored.ctrls) {
        if (ctrl->kind == UI_CTRL_TIMER) {
            UiWin32TimerStart(*ctrl);
        }
    }
    return handle;
}

void UiDisplayPanel(int panel) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr) {
        return;
    }
    if (!found->placed) {
        UiWin32PlaceWindow(*found);
    }
    if (IsIconic(found->window)) {
        ShowWindow(found->window, SW_RESTORE);
    }
    ShowWindow(found->window, found->openMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    found->openMaximized = false;
    UiWin32BringToFront(found->window);
}

void UiHidePanel(int panel) {
    if (UiWin32Panel* found = UiWin32PanelFind(panel)) {
        ShowWindow(found->window, SW_HIDE);
    }
}

// The window may be the one whose message runs the callback that discards it, so it is destroyed
// once control is back in the loop; the record goes at once, and every later call with this
// handle (and every message still on its way to the window) finds nothing.
void UiDiscardPanel(int panel) {
    UiWin32State& s = UiWin32();
    auto it = s.panels.find(panel);
    if (it == s.panels.end()) {
        return;
    }
    std::unique_ptr<UiWin32Panel> gone = std::move(it->second);
    s.panels.erase(it);
    for (auto& ctrl : gone->ctrls) {
        if (ctrl->timer) {
            UiWin32TimerFree(*ctrl);
        }
        if (ctrl->backgroundBrush != nullptr) {
            DeleteObject(ctrl->backgroundBrush);
        }
    }
    // Windows owned by this one would go with it: they are handed to nobody first.
    for (auto& [handle, other] : s.panels) {
        if (GetWindow(other->window, GW_OWNER) == gone->window) {
            SetWindowLongPtrW(other->window, GWLP_HWNDPARENT, 0);
        }
    }
    RemovePropW(gone->window, UI_WIN32_TAG_PROPERTY);
    ShowWindow(gone->window, SW_HIDE);
    if (gone->tooltip != nullptr) {
        DestroyWindow(gone->tooltip);
    }
    // The fonts stay selected into the controls until the window is gone.
    s.doomed[gone->window] = {gone->font, gone->boldFont, gone->monoFont};
    PostMessageW(s.loop, UI_WIN32_MSG_DESTROY, 0, reinterpret_cast<LPARAM>(gone->window));
}

bool UiIsPanelVisible(int panel) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    return found != nullptr && IsWindowVisible(found->window);
}

// An owned window stays in front of its owner and is hidden while the owner is minimised.
void UiSetPanelOwner(int panel, int owner) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr) {
        return;
    }
    UiWin32Panel* by = UiWin32PanelFind(owner);
    SetWindowLongPtrW(found->window, GWLP_HWNDPARENT,
                      reinterpret_cast<LONG_PTR>(by != nullptr ? by->window : nullptr));
}

void UiSetPanelTitle(int panel, const std::string& title) {
    if (UiWin32Panel* found = UiWin32PanelFind(panel)) {
        found->title = title;
        SetWindowTextW(found->window, UiWin32Wide(title).c_str());
    }
}

// Read from the record: only the program sets a title, and the text timer compares it every tick.
std::string UiGetPanelTitle(int panel) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    return found != nullptr ? found->title : std::string();
}

// A dimmed panel takes no input at all; the dimmed state of its controls survives. While a pop-up
// is open every panel stays disabled, and the panel gets its own state back when it closes.
void UiSetPanelDimmed(int panel, bool dimmed) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr) {
        return;
    }
    found->dimmed = dimmed;
    if (UiWin32().modalDepth > 0) {
        return;
    }
    EnableWindow(found->window, dimmed ? FALSE : TRUE);
    // A window undimmed after the active one went (the terms of use) takes the activation back.
    if (!dimmed && IsWindowVisible(found->window) && GetActiveWindow() == nullptr) {
        SetForegroundWindow(found->window);
    }
}

bool UiIsPanelDimmed(int panel) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    return found != nullptr && found->dimmed;
}

int UiFirePanelEvent(int panel, int event, int eventData1, int eventData2) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr || found->callback == nullptr) {
        return 0;
    }
    UiPanelCallback callback = found->callback;
    return callback(panel, event, nullptr, eventData1, eventData2);
}

bool UiFireDrop(int panel, const std::vector<std::string>& paths) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr || found->drop == nullptr) {
        return false;
    }
    UiDropCallback drop = found->drop;
    drop(panel, paths);
    return true;
}

// The callback pointer is copied first: the callback may discard the panel that holds it.
int UiFireCtrlEvent(int panel, int control, int event, int eventData1, int eventData2) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->callback == nullptr) {
        return 0;
    }
    UiCtrlCallback callback = ctrl->callback;
    return callback(panel, control, event, nullptr, eventData1, eventData2);
}

UiWin32Panel* UiWin32PanelFind(int panel) {
    auto& panels = UiWin32().panels;
    auto it = panels.find(panel);
    return it == panels.end() ? nullptr : it->second.get();
}

UiWin32Ctrl* UiWin32CtrlFind(int panel, int control) {
    UiWin32Panel* found = UiWin32PanelFind(panel);
    if (found == nullptr || control == 0) {
        return nullptr;
    }
    for (auto& ctrl : found->ctrls) {
        if (ctrl->id == control) {
            return ctrl.get();
        }
    }
    return nullptr;
}

UiWin32Panel* UiWin32PanelOfWindow(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    int panel = 0;
    int control = 0;
    UiWin32Untag(reinterpret_cast<DWORD_PTR>(GetPropW(window, UI_WIN32_TAG_PROPERTY)), panel, control);
    return control == 0 ? UiWin32PanelFind(panel) : nullptr;
}

// A control's own windows carry its tag; windows inside them (a ring's list, an edit's parts)
// are found through their parents.
UiWin32Ctrl* UiWin32CtrlOfWindow(HWND child, int* panel) {
    for (HWND window = child; window != nullptr; window = GetParent(window)) {
        const auto tag = reinterpret_cast<DWORD_PTR>(GetPropW(window, UI_WIN32_TAG_PROPERTY));
        if (tag == 0) {
            if ((GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) {
                return nullptr;
            }
            continue;
        }
        int p = 0;
        int c = 0;
        UiWin32Untag(tag, p, c);
        if (c == 0) {
            return nullptr;  // the panel window itself
        }
        if (panel != nullptr) {
            *panel = p;
        }
        return UiWin32CtrlFind(p, c);
    }
    return nullptr;
}

DWORD_PTR UiWin32Tag(int panel, int control) {
    return (static_cast<DWORD_PTR>(static_cast<uint32_t>(panel)) << 32) | static_cast<uint32_t>(control);
}

void UiWin32Untag(DWORD_PTR tag, int& panel, int& control) {
    panel = static_cast<int>(static_cast<uint32_t>(tag >> 32));
    control = static_cast<int>(static_cast<uint32_t>(tag & 0xFFFFFFFFu));
}

// Another start of the program asked for this one: the visible panels come to the front in load
// order, so that the panels kept above the main window stay above it.
void UiWin32RaisePanels() {
    for (auto& [handle, panel] : UiWin32().panels) {
        if (IsWindowVisible(panel->window)) {
            if (IsIconic(panel->window)) {
                ShowWindow(panel->window, SW_RESTORE);
            }
            UiWin32BringToFront(panel->window);
        }
    }
}

// Pop-ups belong to the active panel, else to the first visible one.
HWND UiWin32PopupOwner() {
    HWND active = GetActiveWindow();
    if (UiWin32PanelOfWindow(active) != nullptr && IsWindowEnabled(active)) {
        return active;
    }
    for (auto& [handle, panel] : UiWin32().panels) {
        if (IsWindowVisible(panel->window)) {
            return panel->window;
        }
    }
    return nullptr;
}

// A pop-up is modal to the program, as Qt's are: the system disables its owner, the other panels
// are disabled here, and each gets its own state back when the last pop-up closes.
void UiWin32ModalBegin(HWND owner) {
    UiWin32State& s = UiWin32();
    if (s.modalDepth++ == 0) {
        for (auto& [handle, panel] : s.panels) {
            if (panel->window != owner) {
                EnableWindow(panel->window, FALSE);
            }
        }
    }
    UiWin32ModalTicksOn();
}

void UiWin32ModalEnd(HWND owner) {
    UiWin32State& s = UiWin32();
    UiWin32ModalTicksOff();
    if (--s.modalDepth == 0) {
        for (auto& [handle, panel] : s.panels) {
            if (panel->window != owner) {
                EnableWindow(panel->window, panel->dimmed ? FALSE : TRUE);
            }
        }
        if (UiWin32Panel* panel = UiWin32PanelOfWindow(owner)) {
            EnableWindow(owner, panel->dimmed ? FALSE : TRUE);
        }
    }
}

namespace {

// The earliest loaded panel still there is the main window.
UiWin32Panel* UiWin32RootPanel() {
    auto& panels = UiWin32().panels;
    return panels.empty() ? nullptr : panels.begin()->second.get();
}

// Centred on the main window where it shows, else on the primary screen's work area.
void UiWin32PlaceWindow(UiWin32Panel& panel) {
    RECT area{};
    UiWin32Panel* root = UiWin32RootPanel();
    if (root != nullptr && root != &panel && IsWindowVisible(root->window) && !IsIconic(root->window)) {
        GetWindowRect(root->window, &area);
    } else {
        area = UiWin32WorkArea(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    }
    RECT frame;
    GetWindowRect(panel.window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    const RECT work = UiWin32WorkArea(MonitorFromRect(&area, MONITOR_DEFAULTTOPRIMARY));
    x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
    y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
    SetWindowPos(panel.window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    panel.placed = true;
}

void UiWin32BringToFront(HWND window) {
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
}

// Every panel has a title bar and a close box; the main window a minimize box too, a resizable
// panel a sizing frame and a maximize box.
DWORD UiWin32PanelStyle(bool resizable, bool owned) {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!owned) {
        style |= WS_MINIMIZEBOX;
    }
    if (resizable) {
        style |= WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX;
    }
    return style;
}

// Id 0 marks decoration (captions) that nobody addresses; other ids must be unique.
bool UiWin32IdsClash(const UiPanelResource& resource) {
    for (size_t i = 0; i < resource.controls.size(); ++i) {
        const int id = resource.controls[i].id;
        if (id < 0) {
            return true;
        }
        for (size_t j = 0; j < i && id != 0; ++j) {
            if (resource.controls[j].id == id) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace
