// Late answers and the first send's own wait, driven tick by tick over the test line.

#include <gtest/gtest.h>

#include "comqueue/cq_test_line.h"

namespace {

uint8_t QueueRequest(uint8_t code, uint8_t retries, uint32_t timeoutMs, uint32_t firstMs = 0) {
    CqDataElement e{};
    e.ubKind = CQ_KIND_REQUEST;
    e.ubNode = 1;
    e.ubMaxRetries = retries;
    e.udTimeoutMs = timeoutMs;
    e.udFirstTimeoutMs = firstMs;
    e.uwComPort = TEST_PORT;
    e.uwTxLen = 10;
    e.ubTxData[0] = code;
    e.uwRxCode = static_cast<uint16_t>(CQ_RX_CODE_SET | (code | 0x80));
    uint8_t handle = 0xFF;
    EXPECT_EQ(CqElementCreate(e, handle), CQ_OK);
    return handle;
}

uint8_t Status(uint8_t handle) {
    return cqDataQueue[handle].ubStatus;
}

void TickFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 2) {
        TestTick();
    }
}

Bytes Answer(uint8_t code) {
    return DataTelegram(0x581, {code, 0, 0, 0, 1, 2, 3, 4});
}

// A buffer write 0x31 that timed out once and was then answered leaves 0xB1 open: a second 0xB1
// while the block announcement 0x33 waits is dropped and counted, and so is a flood of them;
// the announcement's own answer then completes it.
TEST(CqLate, AnswersOfARequestThatTimedOutAreDroppedWhileAnotherCodeWaits) {
    TestLine line;
    const uint8_t write = QueueRequest(0x31, 3, 100);
    TickFor(110);
    ASSERT_EQ(cqDataQueue[write].ubTimeoutCnt, 1);
    line.Answer(Answer(0xB1));
    TickFor(4);
    ASSERT_EQ(Status(write), CQ_STATUS_DONE);
    CqElementPurge(write);

    const uint32_t before = CqLateAnswerCount();
    const uint32_t beforeOf = CqLateAnswerCountOf(0xB1);
    const uint8_t announce = QueueRequest(0x33, 0, 1000);
    TestTick();
    for (int i = 0; i < 20; ++i) {
        line.Answer(Answer(0xB1));
        TestTick();
        EXPECT_EQ(Status(announce), CQ_STATUS_SENT);
    }
    EXPECT_EQ(CqLateAnswerCount() - before, 20u);
    EXPECT_EQ(CqLateAnswerCountOf(0xB1) - beforeOf, 20u);
    line.Answer(Answer(0xB3));
    TickFor(4);
    EXPECT_EQ(Status(announce), CQ_STATUS_DONE);
    EXPECT_EQ(cqDataQueue[announce].ubRxData[0], 0xB3);
}

// A wrong code that no earlier request left open still reaches the request (the request layer
// reports it as a wrong answer); an answer while nothing waits is dropped and counted; clearing
// the queue closes the open codes.
TEST(CqLate, WrongAnswersNotLateStillArriveAndStrayAnswersAreCounted) {
    const struct {
        const char* name;
        bool openFirst;
        bool clearQueue;
        bool delivered;
    } cases[] = {
        {"never open", false, false, true},
        {"open", true, false, false},
        {"open, queue cleared", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLine line;
        if (c.openFirst) {
            const uint8_t first = QueueRequest(0x40, 0, 100);
            TickFor(110);
            ASSERT_EQ(Status(first), CQ_STATUS_FAILED);
            CqElementPurge(first);
        }
        if (c.clearQueue) {
            CqComQueueInit();
        }
        const uint32_t before = CqLateAnswerCount();
        line.Answer(Answer(0xC0));  // nothing waits
        TickFor(4);
        EXPECT_EQ(CqLateAnswerCount() - before, 1u);
        const uint8_t clear = QueueRequest(0x30, 0, 1000);
        TestTick();
        line.Answer(Answer(0xC0));
        TickFor(4);
        EXPECT_EQ(Status(clear), c.delivered ? CQ_STATUS_DONE : CQ_STATUS_SENT);
        EXPECT_EQ(CqLateAnswerCount() - before, c.delivered ? 1u : 2u);
    }
}

// The first send waits its own time, every repeat the whole time-out; a first wait longer than
// the time-out is not taken.
TEST(CqLate, FirstSendWaitsItsOwnTimeRepeatsTheWholeTimeOut) {
    const struct {
        uint32_t firstMs;
        uint32_t timeoutMs;
        uint32_t failsAtMs;  // two sends, no answer; the first goes out at 2 ms
    } cases[] = {
        {0, 500, 1008},
        {100, 500, 608},
        {900, 500, 1008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstMs);
        TestLine line;
        const uint8_t h = QueueRequest(0x30, 1, c.timeoutMs, c.firstMs);
        uint32_t ms = 0;
        while (Status(h) != CQ_STATUS_FAILED && ms < 10000) {
            TestTick();
            ms += 2;
        }
        EXPECT_EQ(ms, c.failsAtMs);
        EXPECT_EQ(line.Sent().size(), 24u);
        EXPECT_EQ(cqDataQueue[h].ubSendCnt, 2);
        EXPECT_EQ(cqDataQueue[h].ubTimeoutCnt, 2);
    }
}

}  // namespace
