#include "records/rec_node_no.h"

#include <gtest/gtest.h>

#include <string>

TEST(RecNodeNo, TextsTakenAndRefused) {
    const struct {
        const char* text;
        int node;  // -1: refused
    } cases[] = {
        {"17", 17},          {"1", 1},      {"247", 247},  {"0x11", 17}, {"0X11", 17},
        {"0xf7", 247},       {"0xF7", 247}, {" 17 ", 17},  {"017", 17},  {"0x01", 1},
        {"0", -1},           {"248", -1},   {"999", -1},   {"255", -1},  {"0xf8", -1},
        {"0x", -1},          {"", -1},      {"   ", -1},   {"-1", -1},   {"+17", -1},
        {"17a", -1},         {"1 7", -1},   {"0x1g", -1},  {"x11", -1},  {"99999999999999999999", -1},
        {"0x100000011", -1}, {"1e2", -1},   {"17,33", -1},
    };
    for (const auto& c : cases) {
        uint8_t node = 99;
        const bool taken = RecParseNodeNo(c.text, node);
        EXPECT_EQ(taken, c.node >= 0) << "'" << c.text << "'";
        EXPECT_EQ(node, taken ? c.node : 99) << "'" << c.text << "'";  // a refusal leaves it alone
    }
}

// Every CPU address of the highest node still fits a byte.
TEST(RecNodeNo, HighestNodeKeepsItsCpusInAByte) {
    EXPECT_LE(REC_NODE_MAX + 8, 255);
}
