#include "cli_report_file.h"

#include "platform/files.h"
#include "records/rec_path.h"

std::string CliCheckReportPath(const std::string& path) {
    return PlatformCheckAppendable(RecPath(path));
}

std::string CliAppendReportLine(const std::string& path, const std::string& line) {
    return PlatformAppendLocked(RecPath(path), line + "\n");
}
