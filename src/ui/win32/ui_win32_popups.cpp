// Modal pop-ups: messages and questions as the system's message boxes, with the buttons and
// defaults of the program's other backends (a question whose default is No has No as default;
// Esc means Cancel where there is one, and No or OK where there is none). A thread hook sees
// each box as it comes up: it gives Esc its meaning and, for the operator's hands
// (ui_operator.h), reads the box and presses what the answer names.

#include <cstdio>

#include "ui/win32/ui_win32_internal.h"

namespace {

constexpr int UI_WIN32_BOX_TEXT_ID = 0xFFFF;  // the text of a message box (Wine: 100)
constexpr int UI_WIN32_BOX_TEXT_ID_WINE = 100;

int UiWin32Box(const std::string& title, const std::string& text, UINT type);
LRESULT CALLBACK UiWin32PopupHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UiWin32EscProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR data);
void UiWin32AnswerBox(HWND box);

}  // namespace

int UiMessagePopup(const std::string& title, const std::string& text) {
    if (!UiWin32().started) {
        return -1;
    }
    UiWin32Box(title, text, MB_OK);
    return 0;
}

int UiConfirmPopup(const std::string& title, const std::string& text) {
    if (!UiWin32().started) {
        return 0;
    }
    return UiWin32Box(title, text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES ? 1 : 0;
}

int UiYesNoCancelPopup(const std::string& title, const std::string& text) {
    if (!UiWin32().started) {
        return UI_ANSWER_CANCEL;
    }
    switch (UiWin32Box(title, text, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3)) {
        case IDYES:
            return UI_ANSWER_YES;
        case IDNO:
            return UI_ANSWER_NO;
        default:
            return UI_ANSWER_CANCEL;
    }
}

bool UiWin32TakeAnswer(UiWin32Answer& answer) {
    UiWin32State& s = UiWin32();
    if (!s.answerPending) {
        return false;
    }
    answer = std::move(s.answer);
    s.answer = nullptr;
    s.answerPending = false;
    return true;
}

void UiOperatorAnswerNextPopup(std::function<std::string(const UiPopupSeen&)> answer) {
    UiWin32State& s = UiWin32();
    s.answer = std::move(answer);
    s.answerPending = s.answer != nullptr;
}

bool UiOperatorPopupAnswerPending() {
    return UiWin32().answerPending;
}

namespace {

// The box belongs to the active panel and blocks every panel while it is open; the ticks go on
// in its loop (ui_win32_timer.cpp).
int UiWin32Box(const std::string& title, const std::string& text, UINT type) {
    UiWin32State& s = UiWin32();
    HWND owner = UiWin32PopupOwner();
    HHOOK outer = s.popupHook;
    s.popupHook = SetWindowsHookExW(WH_CBT, UiWin32PopupHook, nullptr, GetCurrentThreadId());
    UiWin32ModalBegin(owner);
    const int pressed =
        MessageBoxW(owner, UiWin32Wide(text).c_str(), UiWin32Wide(title).c_str(), type | MB_SETFOREGROUND);
    UiWin32ModalEnd(owner);
    if (s.popupHook != nullptr) {
        UnhookWindowsHookEx(s.popupHook);
    }
    s.popupHook = outer;
    return pressed;
}

// A dialog window coming up is a message box of ours (the hook lives only around MessageBoxW). It
// is not shown yet, nor its default button chosen: the operator reads it from its own loop.
LRESULT CALLBACK UiWin32PopupHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        auto* box = reinterpret_cast<HWND>(wParam);
        wchar_t name[16] = {};
        GetClassNameW(box, name, 16);
        if (lstrcmpW(name, L"#32770") == 0 && GetPropW(box, L"TessaronBox") == nullptr) {
            SetPropW(box, L"TessaronBox", reinterpret_cast<HANDLE>(1));
            SetWindowSubclass(box, UiWin32EscProc, 3, 0);
            if (UiWin32().answerPending) {
                PostMessageW(box, UI_WIN32_MSG_ANSWER, 0, 0);  // read once the box is up and running
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Esc (and the operator's "") reach a box as Cancel; a box without Cancel ignores it, so it is
// taken as No where there is a No (a yes/no question), as OK where OK is the only button.
LRESULT CALLBACK UiWin32EscProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && GetDlgItem(window, IDCANCEL) == nullptr) {
        for (int instead : {IDNO, IDOK}) {
            if (HWND button = GetDlgItem(window, instead)) {
                return DefSubclassProc(window, WM_COMMAND, MAKEWPARAM(instead, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(button));
            }
        }
    }
    if (message == UI_WIN32_MSG_ANSWER) {
        UiWin32AnswerBox(window);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemovePropW(window, L"TessaronBox");
        RemoveWindowSubclass(window, UiWin32EscProc, id);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

struct UiWin32Buttons {
    std::vector<std::pair<int, HWND>> byLeft;  // left edge, button
};

BOOL CALLBACK UiWin32CollectButton(HWND child, LPARAM list) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    const LONG kind = style & BS_TYPEMASK;
    if (lstrcmpiW(name, L"Button") == 0 && IsWindowVisible(child) &&
        (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON)) {
        RECT place;
        GetWindowRect(child, &place);
        reinterpret_cast<UiWin32Buttons*>(list)->byLeft.emplace_back(place.left, child);
    }
    return TRUE;
}

// The box as the operator sees it; the answer's button is pressed once the box's loop runs.
void UiWin32AnswerBox(HWND box) {
    UiWin32Answer answer;
    if (!UiWin32TakeAnswer(answer)) {
        return;
    }
    UiPopupSeen seen;
    seen.title = UiWin32WindowText(box);
    HWND text = GetDlgItem(box, UI_WIN32_BOX_TEXT_ID);
    if (text == nullptr) {
        text = GetDlgItem(box, UI_WIN32_BOX_TEXT_ID_WINE);
    }
    if (text != nullptr) {
        seen.text = UiWin32WindowText(text);
    }
    UiWin32Buttons buttons;
    EnumChildWindows(box, UiWin32CollectButton, reinterpret_cast<LPARAM>(&buttons));
    std::sort(buttons.byLeft.begin(), buttons.byLeft.end());
    // What Enter presses: the button with the focus (the box gives it to its default button), else
    // the one drawn as the default.
    HWND focus = GetFocus();
    for (const auto& [left, button] : buttons.byLeft) {
        const std::string label = UiWin32StripMnemonic(UiWin32WindowText(button));
        seen.buttons.push_back(label);
        if (button == focus) {
            seen.defaultButton = label;
        }
    }
    for (const auto& [left, button] : buttons.byLeft) {
        if (seen.defaultButton.empty() &&
            (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            seen.defaultButton = UiWin32StripMnemonic(UiWin32WindowText(button));
        }
    }
    const std::string pressed = answer(seen);
    for (const auto& [left, button] : buttons.byLeft) {
        if (!pressed.empty() && UiWin32StripMnemonic(UiWin32WindowText(button)) == pressed) {
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return;
        }
    }
    if (!pressed.empty()) {
        std::fprintf(stderr, "UiOperatorAnswerNextPopup: pop-up \"%s\": no button \"%s\"; closed as by Esc\n",
                     seen.title.c_str(), pressed.c_str());
    }
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);  // Esc
}

}  // namespace
