#include "cli_log_file.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "cli_report_file.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "records/rec_path.h"

namespace {

std::FILE* cliLogFile;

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
    cliLogFile = PlatformOpenFile(RecPath(path), "a");
    return cliLogFile != nullptr ? "" : "cannot be opened";
}

void CliLogClose() {
    if (cliLogFile != nullptr) {
        std::fclose(cliLogFile);
        cliLogFile = nullptr;
    }
}

std::string CliLogClean(const std::string& line) {
    std::string clean;
    for (const char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        clean += c == '\t' ? ' ' : (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return clean;
}

void CliLogLine(const std::string& line) {
    if (cliLogFile == nullptr) {
        return;
    }
    std::fprintf(cliLogFile, "%s %s\n", CliLogStamp().c_str(), CliLogClean(line).c_str());
    std::fflush(cliLogFile);
}
