#pragma once
// Text between the program (UTF-8) and the Windows API (UTF-16), and the system's error texts.

#include <windows.h>

#include <string>

std::string PlatformWin32Utf8(const wchar_t* text);
std::wstring PlatformWin32Wide(const std::string& text);
// The system's text for an error code, without its line end.
std::string PlatformWin32ErrorText(DWORD error);
