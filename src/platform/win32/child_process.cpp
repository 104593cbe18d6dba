#include "platform/child_process.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>

#include "platform/console.h"
#include "platform/win32/win32_internal.h"

struct PlatformChild {
    HANDLE process = nullptr;
    DWORD id = 0;
    bool waited = false;
    HANDLE out[2] = {nullptr, nullptr};   // read ends of the child's stdout and stderr
    HANDLE stop[2] = {nullptr, nullptr};  // set to pass on an interrupt, a terminate request
};

namespace {

constexpr int PLATFORM_CHILD_SLICE_MS = 10;  // an anonymous pipe cannot be waited on: it is looked at

void PlatformCloseHandle(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

// One argument as the C runtime's command-line parser reads it back: in quotes when it is empty
// or holds a blank or a quote; a quote escaped, and backslashes doubled where they stand before
// a quote (the closing one included).
void PlatformQuoteArgument(const std::wstring& arg, std::wstring& line) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring PlatformCommandLine(const std::vector<std::string>& args) {
    std::wstring line;
    for (const std::string& arg : args) {
        if (!line.empty()) {
            line += L' ';
        }
        PlatformQuoteArgument(PlatformWin32Wide(arg), line);
    }
    return line;
}

// The name of an entry "NAME=value" of an environment block.
std::wstring PlatformEnvironmentName(const std::wstring& entry) {
    return entry.substr(0, entry.find(L'=', 1));  // drive entries ("=C:=C:\\") begin with one
}

// This process's environment with the child's stop events named in it, sorted by name as
// CreateProcess wants it.
std::wstring PlatformChildEnvironment(const PlatformChild& child) {
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* at = block; at != nullptr && *at != L'\0'; at += std::wcslen(at) + 1) {
        if (_wcsicmp(PlatformEnvironmentName(at).c_str(), PLATFORM_WIN32_STOP_VARIABLE) != 0) {
            entries.emplace_back(at);
        }
    }
    if (block != nullptr) {
        FreeEnvironmentStringsW(block);
    }
    entries.push_back(std::wstring(PLATFORM_WIN32_STOP_VARIABLE) + L"=" +
                      std::to_wstring(reinterpret_cast<uintptr_t>(child.stop[0])) + L"," +
                      std::to_wstring(reinterpret_cast<uintptr_t>(child.stop[1])));
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(PlatformEnvironmentName(a).c_str(), PlatformEnvironmentName(b).c_str()) < 0;
    });
    std::wstring environment;
    for (const std::wstring& entry : entries) {
        environment += entry;
        environment += L'\0';
    }
    environment += L'\0';
    return environment;
}

// The attribute list that lets the child inherit its handles and no other.
struct PlatformInheritList {
    std::vector<char> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    ~PlatformInheritList() {
        if (list != nullptr) {
            DeleteProcThreadAttributeList(list);
        }
    }
    bool Make(HANDLE* handles, size_t count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        auto* candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!InitializeProcThreadAttributeList(candidate, 1, 0, &size)) {
            return false;
        }
        list = candidate;
        return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                         count * sizeof(HANDLE), nullptr, nullptr) != 0;
    }
};

bool PlatformChildTake(PlatformChild& child, size_t index, int stream,
                       std::vector<PlatformChildText>& texts) {
    DWORD available = 0;
    PlatformChildText text;
    text.child = index;
    text.stream = stream;
    if (!PeekNamedPipe(child.out[stream], nullptr, 0, nullptr, &available, nullptr)) {
        text.ended = true;  // the child's end is closed: it has ended or closed the output
        PlatformCloseHandle(child.out[stream]);
        texts.push_back(text);
        return true;
    }
    if (available == 0) {
        return false;
    }
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(child.out[stream], buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) ||
        n == 0) {
        return false;
    }
    text.bytes.assign(buffer, n);
    texts.push_back(text);
    return true;
}

}  // namespace

