#include "records/rec_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "records/rec_user_data.h"

namespace {

// The helpers work at compile time too, so a constant telegram can be checked by the compiler.
constexpr uint32_t RecTestConstant() {
    uint8_t bytes[4] = {};
    RecPutLe32(bytes, 0x12345678u);
    return RecGetLe32(bytes);
}
static_assert(RecTestConstant() == 0x12345678u);

struct RecLeCase {
    std::array<uint8_t, 4> bytes;
    uint16_t le16;  // bytes 0 and 1
    uint32_t le32;  // bytes 0 to 3
};

const RecLeCase recLeCases[] = {
    {{0x00, 0x00, 0x00, 0x00}, 0x0000, 0x00000000u},
    {{0x01, 0x00, 0x00, 0x00}, 0x0001, 0x00000001u},
    {{0x00, 0x01, 0x00, 0x00}, 0x0100, 0x00000100u},
    {{0x34, 0x12, 0x00, 0x00}, 0x1234, 0x00001234u},
    {{0x78, 0x56, 0x34, 0x12}, 0x5678, 0x12345678u},
    {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFFFFFFu},
    {{0x80, 0x00, 0x00, 0x80}, 0x0080, 0x80000080u},
    {{0xF0, 0xFF, 0xFF, 0xFF}, 0xFFF0, 0xFFFFFFF0u},  // high bits set: no sign spreads
};

}  // namespace

TEST(RecBytes, ReadsLowByteFirst) {
    for (const RecLeCase& c : recLeCases) {
        EXPECT_EQ(RecGetLe16(c.bytes.data()), c.le16);
        EXPECT_EQ(RecGetLe32(c.bytes.data()), c.le32);
    }
}

TEST(RecBytes, WritesLowByteFirstAndTouchesNothingElse) {
    for (const RecLeCase& c : recLeCases) {
        // A guard byte either side, and an odd offset: telegram fields are not aligned.
        std::array<uint8_t, 7> out;
        out.fill(0xA5);
        RecPutLe32(out.data() + 1, c.le32);
        EXPECT_EQ(out[0], 0xA5);
        EXPECT_EQ(out[5], 0xA5);
        EXPECT_EQ(out[6], 0xA5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[1 + i], c.bytes[i]);
        }

        out.fill(0xA5);
        RecPutLe16(out.data() + 1, c.le16);
        EXPECT_EQ(out[0], 0xA5);
        EXPECT_EQ(out[1], c.bytes[0]);
        EXPECT_EQ(out[2], c.bytes[1]);
        EXPECT_EQ(out[3], 0xA5);
    }
}

TEST(RecBytes, AppendsAfterWhatIsThere) {
    std::vector<uint8_t> out = {0xEE};
    for (const RecLeCase& c : recLeCases) {
        RecAppendLe32(out, c.le32);
    }
    ASSERT_EQ(out.size(), 1 + 4 * std::size(recLeCases));
    EXPECT_EQ(out[0], 0xEE);
    for (size_t k = 0; k < std::size(recLeCases); ++k) {
        EXPECT_EQ(RecGetLe32(out.data() + 1 + 4 * k), recLeCases[k].le32);
    }
}

// The settings record lives here and links without any of the modules above it.
TEST(RecUserData, RecordAndBitsStandAlone) {
    RecSettingsSet(UserDataRecord{});
    RecSettingsSetOptions(OPT_BAUD_9600 | OPT_BLOCK_TEST);
    EXPECT_EQ(RecSettings().ubOptions & OPT_BAUD_MASK, OPT_BAUD_9600);
    EXPECT_EQ(OPT_BAUD_MASK, OPT_BAUD_38400 | OPT_BAUD_9600 | OPT_BAUD_19200);
    EXPECT_NE(DATA_CHANNEL_SERIAL, DATA_CHANNEL_UDP);
    RecSettingsSet(UserDataRecord{});
}
