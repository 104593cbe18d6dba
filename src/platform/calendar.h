#pragma once
// A moment broken down into calendar fields, in the local time zone and in UTC.

#include <ctime>

// False (and out untouched) when the system cannot convert the moment.
bool PlatformLocalTime(std::time_t when, std::tm& out);
bool PlatformUtcTime(std::time_t when, std::tm& out);
