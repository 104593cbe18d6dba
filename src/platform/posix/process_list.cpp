#include "platform/process_list.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace {

std::string PlatformBaseName(const std::string& path) {
    const std::string::size_type cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// The short process name (comm) is cut to 15 characters, so it cannot tell "Morvelquist.exe"
// from "Morvelquist.exe.bak"; the names come from the executable's path and from argv[0]
// instead (a Windows program under a compatibility layer shows up there, often as a Windows
// path).
bool PlatformListProcessNames(std::vector<std::string>& names) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) {
            continue;
        }
        const std::string dir = std::string("/proc/") + entry->d_name;
        char exe[4096];
        const ssize_t n = readlink((dir + "/exe").c_str(), exe, sizeof(exe) - 1);
        std::string exeName;
        if (n > 0) {
            exe[n] = '\0';
            exeName = PlatformBaseName(exe);
            names.push_back(exeName);
        }
        std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
        std::string argv0;
        if (std::getline(cmdline, argv0, '\0') && !argv0.empty()) {
            const std::string base = PlatformBaseName(argv0);
            if (base != exeName) {
                names.push_back(base);
            }
        }
    }
    closedir(proc);
    return true;
}
