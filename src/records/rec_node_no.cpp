#include "records/rec_node_no.h"

#include <string>

bool RecParseNodeNo(const std::string& text, uint8_t& node) {
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return false;
    }
    const std::string::size_type last = text.find_last_not_of(" \t");
    const std::string word = text.substr(first, last - first + 1);
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const unsigned base = hex ? 16 : 10;
    unsigned value = 0;
    for (std::string::size_type i = hex ? 2 : 0; i < word.size(); ++i) {
        const char c = word[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        value = value * base + digit;
        if (value > REC_NODE_MAX) {
            return false;
        }
    }
    if (value < REC_NODE_MIN) {
        return false;
    }
    node = static_cast<uint8_t>(value);
    return true;
}
