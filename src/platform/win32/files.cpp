#include "platform/files.h"

#include <cstdio>
#include <random>

#include "platform/win32/win32_internal.h"

namespace {

// Unlocks and closes on every way out.
struct PlatformLockedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool locked = false;
    OVERLAPPED whole{};  // the lock's range starts at offset 0
    ~PlatformLockedFile() {
        if (locked) {
            UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
        }
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

std::string PlatformLastErrorText() {
    return PlatformWin32ErrorText(GetLastError());
}

}  // namespace

std::FILE* PlatformOpenFile(const std::filesystem::path& path, const char* mode) {
    // "N": not inherited, so that the programs a run starts do not hold the file open.
    const std::wstring wideMode = std::wstring(mode, mode + std::char_traits<char>::length(mode)) + L"N";
    return _wfopen(path.c_str(), wideMode.c_str());
}

// Rights on Windows are access lists, so a file that exists is tried by opening it for appending;
// a new file's folder is only checked to be a folder, the append tells the rest.
std::string PlatformCheckAppendable(const std::filesystem::path& path) {
    if (path.empty()) {
        return "no file name";
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return "is a directory";
        }
        const HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return PlatformLastErrorText();
        }
        // A device or a named pipe would swallow the record, fail late, or hold the run for good.
        const bool regular = GetFileType(handle) == FILE_TYPE_DISK;
        CloseHandle(handle);
        return regular ? "" : "not a regular file";
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
        return PlatformWin32ErrorText(error);
    }
    const std::filesystem::path parent = path.parent_path();
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(L".") : parent;
    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        return PlatformLastErrorText();
    }
    return (folderAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "" : "Not a directory";
}

// With only FILE_APPEND_DATA every write goes to the end of the file; the lock over every byte
// the file can have keeps two writers' lines apart.
std::string PlatformAppendLocked(const std::filesystem::path& path, const std::string& text) {
    PlatformLockedFile file;
    file.handle =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return PlatformLastErrorText();
    }
    if (!LockFileEx(file.handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &file.whole)) {
        return PlatformLastErrorText();
    }
    file.locked = true;
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk =
            static_cast<DWORD>(text.size() - done < 0x40000000u ? text.size() - done : 0x40000000u);
        if (!WriteFile(file.handle, text.data() + done, chunk, &written, nullptr)) {
            return PlatformLastErrorText();
        }
        done += written;
    }
    if (!FlushFileBuffers(file.handle)) {
        return PlatformLastErrorText();
    }
    return "";
}

std::filesystem::path PlatformMakeTempFile(const std::string& prefix) {
    wchar_t folder[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, folder) == 0) {
        return {};
    }
    std::random_device seed;
    std::mt19937_64 random(seed() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            std::filesystem::path(folder) /
            PlatformWin32Wide(prefix + std::to_string(random() % 1000000000000ull));
        const HANDLE handle =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return {};
        }
    }
    return {};
}
