/*
 * Tests whether a report file can take a record and appends records to it; both functions give an
 * empty string for success and the reason as text otherwise. The check only asks the file system
 * and creates nothing, while the append opens, locks, writes and syncs in that order.
 */
#include "cli_report_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string CliErrnoText() {
    // Call it right after the failed call, since a later library call may change errno.
    return std::strerror(errno);
}

std::string CliDirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // The root is a case of its own: in "/run.jsonl" the slash is at 0 and substr would give an
    // empty name.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Unlocks and closes on every way out.
struct CliLockedFile {
    int fd = -1;
    ~CliLockedFile() {
        if (fd >= 0) {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
};

}  // namespace

std::string CliCheckReportPath(const std::string& path) {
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
        return access(path.c_str(), W_OK) == 0 ? "" : CliErrnoText();
    }
    if (errno != ENOENT) {
        return CliErrnoText();
    }
    // Not there yet: it can be made when its directory exists and takes new files.
    const std::string directory = CliDirectoryOf(path);
    if (stat(directory.c_str(), &info) != 0) {
        return CliErrnoText();
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::strerror(ENOTDIR);
    }
    // Making a file in a directory takes both write and search permission.
    return access(directory.c_str(), W_OK | X_OK) == 0 ? "" : CliErrnoText();
}

std::string CliAppendReportLine(const std::string& path, const std::string& line) {
    CliLockedFile file;
    // O_APPEND writes at the file's end as it is then, after lines other runs added while this one
    // waited for the lock.
    file.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        return CliErrnoText();
    }
    while (flock(file.fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return CliErrnoText();
        }
    }
    const std::string text = line + "\n";
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from done.
    while (done < text.size()) {
        const ssize_t written = write(file.fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return CliErrnoText();
        }
        done += static_cast<size_t>(written);
    }
    if (fsync(file.fd) != 0) {
        return CliErrnoText();
    }
    return "";
}