void PlatformChildFree::operator()(PlatformChild* child) const {
    if (child->process != nullptr && !child->waited) {
        TerminateProcess(child->process, 1);
        PlatformChildWait(*child);
    }
    PlatformCloseHandle(child->process);
    PlatformCloseHandle(child->out[0]);
    PlatformCloseHandle(child->out[1]);
    PlatformCloseHandle(child->stop[0]);
    PlatformCloseHandle(child->stop[1]);
    delete child;
}

PlatformChildPtr PlatformChildStart(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE write[2] = {nullptr, nullptr};
    PlatformChildPtr child(new PlatformChild);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    bool made = input != INVALID_HANDLE_VALUE;
    for (int i = 0; i < 2 && made; ++i) {
        made = CreatePipe(&child->out[i], &write[i], &inherit, 0) &&
               SetHandleInformation(child->out[i], HANDLE_FLAG_INHERIT, 0);
    }
    for (int i = 0; i < 2 && made; ++i) {
        child->stop[i] = CreateEventW(&inherit, FALSE, FALSE, nullptr);  // auto-reset: one stop each
        made = child->stop[i] != nullptr;
    }
    PlatformInheritList inheritList;
    HANDLE handles[5] = {input, write[0], write[1], child->stop[0], child->stop[1]};
    made = made && inheritList.Make(handles, 5);
    std::wstring environment = made ? PlatformChildEnvironment(*child) : std::wstring();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = write[0];
    startup.StartupInfo.hStdError = write[1];
    startup.lpAttributeList = inheritList.list;
    std::wstring commandLine = PlatformCommandLine(args);
    PROCESS_INFORMATION started{};
    made = made && CreateProcessW(
                       program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                       environment.data(), nullptr, &startup.StartupInfo, &started);
    if (!made) {
        error = PlatformWin32ErrorText(GetLastError());
    }
    PlatformCloseHandle(input);
    PlatformCloseHandle(write[0]);
    PlatformCloseHandle(write[1]);
    if (!made) {
        return nullptr;
    }
    CloseHandle(started.hThread);
    for (HANDLE stop : child->stop) {
        SetHandleInformation(stop, HANDLE_FLAG_INHERIT, 0);  // this child's alone, not a later one's
    }
    child->process = started.hProcess;
    child->id = started.dwProcessId;
    return child;
}

std::vector<PlatformChildText> PlatformChildRead(const std::vector<PlatformChild*>& children, int timeoutMs) {
    std::vector<PlatformChildText> texts;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        for (size_t i = 0; i < children.size(); ++i) {
            for (int stream = 0; stream < 2; ++stream) {
                if (children[i]->out[stream] != nullptr) {
                    PlatformChildTake(*children[i], i, stream, texts);
                }
            }
        }
        const ULONGLONG now = GetTickCount64();
        if (!texts.empty() || now >= until) {
            return texts;
        }
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(until - now, PLATFORM_CHILD_SLICE_MS)));
    }
}

bool PlatformChildOutputOpen(const PlatformChild& child) {
    return child.out[0] != nullptr || child.out[1] != nullptr;
}

// The child's PlatformCatchStops watches the events; one set before it watches waits for it.
void PlatformChildStop(PlatformChild& child, int kind) {
    if (child.process != nullptr && !child.waited) {
        SetEvent(child.stop[kind == PLATFORM_STOP_INTERRUPT ? 0 : 1]);
    }
}

void PlatformChildKill(PlatformChild& child) {
    if (child.process != nullptr && !child.waited) {
        TerminateProcess(child.process, 1);
    }
}

PlatformChildEnd PlatformChildWait(PlatformChild& child) {
    PlatformChildEnd end;
    if (child.process == nullptr || child.waited) {
        return end;
    }
    WaitForSingleObject(child.process, INFINITE);
    child.waited = true;
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    end.exited = true;
    end.code = static_cast<int>(code);
    return end;
}
