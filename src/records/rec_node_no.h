#pragma once
// The node number as the operator types it, in the GUI's field and after tessaron-cli --node.

#include <cstdint>
#include <string>

// A node's CPUs answer at node + 1 .. node + 8; 247 keeps every one of them within a byte.
constexpr uint8_t REC_NODE_MIN = 1;
constexpr uint8_t REC_NODE_MAX = 247;

// Decimal ("17") or hexadecimal after "0x"/"0X" ("0x11"), blanks around it allowed, nothing else:
// no sign, no other character, no value outside 1..247. False leaves node untouched.
bool RecParseNodeNo(const std::string& text, uint8_t& node);
