// What the program tells about its place and its system: the program's folder, and the
// system's name and version as the log's start-up lines give it.

#include <cwchar>

#include "ui/win32/ui_win32_internal.h"

namespace {

constexpr wchar_t UI_WIN32_VERSION_KEY[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::wstring UiWin32RegistryText(const wchar_t* name);
DWORD UiWin32BuildNumber();
std::string UiWin32WineVersion();

}  // namespace

std::string UiGetProjectDir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return ".";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return UiWin32Utf8(slash == std::wstring::npos ? L"." : path.substr(0, slash));
}

// "Windows 10 Pro Version 22H2". The registry's product name says "Windows 10" on Windows 11
// as well; the build number tells them apart. Under Wine the name says so.
std::string UiSystemName() {
    std::wstring product = UiWin32RegistryText(L"ProductName");
    if (product.empty()) {
        return "";
    }
    if (product.rfind(L"Microsoft ", 0) == 0) {
        product = product.substr(10);
    }
    const size_t ten = product.find(L"Windows 10");
    if (ten != std::wstring::npos && UiWin32BuildNumber() >= 22000) {
        product.replace(ten, 10, L"Windows 11");
    }
    std::wstring release = UiWin32RegistryText(L"DisplayVersion");
    if (release.empty()) {
        release = UiWin32RegistryText(L"ReleaseId");
    }
    std::string name = UiWin32Utf8(product);
    if (!release.empty()) {
        name += " Version " + UiWin32Utf8(release);
    }
    const std::string wine = UiWin32WineVersion();
    if (!wine.empty()) {
        name += " (Wine " + wine + ")";
    }
    return name;
}

namespace {

std::wstring UiWin32RegistryText(const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, UI_WIN32_VERSION_KEY, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return value;
}

// RtlGetVersion tells the truth where GetVersionEx answers what the manifest claims.
DWORD UiWin32BuildNumber() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get = reinterpret_cast<GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (get == nullptr || get(&info) != 0) {
        return 0;
    }
    return info.dwBuildNumber;
}

std::string UiWin32WineVersion() {
    using WineVersion = const char*(CDECL*)();
    auto get = reinterpret_cast<WineVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
    return get != nullptr && get() != nullptr ? std::string(get()) : std::string();
}

}  // namespace
