#pragma once
// printf-style formatting into a std::string, for the modules that hand their lines to others
// instead of writing them anywhere.

#include <cstdarg>
#include <string>

std::string RecFormatV(const char* format, va_list args);
