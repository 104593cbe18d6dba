#pragma once
// Whole lines of a child's output, each with the place the child runs in front: bytes arrive in
// any pieces, a line is passed on only once its end has come.

#include <cstddef>
#include <string>

struct CliLinePrefixer {
    std::string prefix;   // "[/dev/pts/3] ", "[192.168.0.100 node 33] "
    std::string pending;  // the start of a line whose end has not come yet
};

// The complete lines among what was held back and the new bytes, each prefixed.
std::string CliPrefixTake(CliLinePrefixer& prefixer, const char* data, size_t count);
// At the end of the output: a last line without its line end, prefixed and ended; else empty.
std::string CliPrefixRest(CliLinePrefixer& prefixer);
