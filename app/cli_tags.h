#pragma once
// --tag [PLACE:]KEY=VALUE: what a unit's record and log carry. A plain tag goes to every unit of
// the call; a tag with a place goes to the units there: a node number (17:serial=SN-4711), a
// line as given to --port or --udp (/dev/ttyUSB1:serial=...), or both (192.168.0.100:17:...).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

constexpr size_t CLI_TAG_KEY_MAX = 32;
constexpr size_t CLI_TAG_VALUE_MAX = 128;
constexpr size_t CLI_TAG_PLACE_MAX = 256;
constexpr size_t CLI_TAGS_MAX = 16;          // tags one unit carries
constexpr size_t CLI_TAG_OPTIONS_MAX = 256;  // --tag options in one call

struct CliTag {
    std::string place;  // empty: every unit
    std::string key;
    std::string value;
};

using CliTagList = std::vector<std::pair<std::string, std::string>>;

// Reads one --tag; empty when it is one, else the problem in one line (the text not echoed).
std::string CliParseTag(const std::string& text, CliTag& tag);
// True when the tag goes to the unit on this line (device or gateway address, as given) and node
// (decimal).
bool CliTagFits(const CliTag& tag, const std::string& line, const std::string& node);
// The tags of one unit, in the order given.
CliTagList CliUnitTags(const std::vector<CliTag>& tags, const std::string& line, const std::string& node);
// Empty when every tag with a place names a unit of the call and no unit gets a key twice or more
// than CLI_TAGS_MAX tags; else the problem in one line.
std::string CliCheckTags(const std::vector<CliTag>& tags, const std::vector<std::string>& lines,
                         const std::vector<std::string>& nodes);
