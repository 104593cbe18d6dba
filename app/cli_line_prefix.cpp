/*
 * Cuts a byte stream into whole lines, puts a prefix before each and keeps the unfinished rest
 * between calls.
 */
#include "cli_line_prefix.h"

std::string CliPrefixTake(CliLinePrefixer& prefixer, const char* data, size_t count) {
    // With "ab" pending and "c\nd" new, "abc\n" goes out prefixed and "d" waits.
    prefixer.pending.append(data, count);
    std::string lines;
    size_t start = 0;
    for (size_t end = prefixer.pending.find('\n'); end != std::string::npos;
         end = prefixer.pending.find('\n', start)) {
        lines += prefixer.prefix;
        lines.append(prefixer.pending, start, end + 1 - start);
        start = end + 1;
    }
    prefixer.pending.erase(0, start);
    return lines;
}

std::string CliPrefixRest(CliLinePrefixer& prefixer) {
    if (prefixer.pending.empty()) {
        return "";
    }
    std::string line = prefixer.prefix + prefixer.pending + "\n";
    prefixer.pending.clear();
    return line;
}
