// The first send's wait of a quick request: the round-trip estimate (smoothed + 4 × variation)
// learnt from answers to requests sent once, never less than twice the smoothed round trip and
// 20 ms, nor than 80 ms where that is less: a fast line's lost answer costs tens of
// milliseconds, a slow line keeps the 80 ms floor.

#include <gtest/gtest.h>

#include <vector>

#include "m16flash/m16flash.h"

namespace {

struct FirstTryCase {
    const char* name;
    std::vector<uint32_t> samples;  // round trips of answers to a buffer fill sent once, ms
    uint32_t firstTryMs;
};

const FirstTryCase kCases[] = {
    {"nothing learnt: the whole time-out", {}, 0},
    {"38400 Bd, steady 4 ms", std::vector<uint32_t>(50, 4), 28},
    {"gateway, steady 2 ms", std::vector<uint32_t>(50, 2), 24},
    {"one sample of 4 ms: its variation counts", {4}, 28},
    {"9600 Bd, steady 26 ms", std::vector<uint32_t>(50, 26), 72},
    {"slower: the 80 ms floor", std::vector<uint32_t>(50, 40), 80},
    {"slow answers: above every floor", std::vector<uint32_t>(50, 100), 103},
    {"4 ms with a 60 ms outlier: the variation widens it", {4, 4, 4, 4, 60, 4}, 62},
};

TEST(M16FlashFirstTry, TheFloorFollowsTheMeasuredRoundTrip) {
    const uint8_t fill[8] = {M16_REQ_BUFFER_WRITE, 0x12, 0, 0, 1, 2, 3, 4};
    for (const FirstTryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        M16FlashRttReset();
        for (uint32_t ms : c.samples) {
            M16FlashRttSample(fill, ms);
        }
        EXPECT_EQ(M16FlashFirstTryMs(fill), c.firstTryMs);
    }
    M16FlashRttReset();
}

}  // namespace
