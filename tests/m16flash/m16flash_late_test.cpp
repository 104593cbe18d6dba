// Late answers at the request layer, tick by tick: a request whose first send timed out and was
// answered after its repeat owes one answer; the next request of the same answer code is held
// until that answer has come (dropped and counted) or can no longer be expected, so the late
// answer is never taken for the next request's answer. The far end is scripted telegram by
// telegram.

#include <gtest/gtest.h>

#include <functional>

#include "comqueue/cq_test_line.h"
#include "m16flash/m16flash.h"
#include "m16flash/m16flash_internal.h"
#include "records/rec_bytes.h"

namespace {

constexpr uint32_t kTimeoutMs = 200;

struct LateCase {
    const char* name;
    std::function<uint8_t(uint8_t* out)> request;  // the request, with its answer data in out
    uint8_t answerCode;
};

uint8_t g_data4[4];

const LateCase kCases[] = {
    {"buffer fill", [](uint8_t*) { return M16FlashBufferWrite(0x12, 0x10, 0, g_data4, 5); }, 0xB1},
    {"buffer clear", [](uint8_t*) { return M16FlashBufferClear(0x12, 5); }, 0xB0},
    {"programming", [](uint8_t*) { return M16FlashProg(0x12, 512, 0x5000, 5); }, 0xA1},
    {"erase", [](uint8_t*) { return M16FlashFlashErase(0x12, 0x4000, 5); }, 0xA0},
    {"memory read", [](uint8_t* out) { return M16FlashRead(0x12, 4, 0x2018, out, 5); }, 0xA2},
    {"block check",
     [](uint8_t* out) {
         out[1] = 2;
         return M16FlashFuncReq(0x12, M16_FUNC_BLOCK_CRC, 0, out, 5);
     },
     0xC0},
    {"target checksum",
     [](uint8_t* out) {
         out[0] = 0x00;
         out[1] = 0x20;
         out[2] = out[3] = 0;
         return M16FlashFuncReq(0x12, M16_FUNC_CRC_LENGTH, 0, out, 5);
     },
     0xC0},
    {"status",
     [](uint8_t* out) {
         uint32_t status = 0;
         const uint8_t r = M16FlashModeStatus(0x12, status, 5);
         RecPutLe32(out, status);
         return r;
     },
     0x82},
    {"firmware-load mode", [](uint8_t*) { return M16FlashModeFWload(0x12, 0, 5); }, 0x83},
    {"update start", [](uint8_t*) { return M16FlashUpdateStart(0x12, 5); }, 0x01},
};

Bytes Answer(uint8_t code, uint8_t data) {
    return DataTelegram(0x581, {code, 0, 0, 0, data, data, data, data});
}

class M16FlashLate : public ::testing::Test {
protected:
    void SetUp() override {
        M16FlashDataExchangeReset();
        M16FlashRttReset();
        udM16FlashComTimeoutMs = kTimeoutMs;
        CqCanMsg.udCanId = 0x581;
    }
    // Calls the request once per tick for the given time, or until it ends.
    static uint8_t Call(const LateCase& c, uint8_t* out, uint32_t forMs) {
        for (uint32_t t = 0; t < forMs; t += 2) {
            const uint8_t r = c.request(out);
            if (r != M16_RUNNING) {
                return r;
            }
            TestTick();
        }
        return M16_RUNNING;
    }
    // The number of request telegrams the PC has sent on the line so far.
    size_t Sends(TestLine& line) {
        sent_ += line.Sent().size() / 12;
        return sent_;
    }
    size_t Sends() { return Sends(line_); }
    TestLine line_;
    size_t sent_ = 0;
};

// Every request kind: the first send's answer is held up past the time-out, the repeat is
// answered (0x11), then the held-up answer (0xDE) comes while the next request of the kind
// would wait. It is dropped and counted, the next request goes only afterwards and takes its own
// answer (0x22).
TEST_F(M16FlashLate, TheLateAnswerOfARepeatedRequestIsNeverTakenForTheNext) {
    for (const LateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TestLine fresh;
        M16FlashDataExchangeReset();
        M16FlashRttReset();
        sent_ = 0;
        uint8_t out[4] = {};
        EXPECT_EQ(Call(c, out, 2 * kTimeoutMs - 20), M16_RUNNING);  // sent, timed out, sent again
        EXPECT_EQ(Sends(fresh), 2u);
        fresh.Answer(Answer(c.answerCode, 0x11));
        ASSERT_EQ(Call(c, out, 20), M16_OK);
        EXPECT_EQ(CqLateOwed(c.answerCode), 1u);

        const uint32_t dropped = CqLateAnswerCountOf(c.answerCode);
        EXPECT_EQ(Call(c, out, 10), M16_RUNNING);  // the next request is held: nothing goes out
        EXPECT_EQ(Sends(fresh), 2u);
        fresh.Answer(Answer(c.answerCode, 0xDE));  // the first send's answer, late
        EXPECT_EQ(Call(c, out, 60), M16_RUNNING);
        EXPECT_EQ(CqLateAnswerCountOf(c.answerCode) - dropped, 1u);
        EXPECT_EQ(CqLateOwed(c.answerCode), 0u);
        EXPECT_EQ(Sends(fresh), 3u);  // sent once the late answer came and the line was quiet
        fresh.Answer(Answer(c.answerCode, 0x22));
        ASSERT_EQ(Call(c, out, 20), M16_OK);
        EXPECT_EQ(ubM16FlashRXbuffer[4], 0x22);
    }
}

// Outside input: a flood of duplicates of the awaited code, answers for another node, and an
// answer of the right code left over from an earlier request: dropped and counted while they
// come, never taken as the answer; the request goes once they stop and takes its own answer.
TEST_F(M16FlashLate, FloodsStraysAndLeftoversAreDroppedAndCounted) {
    const LateCase& fill = kCases[0];
    uint8_t out[4] = {};
    EXPECT_EQ(Call(fill, out, 2 * kTimeoutMs - 20), M16_RUNNING);
    line_.Answer(Answer(0xB1, 0x11));
    ASSERT_EQ(Call(fill, out, 20), M16_OK);
    ASSERT_EQ(Sends(), 2u);

    const uint32_t dropped = CqLateAnswerCountOf(0xB1);
    for (int i = 0; i < 20; ++i) {  // the leftover, then a flood of copies, one per tick
        line_.Answer(Answer(0xB1, 0xDE));
        line_.Answer(DataTelegram(0x582, {0xB1, 0, 0, 0, 0x33, 0x33, 0x33, 0x33}));  // node 2
        EXPECT_EQ(Call(fill, out, 4), M16_RUNNING);
    }
    EXPECT_EQ(Sends(), 2u);  // nothing went out while they came
    EXPECT_EQ(Call(fill, out, 60), M16_RUNNING);
    EXPECT_EQ(Sends(), 3u);
    EXPECT_EQ(CqLateAnswerCountOf(0xB1) - dropped, 20u);  // the other node's are not counted
    line_.Answer(Answer(0xB1, 0x22));
    ASSERT_EQ(Call(fill, out, 20), M16_OK);
    EXPECT_EQ(ubM16FlashRXbuffer[4], 0x22);
}

// A late answer that never comes: the next request waits no longer than the settle time after
// the last send (here the whole time-out, nothing was learnt), then goes.
TEST_F(M16FlashLate, AnAnswerThatNeverComesIsGivenUp) {
    const LateCase& erase = kCases[3];
    uint8_t out[4] = {};
    EXPECT_EQ(Call(erase, out, 2 * kTimeoutMs - 20), M16_RUNNING);
    line_.Answer(Answer(0xA0, 0x11));
    ASSERT_EQ(Call(erase, out, 20), M16_OK);
    EXPECT_EQ(Call(erase, out, 10), M16_RUNNING);
    EXPECT_EQ(Sends(), 2u);
    EXPECT_EQ(Call(erase, out, 60), M16_RUNNING);
    EXPECT_EQ(Sends(), 3u);
    EXPECT_EQ(CqLateOwed(0xA0), 0u);
}

}  // namespace
