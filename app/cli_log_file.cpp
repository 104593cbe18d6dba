/*
 * Keeps one append log for the whole process, stamping each line in UTC and flushing it at once.
 * CliLogOpen fills the shared state, CliLogLine writes through it, and CliShow passes its text on
 * line by line. The first failed write stays in that state and stops later ones. CliLogProblem
 * must be read before CliLogClose, which clears the state.
 */
#include "cli_log_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli_report_file.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "records/rec_path.h"

namespace {

struct CliLogState {
    std::FILE* file = nullptr;
    std::string path;     // as given
    std::string problem;  // the first write that failed, and why
};
CliLogState cliLog;

std::string CliLogStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    PlatformUtcTime(seconds, utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03lldZ", ms);
    return text;
}

}  // namespace

std::string CliLogOpen(const std::string& path) {
    const std::string problem = CliCheckReportPath(path);
    if (!problem.empty()) {
        return problem;
    }
    cliLog = CliLogState{};
    cliLog.file = PlatformOpenFile(RecPath(path), "a");
    cliLog.path = path;
    return cliLog.file != nullptr ? "" : "cannot be opened";
}

void CliLogClose() {
    if (cliLog.file != nullptr) {
        std::fclose(cliLog.file);
    }
    cliLog = CliLogState{};
}

std::string CliLogProblem() {
    return cliLog.problem;
}

std::string CliLogClean(const std::string& line) {
    std::string clean;
    for (const char c : line) {
        // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and become '?'.
        const unsigned char u = static_cast<unsigned char>(c);
        clean += c == '\t' ? ' ' : (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return clean;
}

void CliLogLine(const std::string& line) {
    if (cliLog.file == nullptr || !cliLog.problem.empty()) {
        return;
    }
    // Cleared first so that an older error is not reported as the cause. The flush belongs to the
    // test because buffered text may fail only there.
    errno = 0;
    const bool written =
        std::fprintf(cliLog.file, "%s %s\n", CliLogStamp().c_str(), CliLogClean(line).c_str()) >= 0 &&
        std::fflush(cliLog.file) == 0;
    if (!written) {
        cliLog.problem = errno != 0 ? std::strerror(errno) : "write failed";
        std::fprintf(stderr, "tessaron-cli: cannot write the log %s: %s\n", cliLog.path.c_str(),
                     cliLog.problem.c_str());
    }
}

void CliShow(const std::string& text, bool print) {
    if (print) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    size_t at = 0;
    while (at < text.size()) {
        // Without another newline the minimum turns npos into the end of the text. "a\n\nb" logs
        // a, skips the empty piece at 2 and logs b.
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) {
            CliLogLine(text.substr(at, end - at));
        }
        at = end + 1;
    }
}
