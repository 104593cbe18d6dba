// The target checksum's waits, tick by tick: its range start and preparation are answered at
// once, so their first send waits what answers took since the connect, not the checksum's long
// time-out; and after one of the checksum's requests timed out and was answered, the next
// request of its answer code is held for the time that answer took (a quarter more and 20 ms),
// not for the whole time-out. Other function requests keep their waits. The far end is scripted
// telegram by telegram.

#include <gtest/gtest.h>

#include "comqueue/cq_test_line.h"
#include "m16flash/m16flash.h"
#include "m16flash/m16flash_internal.h"

namespace {

constexpr uint32_t kTimeoutMs = 2000;

uint8_t g_data[4];

uint8_t Function(uint8_t function) {
    return M16FlashFuncReq(0x12, function, 0, g_data, 5);
}

Bytes Answer(uint8_t data) {
    return DataTelegram(0x581, {0xC0, 0, 0, 0, data, data, data, data});
}

class M16FlashChecksumWait : public ::testing::Test {
protected:
    void SetUp() override {
        M16FlashDataExchangeReset();
        M16FlashRttReset();
        udM16FlashComTimeoutMs = kTimeoutMs;
        CqCanMsg.udCanId = 0x581;
    }
    // Calls the request once per tick until it ends or one more telegram has gone out; the ms
    // that took.
    uint32_t UntilSent(uint8_t function, TestLine& line) {
        const uint32_t start = CqTimerGetCurrentTime();
        const size_t before = sent_;
        for (int i = 0; i < 100000 && sent_ == before; ++i) {
            EXPECT_EQ(Function(function), M16_RUNNING);
            TestTick();
            sent_ += line.Sent().size() / 12;
        }
        return CqTimerGetCurrentTime() - start;
    }
    size_t sent_ = 0;
};

struct FirstTryCase {
    const char* name;
    uint8_t function;
    uint32_t slowestMs;   // the slowest answer at once since the connect; 0 = none yet
    uint32_t firstTryMs;  // when the first send is given up
};

const FirstTryCase kFirstTry[] = {
    {"range start, quick answers: the floor", M16_FUNC_CRC_START, 40, 80},
    {"preparation after slow answers", M16_FUNC_CRC_PREPARE, 200, 270},
    {"range start, nothing learnt yet", M16_FUNC_CRC_START, 0, kTimeoutMs},
    {"range length: the target's work", M16_FUNC_CRC_LENGTH, 40, kTimeoutMs},
    {"application length", M16_FUNC_APP_LENGTH, 40, kTimeoutMs},
};

// The first send waits the learnt time, the repeat the whole time-out; an answer to the first
// send that comes during the repeat's wait is taken.
TEST_F(M16FlashChecksumWait, FirstSendOfTheQuickChecksumRequestsWaitsWhatAnswersTook) {
    for (const FirstTryCase& c : kFirstTry) {
        SCOPED_TRACE(c.name);
        TestLine line;
        M16FlashDataExchangeReset();
        M16FlashRttReset();
        sent_ = 0;
        if (c.slowestMs != 0) {
            const uint8_t read[8] = {M16_REQ_READ, 0x12, 0, 0, 0, 0, 0, 0};
            M16FlashRttSample(read, c.slowestMs);
        }
        UntilSent(c.function, line);
        const uint32_t waited = UntilSent(c.function, line);
        EXPECT_GE(waited, c.firstTryMs);
        EXPECT_LE(waited, c.firstTryMs + 8);
        // The repeat waits the whole time-out: a target slow for once is still answered.
        for (uint32_t t = 0; t < kTimeoutMs - 100; t += 2) {
            ASSERT_EQ(Function(c.function), M16_RUNNING);
            TestTick();
        }
        EXPECT_EQ(line.Sent().size(), 0u);
        line.Answer(Answer(0x5A));
        uint8_t r = M16_RUNNING;
        for (int i = 0; i < 10 && r == M16_RUNNING; ++i) {
            r = Function(c.function);
            TestTick();
        }
        EXPECT_EQ(r, M16_OK);
        EXPECT_EQ(g_data[0], 0x5A);
    }
}

struct SettleCase {
    const char* name;
    uint8_t function;
    uint32_t answerMs;  // the repeat's answer comes this long after it was sent
    uint32_t heldMs;    // the next request of the code goes this long after the repeat
};

const SettleCase kSettle[] = {
    {"range start", M16_FUNC_CRC_START, 100, 145},
    {"preparation", M16_FUNC_CRC_PREPARE, 40, 70},
    {"range length after 1 s of work", M16_FUNC_CRC_LENGTH, 1000, 1270},
    {"range length, longer than the time-out", M16_FUNC_CRC_LENGTH, 1800, kTimeoutMs},
    {"application length", M16_FUNC_APP_LENGTH, 100, kTimeoutMs},
};

// The first send's answer never comes (the request was lost): the next request of the same
// answer code waits for it only as long as the repeat's answer took, a quarter more and 20 ms.
TEST_F(M16FlashChecksumWait, AfterARepeatTheNextRequestWaitsAsLongAsTheAnswerTook) {
    for (const SettleCase& c : kSettle) {
        SCOPED_TRACE(c.name);
        TestLine line;
        M16FlashDataExchangeReset();
        M16FlashRttReset();
        sent_ = 0;
        UntilSent(c.function, line);
        UntilSent(c.function, line);  // the first send timed out; the repeat is out
        const uint32_t repeatAt = CqTimerGetCurrentTime();
        while (CqTimerGetCurrentTime() - repeatAt < c.answerMs) {
            ASSERT_EQ(Function(c.function), M16_RUNNING);
            TestTick();
        }
        line.Answer(Answer(0x11));
        uint8_t r = M16_RUNNING;
        for (int i = 0; i < 10 && r == M16_RUNNING; ++i) {
            r = Function(c.function);
            TestTick();
        }
        ASSERT_EQ(r, M16_OK);
        EXPECT_EQ(CqLateOwed(0xC0), 1u);
        UntilSent(c.function, line);
        const uint32_t held = CqTimerGetCurrentTime() - repeatAt;
        EXPECT_GE(held, c.heldMs);
        EXPECT_LE(held, c.heldMs + 8);
    }
}

}  // namespace
