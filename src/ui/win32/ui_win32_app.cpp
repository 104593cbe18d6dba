// The toolkit's run-time: the backend's state, start-up (common controls, RichEdit, the window
// classes), the event loop with the timers' waits, quitting, and the wait cursor.

#include "ui/ui_tick_clock.h"
#include "ui/win32/ui_win32_internal.h"

namespace {

// The largest number of timers the loop waits for besides the message queue.
constexpr size_t UI_WIN32_MAX_TIMERS = MAXIMUM_WAIT_OBJECTS - 1;

LRESULT CALLBACK UiWin32LoopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool UiWin32RegisterClasses(HINSTANCE instance);
bool UiWin32LoadRichEdit(UiWin32State& s);
void UiWin32PerMonitorDpi();

}  // namespace

UiWin32State& UiWin32() {
    static UiWin32State state;
    return state;
}

void UiWin32Reset() {
    UiWin32State& s = UiWin32();
    std::vector<int> handles;
    for (const auto& [handle, panel] : s.panels) {
        handles.push_back(handle);
    }
    for (int handle : handles) {
        UiDiscardPanel(handle);
    }
    UiWin32ProcessPending();  // the discarded windows go now
    if (s.popupHook != nullptr) {
        UnhookWindowsHookEx(s.popupHook);
        s.popupHook = nullptr;
    }
    if (s.instanceMutex != nullptr) {
        CloseHandle(s.instanceMutex);
        s.instanceMutex = nullptr;
    }
    if (s.loop != nullptr) {
        SetWindowTextW(s.loop, L"");
        KillTimer(s.loop, UI_WIN32_MODAL_TIMER);
    }
    if (s.waitCursor) {
        UiSetWaitCursor(false);
    }
    s.quitAsked = false;
    s.quietFocus = 0;
    s.modalDepth = 0;
    s.modalTimerUsers = 0;
    s.instanceName.clear();
    s.lastDirectory.clear();
    s.answer = nullptr;
    s.answerPending = false;
    s.screen = SIZE{};
}

int UiInit(int&, char**) {
    UiWin32State& s = UiWin32();
    if (s.started) {
        return 0;
    }
    s.instance = GetModuleHandleW(nullptr);
    UiWin32PerMonitorDpi();
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                        ICC_UPDOWN_CLASS | ICC_BAR_CLASSES |
                                                        ICC_WIN95_CLASSES};
    if (!InitCommonControlsEx(&controls) || !UiWin32LoadRichEdit(s) || !UiWin32RegisterClasses(s.instance)) {
        return -1;
    }
    s.loop = CreateWindowExW(0, UI_WIN32_LOOP_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, s.instance,
                             nullptr);
    if (s.loop == nullptr) {
        return -1;
    }
    s.started = true;
    return 0;
}

// Waits for the next message or the next timer expiry, whichever comes first. A timer's wake-up
// runs its callback here, outside any window procedure. The wait reports the first expired timer
// of its list, so the list starts one further on after each wake-up: the main timer's long
// catch-up runs cannot starve the text timer. The queue is looked at when the wait says it holds
// something; a wake-up by a timer costs the one wait.
int UiRunUserInterface() {
    UiWin32State& s = UiWin32();
    if (!s.started) {
        return -1;
    }
    std::vector<HANDLE> handles;
    std::vector<std::pair<int, int>> owners;
    size_t rotation = 0;
    bool messages = true;
    while (!s.quitAsked) {
        MSG msg;
        while (messages && !s.quitAsked && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                s.quitAsked = true;
                break;
            }
            UiWin32HandleMessage(msg);
        }
        if (s.quitAsked) {
            break;
        }
        const DWORD held = UiWin32FlushTextBoxes(false);
        UiWin32TimerHandles(handles, owners);
        if (handles.size() > UI_WIN32_MAX_TIMERS) {
            handles.resize(UI_WIN32_MAX_TIMERS);
            owners.resize(UI_WIN32_MAX_TIMERS);
        }
        if (!handles.empty()) {
            const size_t first = rotation % handles.size();
            std::rotate(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(first), handles.end());
            std::rotate(owners.begin(), owners.begin() + static_cast<std::ptrdiff_t>(first), owners.end());
        }
        const auto count = static_cast<DWORD>(handles.size());
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(count, handles.data(), held, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        messages = !(woke >= WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + count) && woke != WAIT_TIMEOUT;
        if (!messages) {
            const auto [panel, control] = owners[woke - WAIT_OBJECT_0];
            ++rotation;
            UiWin32TimerWake(panel, control, UiTickSourceNowUs());
        } else if (woke == WAIT_FAILED) {
            Sleep(1);  // a handle closed under the wait; the next round builds the list anew
        }
    }
    s.quitAsked = false;
    return 0;
}

