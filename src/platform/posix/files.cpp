#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string PlatformErrnoText() {
    return std::strerror(errno);
}

// Unlocks and closes on every way out.
struct PlatformLockedFile {
    int fd = -1;
    ~PlatformLockedFile() {
        if (fd >= 0) {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
};

}  // namespace

std::FILE* PlatformOpenFile(const std::filesystem::path& path, const char* mode) {
    // "e": close on exec, so that the programs a run starts do not hold the file open.
    return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

std::string PlatformCheckAppendable(const std::filesystem::path& path) {
    if (path.empty()) {
        return "no file name";
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return "is a directory";
        }
        // A device or a named pipe would swallow the record, fail late, or hold the run for good.
        if (!S_ISREG(info.st_mode)) {
            return "not a regular file";
        }
        return access(path.c_str(), W_OK) == 0 ? "" : PlatformErrnoText();
    }
    if (errno != ENOENT) {
        return PlatformErrnoText();
    }
    // Not there yet: it can be made when its folder exists and takes new files.
    const std::filesystem::path parent = path.parent_path();
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    if (stat(folder.c_str(), &info) != 0) {
        return PlatformErrnoText();
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::strerror(ENOTDIR);
    }
    return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : PlatformErrnoText();
}

// O_APPEND puts each write at the end, and the lock keeps two writers' lines apart even where
// the file system splits a large write.
std::string PlatformAppendLocked(const std::filesystem::path& path, const std::string& text) {
    PlatformLockedFile file;
    file.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        return PlatformErrnoText();
    }
    while (flock(file.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return PlatformErrnoText();
        }
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(file.fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return PlatformErrnoText();
        }
        done += static_cast<size_t>(written);
    }
    if (fsync(file.fd) != 0) {
        return PlatformErrnoText();
    }
    return "";
}

std::filesystem::path PlatformMakeTempFile(const std::string& prefix) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    std::string path = (folder / (prefix + "XXXXXX")).string();
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return {};
    }
    close(fd);
    return path;
}
