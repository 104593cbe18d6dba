#include "platform/process_list.h"

#include "platform/win32/win32_internal.h"

// After windows.h, which it needs.
#include <tlhelp32.h>

bool PlatformListProcessNames(std::vector<std::string>& names) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        names.push_back(PlatformWin32Utf8(entry.szExeFile));
    }
    CloseHandle(snapshot);
    return true;
}
