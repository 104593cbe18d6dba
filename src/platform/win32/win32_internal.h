#pragma once
// Text between the program (UTF-8) and the Windows API (UTF-16), the system's error texts, and
// what a parent and its child agree on.

#include <windows.h>

#include <string>

std::string PlatformWin32Utf8(const wchar_t* text);
std::wstring PlatformWin32Wide(const std::string& text);
// The system's text for an error code, without its line end.
std::string PlatformWin32ErrorText(DWORD error);

// A child started by PlatformChildStart finds its stop requests here: two inherited events,
// "<interrupt>,<terminate>" as handle numbers. Ctrl-Break does not serve: Wine does not deliver
// it, and a child may share no console with its parent.
constexpr wchar_t PLATFORM_WIN32_STOP_VARIABLE[] = L"TESSARON_STOP_EVENTS";
