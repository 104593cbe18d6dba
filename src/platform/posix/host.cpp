#include "platform/host.h"

#include <unistd.h>

#include <climits>

std::string PlatformHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return "";
    }
    return name;
}

std::string PlatformUserKey() {
    return std::to_string(::getuid());
}
