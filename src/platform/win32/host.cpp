#include "platform/host.h"

#include "platform/win32/win32_internal.h"

std::string PlatformHostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) {
        return "";
    }
    return PlatformWin32Utf8(name);
}

std::string PlatformUserKey() {
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(name, &size)) {
        return "user";
    }
    return PlatformWin32Utf8(name);
}
