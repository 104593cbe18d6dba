#include "platform/program_path.h"

#include <unistd.h>

std::filesystem::path PlatformProgramPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return {};
    }
    return std::filesystem::path(std::string(path, static_cast<size_t>(n)));
}
