#include "platform/calendar.h"

bool PlatformLocalTime(std::time_t when, std::tm& out) {
    return localtime_r(&when, &out) != nullptr;
}

bool PlatformUtcTime(std::time_t when, std::tm& out) {
    return gmtime_r(&when, &out) != nullptr;
}