// A quit asked for before the loop runs ends it at once; from inside a pop-up the loop ends
// after the pop-up.
void UiQuitUserInterface() {
    UiWin32State& s = UiWin32();
    s.quitAsked = true;
    if (s.loop != nullptr) {
        PostMessageW(s.loop, UI_WIN32_MSG_WAKE, 0, 0);
    }
}

void UiSetWaitCursor(bool on) {
    UiWin32State& s = UiWin32();
    if (on == s.waitCursor) {
        return;
    }
    s.waitCursor = on;
    if (!s.started) {
        return;
    }
    // Shown at once where the mouse is; WM_SETCURSOR keeps it while the mouse moves.
    POINT at;
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    if (on) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    } else if (under != nullptr && GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId()) {
        SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    } else {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }
}

bool UiGetWaitCursor() {
    return UiWin32().waitCursor;
}

namespace {

LRESULT CALLBACK UiWin32LoopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == UI_WIN32_MODAL_TIMER) {
                UiWin32TimersPoll();
                UiWin32FlushTextBoxes(false);
            }
            return 0;
        case UI_WIN32_MSG_DESTROY: {
            auto& doomed = UiWin32().doomed;
            const auto gone = reinterpret_cast<HWND>(lParam);
            DestroyWindow(gone);
            if (auto it = doomed.find(gone); it != doomed.end()) {
                for (HFONT font : it->second) {
                    DeleteObject(font);
                }
                doomed.erase(it);
            }
            return 0;
        }
        case UI_WIN32_MSG_ACTIVATE:
            UiWin32RaisePanels();
            return 0;
        case UI_WIN32_MSG_WAKE:
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The program's icon (resource 1 of the .exe) where it has one, else the system's.
HICON UiWin32Icon(HINSTANCE instance, int metric) {
    const int size = GetSystemMetrics(metric);
    auto* icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

bool UiWin32RegisterClasses(HINSTANCE instance) {
    WNDCLASSEXW panel{};
    panel.cbSize = sizeof(panel);
    panel.lpfnWndProc = UiWin32PanelProc;
    panel.hInstance = instance;
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel.lpszClassName = UI_WIN32_PANEL_CLASS;
    panel.hIcon = UiWin32Icon(instance, SM_CXICON);
    panel.hIconSm = UiWin32Icon(instance, SM_CXSMICON);
    WNDCLASSEXW loop{};
    loop.cbSize = sizeof(loop);
    loop.lpfnWndProc = UiWin32LoopProc;
    loop.hInstance = instance;
    loop.lpszClassName = UI_WIN32_LOOP_CLASS;
    return RegisterClassExW(&panel) != 0 && RegisterClassExW(&loop) != 0 && UiWin32ProgressRegister(instance);
}

// RichEdit 4.1 (Msftedit.dll, every Windows since XP SP1); RichEdit 2.0 where it is missing.
bool UiWin32LoadRichEdit(UiWin32State& s) {
    if (LoadLibraryW(L"Msftedit.dll") != nullptr) {
        s.richEditClass = L"RICHEDIT50W";
        return true;
    }
    if (LoadLibraryW(L"Riched20.dll") != nullptr) {
        s.richEditClass = L"RichEdit20W";
        return true;
    }
    return false;
}

// The manifest of the GUI program asks for per-monitor DPI awareness; programs without it (tests,
// the tick benchmark) ask here. Windows before 10 1703 have no such call and stay as they are.
void UiWin32PerMonitorDpi() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
    if (set != nullptr) {
        set(reinterpret_cast<HANDLE>(
            static_cast<INT_PTR>(-4)));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    }
}

}  // namespace
