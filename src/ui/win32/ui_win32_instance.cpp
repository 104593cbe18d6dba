// One instance per user: the first start owns a named mutex keyed by the user, and names its
// message-only loop window after it; a later start finds the mutex taken, finds the window and
// asks it to bring its panels to the front. The system frees the mutex when the first instance
// ends, however it ends.

#include "platform/host.h"
#include "ui/win32/ui_win32_internal.h"

namespace {

std::wstring UiWin32InstanceName() {
    UiWin32State& s = UiWin32();
    if (!s.instanceName.empty()) {
        return s.instanceName;
    }
    std::wstring name = L"Tessaron-instance-" + UiWin32Wide(PlatformUserKey());
    for (wchar_t& c : name) {
        c = c == L'\\' ? L'_' : c;  // a backslash would name a namespace
    }
    return name;
}

}  // namespace

int UiCheckForDuplicateAppInstance(bool activateOther, bool& otherRunning) {
    otherRunning = false;
    UiWin32State& s = UiWin32();
    if (!s.started) {
        return -1;
    }
    if (s.instanceMutex != nullptr) {
        return 0;  // this process is the instance
    }
    const std::wstring name = UiWin32InstanceName();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (mutex == nullptr) {
        return -1;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        s.instanceMutex = mutex;
        SetWindowTextW(s.loop, name.c_str());
        return 0;
    }
    CloseHandle(mutex);
    otherRunning = true;
    HWND other = FindWindowExW(HWND_MESSAGE, nullptr, UI_WIN32_LOOP_CLASS, name.c_str());
    if (other != nullptr && activateOther) {
        // This start has the right to the foreground (the operator just made it); it hands it on.
        DWORD process = 0;
        GetWindowThreadProcessId(other, &process);
        AllowSetForegroundWindow(process);
        PostMessageW(other, UI_WIN32_MSG_ACTIVATE, 0, 0);
    }
    return 0;
}

void UiWin32SetInstanceName(const std::wstring& name) {
    UiWin32().instanceName = name;
}
