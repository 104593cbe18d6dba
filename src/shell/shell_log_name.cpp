/*
 * Builds the proposed log file name from a node number and a time, and supplies that time from a
 * replaceable clock, so a fixed clock gives a repeatable name.
 */
#include "shell/shell_log_name.h"

#include <array>

#include "platform/calendar.h"

namespace {

std::time_t (*shellLogClock)() = nullptr;

}  // namespace

std::string ShellLogFileName(unsigned node, std::time_t when) {
    std::tm local{};
    PlatformLocalTime(when, local);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d-%H%M", &local);
    return "tessaron-node" + std::to_string(node) + "-" + stamp.data() + ".log";
}

void ShellLogClock(std::time_t (*now)()) {
    shellLogClock = now;
}

std::time_t ShellLogNow() {
    return shellLogClock != nullptr ? shellLogClock() : std::time(nullptr);
}
