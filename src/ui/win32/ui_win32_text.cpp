// Text between the program's UTF-8 and the Windows API's UTF-16, and keys by name.

#include <cctype>
#include <cstdlib>

#include "ui/win32/ui_win32_internal.h"

namespace {

struct UiWin32KeyName {
    const char* name;
    UINT vk;
};

// The names are in capitals because UiWin32KeyOfName compares them with the name in capitals.
// Several names may share a key.
constexpr UiWin32KeyName UI_WIN32_KEY_NAMES[] = {
    {"ESC", VK_ESCAPE},     {"ESCAPE", VK_ESCAPE}, {"ENTER", VK_RETURN}, {"RETURN", VK_RETURN},
    {"TAB", VK_TAB},        {"UP", VK_UP},         {"DOWN", VK_DOWN},    {"LEFT", VK_LEFT},
    {"RIGHT", VK_RIGHT},    {"SPACE", VK_SPACE},   {"HOME", VK_HOME},    {"END", VK_END},
    {"PGUP", VK_PRIOR},     {"PGDOWN", VK_NEXT},   {"DEL", VK_DELETE},   {"DELETE", VK_DELETE},
    {"BACKSPACE", VK_BACK},
};

std::string UiWin32Upper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed: toupper is undefined for negative values, which
        // bytes of UTF-8 text can be.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Tries a single letter or digit, then F1 to F24, then the table. vk is left alone when nothing
// fits.
bool UiWin32KeyOfName(const std::string& name, UINT& vk) {
    const std::string upper = UiWin32Upper(name);
    if (upper.size() == 1 && std::isalnum(static_cast<unsigned char>(upper[0]))) {
        vk = static_cast<UINT>(upper[0]);  // the virtual key of a letter or digit is its capital
        return true;
    }
    // A lone "F" was already taken as the letter above. "F12" gives VK_F1 + 11.
    if (upper.size() >= 2 && upper[0] == 'F') {
        const int number = std::atoi(upper.c_str() + 1);
        // atoi stops at the first other character, so "F5x" would pass as 5 without the check for
        // digits.
        if (number >= 1 && number <= 24 && upper.find_first_not_of("0123456789", 1) == std::string::npos) {
            vk = static_cast<UINT>(VK_F1 + number - 1);
            return true;
        }
    }
    for (const UiWin32KeyName& known : UI_WIN32_KEY_NAMES) {
        if (upper == known.name) {
            vk = known.vk;
            return true;
        }
    }
    return false;
}

}  // namespace

std::wstring UiWin32Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // The first call only measures, the second fills. As the length is given, no terminator is
    // counted in the size.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string UiWin32Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::string UiWin32WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // One place more than the length is needed for the terminator. The text is then cut to what
    // was really copied, as the length asked for beforehand may be too large.
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return UiWin32Utf8(text);
}

// Doubles each '&' so that a control shows it and does not underline the next letter: "Save & go"
// becomes "Save && go".
std::wstring UiWin32NoMnemonic(const std::string& text) {
    std::wstring out;
    for (wchar_t c : UiWin32Wide(text)) {
        out += c;
        if (c == L'&') {
            out += L'&';
        }
    }
    return out;
}

std::string UiWin32StripMnemonic(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '&' at the very end has nothing to mark and stays.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;  // "&&" is one '&', "&Y" is "Y"
        }
        out += text[i];
    }
    return out;
}

// Takes the modifiers off the front one by one: "Ctrl+Shift+F5" sets ctrl, then shift, and leaves
// "F5" for UiWin32KeyOfName. An unknown modifier or key name gives false, and key may then hold
// some modifiers already.
bool UiWin32ParseKey(const std::string& name, UiWin32Key& key) {
    key = UiWin32Key{};
    std::string rest = name;
    for (;;) {
        const size_t plus = rest.find('+');
        // A '+' at the end does not split, so "Ctrl+" goes to the name lookup whole and is refused
        // there.
        if (plus == std::string::npos || plus + 1 >= rest.size()) {
            break;
        }
        const std::string modifier = UiWin32Upper(rest.substr(0, plus));
        if (modifier == "CTRL") {
            key.ctrl = true;
        } else if (modifier == "SHIFT") {
            key.shift = true;
        } else if (modifier == "ALT") {
            key.alt = true;
        } else {
            return false;
        }
        rest = rest.substr(plus + 1);
    }
    return UiWin32KeyOfName(rest, key.vk);
}

UiWin32Key UiWin32KeyNow(UINT vk) {
    UiWin32Key key;
    key.vk = vk;
    // The high bit says the key is down; the low bit, a toggle state, is masked out.
    key.ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    key.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    key.alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    return key;
}

bool UiWin32SameKey(const UiWin32Key& a, const UiWin32Key& b) {
    // Modifiers must match exactly, so Ctrl+F is not Ctrl+Shift+F. A key with vk 0 equals nothing,
    // not even another such key.
    return a.vk != 0 && a.vk == b.vk && a.ctrl == b.ctrl && a.shift == b.shift && a.alt == b.alt;
}
