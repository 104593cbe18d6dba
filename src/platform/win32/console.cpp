#include "platform/console.h"

#include <cstdio>

#include "platform/win32/win32_internal.h"

namespace {

void (*platformOnStop)(int kind) = nullptr;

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

}  // namespace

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

// Windows has no request for a state dump.
void PlatformCatchStops(void (*onStop)(int kind), bool) {
    platformOnStop = onStop;
    SetConsoleCtrlHandler(PlatformOnConsoleEvent, TRUE);
}
