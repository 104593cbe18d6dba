// The file selection: the system's open and save dialogs. Patterns are the program's own
// ("*.fct;*.FCT"): Windows matches them without regard to case, so a pattern offered once in any
// case is not offered again. The operator's hands (ui_operator.h) answer through the dialog's hook,
// which only a pending answer turns on: the hook brings the older dialog, which can be driven.

#include "ui/win32/ui_win32_internal.h"
// After windows.h, which they need.
#include <cderr.h>
#include <commdlg.h>
#include <dlgs.h>

#include <cstdio>

namespace {

constexpr DWORD UI_WIN32_PATH_CHARS = 32768;  // the longest path Windows takes

struct UiWin32Filter {
    std::wstring label;
    std::wstring patterns;  // "*.fct;*.bin"
};

// What the hook needs to tell the operator about the dialog it serves.
struct UiWin32FileAsk {
    const UiFileSelect* request;
    const std::vector<UiWin32Filter>* filters;
    std::wstring directory;
};

std::vector<UiWin32Filter> UiWin32Filters(const UiFileSelect& request);
std::wstring UiWin32FilterText(const std::vector<UiWin32Filter>& filters);
std::wstring UiWin32Suffix(const std::string& spec);
bool UiWin32IsFolder(const std::wstring& path);
UINT_PTR CALLBACK UiWin32FileHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

int UiFileSelectPopup(const UiFileSelect& request, std::string& path) {
    path.clear();
    UiWin32State& s = UiWin32();
    if (!s.started) {
        return 0;
    }
    std::wstring directory = UiWin32Wide(request.defaultDirectory);
    if (directory.empty() || !UiWin32IsFolder(directory)) {
        directory = s.lastDirectory;
    }
    if (directory.empty()) {
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        directory = current;
    }
    std::wstring title = UiWin32Wide(request.title);
    if (title.empty()) {
        title = request.save ? L"Save File" : L"Open File";
    }
    const std::vector<UiWin32Filter> filters = UiWin32Filters(request);
    const std::wstring filterText = UiWin32FilterText(filters);
    const std::wstring suffix =
        request.save && request.restrictExtension ? UiWin32Suffix(request.defaultSpec) : L"";
    std::wstring chosen(UI_WIN32_PATH_CHARS, L'\0');
    const std::wstring proposed = UiWin32Wide(request.defaultName);
    proposed.copy(chosen.data(), std::min<size_t>(proposed.size(), UI_WIN32_PATH_CHARS - 1));

    HWND owner = UiWin32PopupOwner();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filterText.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = UI_WIN32_PATH_CHARS;
    dialog.lpstrInitialDir = directory.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                   (request.save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    UiWin32FileAsk ask{&request, &filters, directory};
    if (s.answerPending) {
        dialog.Flags |= OFN_ENABLEHOOK | OFN_ENABLESIZING;
        dialog.lpfnHook = UiWin32FileHook;
        dialog.lCustData = reinterpret_cast<LPARAM>(&ask);
    }
    UiWin32ModalBegin(owner);
    const BOOL taken = request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    UiWin32ModalEnd(owner);
    if (!taken) {
        return 0;
    }
    chosen.resize(wcslen(chosen.c_str()));
    const size_t slash = chosen.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        s.lastDirectory = chosen.substr(0, slash);
    }
    path = UiWin32Utf8(chosen);
    const DWORD attributes = GetFileAttributesW(chosen.c_str());
    const bool existing =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return existing ? 1 : 2;
}

namespace {

std::vector<std::wstring> UiWin32Patterns(const std::string& list) {
    std::vector<std::wstring> patterns;
    const std::wstring wide = UiWin32Wide(list);
    size_t start = 0;
    while (start <= wide.size()) {
        size_t end = wide.find(L';', start);
        if (end == std::wstring::npos) {
            end = wide.size();
        }
        std::wstring pattern = wide.substr(start, end - start);
        pattern.erase(0, pattern.find_first_not_of(L' '));
        pattern.erase(pattern.find_last_not_of(L' ') + 1);
        if (!pattern.empty()) {
            patterns.push_back(pattern);
        }
        start = end + 1;
    }
    return patterns;
}

bool UiWin32Offered(const std::vector<std::wstring>& offered, const std::wstring& pattern) {
    for (const std::wstring& known : offered) {
        if (lstrcmpiW(known.c_str(), pattern.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// The default patterns as one filter; unless restricted, each pattern of the type list not yet
// offered as one more, and all files.
std::vector<UiWin32Filter> UiWin32Filters(const UiFileSelect& request) {
    std::vector<UiWin32Filter> filters;
    std::vector<std::wstring> offered;
    std::wstring first;
    for (const std::wstring& pattern : UiWin32Patterns(request.defaultSpec)) {
        if (!UiWin32Offered(offered, pattern)) {
            first += (first.empty() ? L"" : L";") + pattern;
            offered.push_back(pattern);
        }
    }
    if (!first.empty()) {
        filters.push_back({first, first});
    }
    if (!request.restrictExtension) {
        for (const std::wstring& pattern : UiWin32Patterns(request.typeList)) {
            if (!UiWin32Offered(offered, pattern)) {
                offered.push_back(pattern);
                filters.push_back({pattern, pattern});
            }
        }
        filters.push_back({L"All files (*.*)", L"*.*"});
    }
    return filters;
}

std::wstring UiWin32FilterText(const std::vector<UiWin32Filter>& filters) {
    std::wstring text;
    for (const UiWin32Filter& filter : filters) {
        text += filter.label;
        text += L'\0';
        text += filter.patterns;
        text += L'\0';
    }
    text += L'\0';
    return text;
}

// "*.log" gives "log"; a pattern without a plain extension gives none.
std::wstring UiWin32Suffix(const std::string& spec) {
    const std::vector<std::wstring> patterns = UiWin32Patterns(spec);
    if (patterns.empty()) {
        return {};
    }
    const size_t dot = patterns[0].find_last_of(L'.');
    if (dot == std::wstring::npos || patterns[0].find_first_of(L"*?", dot) != std::wstring::npos) {
        return {};
    }
    return patterns[0].substr(dot + 1);
}

bool UiWin32IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The hook is a child of the dialog. Once the dialog is up, the operator sees it and answers: a
// path goes into the file name field and Open (Save) is pressed; "" presses Cancel.
UINT_PTR CALLBACK UiWin32FileHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* dialog = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        SetPropW(hook, L"TessaronFileAsk", reinterpret_cast<HANDLE>(dialog->lCustData));
        PostMessageW(hook, UI_WIN32_MSG_ANSWER, 0, 0);
        return 0;
    }
    if (message != UI_WIN32_MSG_ANSWER) {
        return 0;
    }
    const auto* ask = static_cast<const UiWin32FileAsk*>(GetPropW(hook, L"TessaronFileAsk"));
    RemovePropW(hook, L"TessaronFileAsk");
    UiWin32Answer answer;
    if (ask == nullptr || !UiWin32TakeAnswer(answer)) {
        return 0;
    }
    HWND dialog = GetParent(hook);
    UiPopupSeen seen;
    seen.title = UiWin32WindowText(dialog);
    seen.fileSelect = true;
    seen.save = ask->request->save;
    for (const UiWin32Filter& filter : *ask->filters) {
        seen.filters.push_back(filter.patterns == L"*.*" ? "*" : UiWin32Utf8(filter.patterns));
    }
    wchar_t folder[MAX_PATH] = {};
    seen.directory = SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder)) > 0
                         ? UiWin32Utf8(folder)
                         : UiWin32Utf8(ask->directory);
    seen.proposedName = ask->request->defaultName;
    seen.buttons = {seen.save ? "Save" : "Open", "Cancel"};
    seen.defaultButton = seen.buttons.front();
    const std::string chosen = answer(seen);
    if (chosen.empty()) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    const std::wstring wide = UiWin32Wide(chosen);
    // The dialog would answer a missing file with a warning box of its own.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (!seen.save &&
        (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        std::fprintf(stderr,
                     "UiOperatorAnswerNextPopup: pop-up \"%s\": no file \"%s\" to open; closed as by Esc\n",
                     seen.title.c_str(), chosen.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    for (int field : {cmb13, edt1}) {
        SendMessageW(dialog, CDM_SETCONTROLTEXT, static_cast<WPARAM>(field),
                     reinterpret_cast<LPARAM>(wide.c_str()));
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return 0;
}

}  // namespace
