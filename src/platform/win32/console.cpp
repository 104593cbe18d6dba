#include "platform/console.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <thread>

#include "platform/win32/win32_internal.h"

namespace {

void (*platformOnStop)(int kind) = nullptr;
UINT platformOutputCodePage = 0;  // the console's own, put back at the end; 0 = none taken

HANDLE PlatformStdHandle(PlatformStream stream) {
    return GetStdHandle(stream == PLATFORM_STDOUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// Runs on a thread of the system's. After a close, log-off or shutdown event the system ends the
// process soon after this returns.
BOOL WINAPI PlatformOnConsoleEvent(DWORD event) {
    if (platformOnStop == nullptr) {
        return FALSE;
    }
    platformOnStop(event == CTRL_C_EVENT ? PLATFORM_STOP_INTERRUPT : PLATFORM_STOP_TERMINATE);
    return TRUE;
}

// The stop events a parent of ours handed down (PlatformChildStart), taken out of the
// environment so that no child of this process mistakes them for its own; false without them.
bool PlatformTakeStopEvents(HANDLE events[2]) {
    wchar_t value[64] = {};
    const DWORD length = GetEnvironmentVariableW(PLATFORM_WIN32_STOP_VARIABLE, value, 64);
    SetEnvironmentVariableW(PLATFORM_WIN32_STOP_VARIABLE, nullptr);
    if (length == 0 || length >= 64) {
        return false;
    }
    wchar_t* end = nullptr;
    const unsigned long long first = std::wcstoull(value, &end, 10);
    if (*end != L',') {
        return false;
    }
    const unsigned long long second = std::wcstoull(end + 1, &end, 10);
    events[0] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(first));
    events[1] = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(second));
    DWORD flags = 0;
    return *end == L'\0' && GetHandleInformation(events[0], &flags) &&
           GetHandleInformation(events[1], &flags);
}

// Each time the parent sets one of the events, a stop of its kind; ends when the wait fails.
void PlatformWatchStopEvents(HANDLE interrupt, HANDLE terminate) {
    const HANDLE events[2] = {interrupt, terminate};
    for (;;) {
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) {
            platformOnStop(PLATFORM_STOP_INTERRUPT);
        } else if (which == WAIT_OBJECT_0 + 1) {
            platformOnStop(PLATFORM_STOP_TERMINATE);
        } else {
            return;
        }
    }
}

}  // namespace

// The console belongs to the shell as well, which gets its code page back at a normal end.
void PlatformConsoleStart() {
    const UINT own = GetConsoleOutputCP();
    if (own == 0 || own == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) {
        return;  // no console, or already UTF-8
    }
    platformOutputCodePage = own;
    std::atexit([] { SetConsoleOutputCP(platformOutputCodePage); });
}

bool PlatformIsTerminal(PlatformStream stream) {
    DWORD mode = 0;
    return GetConsoleMode(PlatformStdHandle(stream), &mode) != 0;
}

// WriteFile bypasses the C runtime's text mode, which would turn a child's "\r\n" into "\r\r\n".
void PlatformConsoleWrite(PlatformStream stream, const std::string& bytes) {
    std::fflush(stream == PLATFORM_STDOUT ? stdout : stderr);
    const HANDLE handle = PlatformStdHandle(stream);
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                       nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

// Windows has no request for a state dump. A parent's stop requests come as events, watched by
// a thread that lives as long as the process.
void PlatformCatchStops(void (*onStop)(int kind), bool) {
    platformOnStop = onStop;
    SetConsoleCtrlHandler(PlatformOnConsoleEvent, TRUE);
    HANDLE events[2] = {nullptr, nullptr};
    if (PlatformTakeStopEvents(events)) {
        std::thread(PlatformWatchStopEvents, events[0], events[1]).detach();
    }
}
