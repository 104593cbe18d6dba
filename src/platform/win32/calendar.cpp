#include "platform/calendar.h"

bool PlatformLocalTime(std::time_t when, std::tm& out) {
    return localtime_s(&out, &when) == 0;
}

bool PlatformUtcTime(std::time_t when, std::tm& out) {
    return gmtime_s(&out, &when) == 0;
}
