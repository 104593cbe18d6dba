/*
 * Builds a node run's log path from the common log path and the run's output prefix, reduced to
 * file name characters.
 */
#include "cli_child_log.h"

std::string CliChildLogPath(const std::string& file, const std::string& where) {
    std::string place;
    for (const char c : where) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-';
        if (kept) {
            place += c;
        } else if (!place.empty() && place.back() != '_') {
            place += '_';
        }
    }
    while (!place.empty() && place.back() == '_') {
        place.pop_back();
    }
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    // A dot in a directory name or right after the slash starts no extension: "logs/.trace" gets
    // the place at its end.
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return extension ? file.substr(0, dot) + "." + place + file.substr(dot) : file + "." + place;
}
