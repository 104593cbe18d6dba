#include "firmware/int_number.h"

#include <cstdlib>

uint32_t IntToNumber(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    // strtoul/strtol accept what the formatted-input conversions accept (leading blanks, a
    // sign) and leave 0 when they find no digit; only the low 32 bits are kept.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return static_cast<uint32_t>(std::strtoull(text + 2, nullptr, 16));
    }
    return static_cast<uint32_t>(std::strtoll(text, nullptr, 10));
}
