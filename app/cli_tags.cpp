#include "cli_tags.h"

#include <algorithm>

#include "records/rec_node_no.h"

namespace {

bool CliTagPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool CliTagKeyOk(const std::string& key) {
    return !key.empty() && key.size() <= CLI_TAG_KEY_MAX &&
           key.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") ==
               std::string::npos;
}

// The place as a node number, decimal; empty when it is none.
std::string CliTagNode(const std::string& place) {
    uint8_t node = 0;
    const bool number = !place.empty() && place.find_first_of(" \t") == std::string::npos;
    return number && RecParseNodeNo(place, node) ? std::to_string(node) : std::string();
}

// " for /dev/ttyUSB1 node 17", or nothing for a call that reaches no node (info).
std::string CliForUnit(const std::string& line, const std::string& node) {
    if (node.empty()) {
        return "";
    }
    return " for " + (line.empty() ? "node " + node : line + " node " + node);
}

}  // namespace

std::string CliParseTag(const std::string& text, CliTag& tag) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return "--tag takes [PLACE:]KEY=VALUE, e.g. serial=SN-4711 or 17:serial=SN-4711";
    }
    // The key holds no colon: the last one before the '=' ends the place (a device path may hold
    // colons of its own).
    const std::string front = text.substr(0, equals);
    const size_t colon = front.rfind(':');
    tag.place = colon == std::string::npos ? "" : front.substr(0, colon);
    tag.key = colon == std::string::npos ? front : front.substr(colon + 1);
    tag.value = text.substr(equals + 1);
    if (colon != std::string::npos &&
        (tag.place.empty() || tag.place.size() > CLI_TAG_PLACE_MAX || !CliTagPrintable(tag.place))) {
        return "--tag: the place before the key must be 1-" + std::to_string(CLI_TAG_PLACE_MAX) +
               " printable characters: a node number or a line";
    }
    if (!CliTagKeyOk(tag.key)) {
        return "--tag: the key must be 1-" + std::to_string(CLI_TAG_KEY_MAX) + " letters, digits or _-.";
    }
    if (tag.value.empty()) {
        return "--tag " + tag.key + ": the value is empty";
    }
    if (tag.value.size() > CLI_TAG_VALUE_MAX) {
        return "--tag " + tag.key + ": the value is longer than " + std::to_string(CLI_TAG_VALUE_MAX) +
               " characters";
    }
    if (!CliTagPrintable(tag.value)) {
        return "--tag " + tag.key + ": the value must be printable ASCII";
    }
    return "";
}

bool CliTagFits(const CliTag& tag, const std::string& line, const std::string& node) {
    if (tag.place.empty() || tag.place == line) {
        return true;
    }
    const std::string placeNode = CliTagNode(tag.place);
    if (!placeNode.empty() && placeNode == node) {
        return true;
    }
    // LINE:NODE
    const size_t colon = tag.place.rfind(':');
    return colon != std::string::npos && tag.place.substr(0, colon) == line &&
           CliTagNode(tag.place.substr(colon + 1)) == node && !node.empty();
}

CliTagList CliUnitTags(const std::vector<CliTag>& tags, const std::string& line, const std::string& node) {
    CliTagList unit;
    for (const CliTag& tag : tags) {
        if (CliTagFits(tag, line, node)) {
            unit.emplace_back(tag.key, tag.value);
        }
    }
    return unit;
}

std::string CliCheckTags(const std::vector<CliTag>& tags, const std::vector<std::string>& lines,
                         const std::vector<std::string>& nodes) {
    // A call without lines (info) or nodes still has one unit, placed nowhere.
    const std::vector<std::string> someLines = lines.empty() ? std::vector<std::string>{""} : lines;
    const std::vector<std::string> someNodes = nodes.empty() ? std::vector<std::string>{""} : nodes;
    for (const CliTag& tag : tags) {
        bool fits = tag.place.empty();
        for (const std::string& line : someLines) {
            for (const std::string& node : someNodes) {
                fits = fits || (!line.empty() && !node.empty() && CliTagFits(tag, line, node));
            }
        }
        if (!fits) {
            return "--tag " + tag.place + ":" + tag.key + ": " + tag.place +
                   " is none of this call's nodes or lines";
        }
    }
    for (const std::string& line : someLines) {
        for (const std::string& node : someNodes) {
            const CliTagList unit = CliUnitTags(tags, line, node);
            if (unit.size() > CLI_TAGS_MAX) {
                return "at most " + std::to_string(CLI_TAGS_MAX) + " tags per unit, not " +
                       std::to_string(unit.size()) + CliForUnit(line, node);
            }
            for (size_t i = 0; i < unit.size(); ++i) {
                for (size_t j = 0; j < i; ++j) {
                    if (unit[i].first == unit[j].first) {
                        return "--tag names the key " + unit[i].first + " twice" + CliForUnit(line, node);
                    }
                }
            }
        }
    }
    return "";
}
