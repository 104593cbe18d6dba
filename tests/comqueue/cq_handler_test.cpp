// The queue handler driven tick by tick over an in-process line whose far end the test plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comqueue/cq_test_line.h"

namespace {

uint8_t Queue(uint8_t kind, uint8_t node, uint8_t retries, uint32_t timeoutMs, uint16_t length = 10) {
    CqDataElement e{};
    e.ubKind = kind;
    e.ubNode = node;
    e.ubMaxRetries = retries;
    e.udTimeoutMs = timeoutMs;
    e.uwComPort = TEST_PORT;
    e.uwTxLen = length;
    e.ubSdoCmd = 0x40;
    e.uwSdoIndex = 0x2000;
    for (int i = 0; i < length; ++i) {
        e.ubTxData[i] = static_cast<uint8_t>(i);
    }
    uint8_t handle = 0xFF;
    EXPECT_EQ(CqElementCreate(e, handle), CQ_OK);
    return handle;
}

uint8_t Status(uint8_t handle) {
    return cqDataQueue[handle].ubStatus;
}

bool Settled(uint8_t handle) {
    return Status(handle) >= CQ_STATUS_DONE;
}

void TickUntilSettled(uint8_t handle, int maxTicks = 100000) {
    for (int i = 0; i < maxTicks && !Settled(handle); ++i) {
        TestTick();
    }
}

struct SendCountCase {
    uint8_t kind;
    uint8_t retries;
    size_t sends;
};

// Requests go out retries + 1 times; SDOs at most `retries` times but at least once.
TEST(CqHandler, TransmissionsPerKindWithoutAnswer) {
    const SendCountCase cases[] = {
        {CQ_KIND_REQUEST, 0, 1}, {CQ_KIND_REQUEST, 2, 3}, {CQ_KIND_REQUEST, 5, 6},
        {CQ_KIND_SDO, 0, 1},     {CQ_KIND_SDO, 1, 1},     {CQ_KIND_SDO, 2, 2},
    };
    for (const SendCountCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " retries " << int(c.retries));
        TestLine line;
        const uint8_t h = Queue(c.kind, 5, c.retries, 100);
        TickUntilSettled(h);
        EXPECT_EQ(Status(h), CQ_STATUS_FAILED);
        EXPECT_EQ(cqDataQueue[h].ubRetryCnt, 0);
        const size_t telLen = c.kind == CQ_KIND_SDO ? 11 : 12;
        EXPECT_EQ(line.Sent().size(), c.sends * telLen);
    }
}

TEST(CqHandler, SdoWithoutRetriesFailsRightAfterSending) {
    TestLine line;
    const uint8_t h = Queue(CQ_KIND_SDO, 5, 0, 500);
    TestTick();
    EXPECT_EQ(Status(h), CQ_STATUS_SENT);
    TestTick();
    EXPECT_EQ(Status(h), CQ_STATUS_FAILED);
}

// Sent at 1000 with 500 ms: still waiting at 1500, timed out on the first pass that sees 1502.
TEST(CqHandler, DeadlineExpiresStrictlyAfterTheCounterPassesIt) {
    const struct {
        uint8_t kind;
        uint8_t afterTimeout;
    } cases[] = {{CQ_KIND_REQUEST, CQ_STATUS_QUEUED},
                 {CQ_KIND_SDO, CQ_STATUS_QUEUED},
                 {CQ_KIND_BLOCK, CQ_STATUS_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TestLine line;
        ubCqDataChannel = CQ_CHANNEL_NONE;  // nothing goes out and no output ever drains
        const uint8_t h = Queue(c.kind, 5, 3, 500);
        udCqTimerCnt = 1000;
        CqHandler();
        ASSERT_EQ(Status(h), CQ_STATUS_SENT);
        EXPECT_EQ(cqDataQueue[h].udDeadline, 1500u);
        udCqTimerCnt = 1500;
        CqHandler();
        EXPECT_EQ(Status(h), CQ_STATUS_SENT);
        udCqTimerCnt = 1502;
        CqHandler();
        EXPECT_EQ(Status(h), c.afterTimeout);
        EXPECT_TRUE(line.Sent().empty());
    }
}

TEST(CqHandler, AnswerGoesToLowestWaitingSlotOfItsNodeAndStrangersAreDropped) {
    TestLine line;
    const uint8_t first = Queue(CQ_KIND_REQUEST, 5, 0, 1000);
    const uint8_t second = Queue(CQ_KIND_REQUEST, 5, 0, 1000);
    const uint8_t other = Queue(CQ_KIND_REQUEST, 6, 0, 1000);
    TestTick();
    ASSERT_EQ(line.Sent().size(), 36u);

    line.Answer(DataTelegram(0x587, {0xB0, 1, 2, 3, 4, 5, 6, 7}));
    TestTick();
    EXPECT_EQ(Status(first), CQ_STATUS_SENT);
    EXPECT_EQ(Status(second), CQ_STATUS_SENT);
    EXPECT_EQ(Status(other), CQ_STATUS_SENT);

    line.Answer(DataTelegram(0x585, {0xB0, 1, 2, 3, 4, 5, 6, 7}));
    TestTick();
    EXPECT_EQ(Status(first), CQ_STATUS_DONE);
    EXPECT_EQ(cqDataQueue[first].udCanId, 0x585u);
    EXPECT_EQ(Bytes(cqDataQueue[first].ubRxData, cqDataQueue[first].ubRxData + 8),
              (Bytes{0xB0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(cqDataQueue[first].udDeadline, 0u);
    EXPECT_EQ(Status(second), CQ_STATUS_SENT);
    EXPECT_EQ(Status(other), CQ_STATUS_SENT);
}

TEST(CqHandler, SdoAnswerSettlesBySpecifier) {
    const struct {
        uint8_t specifier;
        uint8_t status;
    } cases[] = {{0x43, CQ_STATUS_DONE}, {0x60, CQ_STATUS_DONE}, {0x80, CQ_STATUS_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.specifier));
        TestLine line;
        testRxFormat = 0;
        const uint8_t h = Queue(CQ_KIND_SDO, 5, 2, 500);
        TestTick();
        const Bytes request = line.Sent();
        ASSERT_EQ(request.size(), 11u);
        EXPECT_EQ(request[0], 0x05);
        EXPECT_EQ(request[1], 0x06);
        line.Answer(SdoTelegram(0, 0x585, {c.specifier, 0x00, 0x21, 0x02, 0x78, 0x56, 0x34, 0x12}));
        TestTick();
        EXPECT_EQ(Status(h), c.status);
        EXPECT_EQ(cqDataQueue[h].ubRxError, 0);
        if (c.status == CQ_STATUS_DONE) {
            EXPECT_EQ(cqDataQueue[h].ubSdoCmd, c.specifier);
            EXPECT_EQ(cqDataQueue[h].uwSdoIndex, 0x2100);
            EXPECT_EQ(cqDataQueue[h].ubSdoSubIndex, 0x02);
            EXPECT_EQ(cqDataQueue[h].udSdoData, 0x12345678u);
        }
    }
}

// With no retry left, a damaged answer fails the element and leaves its receiver result.
TEST(CqHandler, ReceiverErrorFailsTheWaitingElement) {
    TestLine line;
    RecSettingsSetNodeNo(5);
    const uint8_t h = Queue(CQ_KIND_REQUEST, 5, 0, 500);
    TestTick();
    Bytes answer = DataTelegram(0x585, {0xB0, 0, 0, 0, 0, 0, 0, 0});
    std::swap(answer[10], answer[11]);
    line.Answer(answer);
    TestTick();
    EXPECT_EQ(Status(h), CQ_STATUS_FAILED);
    EXPECT_EQ(cqDataQueue[h].ubRxError, UART_RX_CRC_ERROR);
}

// The far end answers each telegram by a script, one letter per telegram received: G a good
// answer, D a damaged one (check wrong), L none. Requests get data telegrams, SDOs format 0.
struct ScriptedEnd {
    const char* script;
    size_t telLen;
    size_t received = 0;
};

void ServeScript(SerLink& link, void* context) {
    ScriptedEnd& end = *static_cast<ScriptedEnd*>(context);
    uint8_t tel[16];
    while (SerLinkInQLen(link, 1) >= static_cast<int>(end.telLen)) {
        SerLinkRead(link, 1, tel, static_cast<int>(end.telLen));
        const char what = end.script[end.received] != '\0' ? end.script[end.received] : 'L';
        ++end.received;
        if (what == 'L') {
            continue;
        }
        Bytes answer;
        if (end.telLen == 12) {
            answer = DataTelegram(0x585, {0xB0, 1, 2, 3, 4, 5, 6, 7});
        } else {
            answer = SdoTelegram(0, 0x585, {0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0});
        }
        if (what == 'D') {
            answer.back() ^= 0x01;
        }
        SerLinkWrite(link, 1, answer.data(), static_cast<int>(answer.size()));
    }
}

struct DamageCase {
    const char* name;
    uint8_t kind;
    uint8_t retries;
    const char* script;
    uint8_t status;
    size_t sends;
    uint8_t rxError;
};

// A damaged answer is re-sent like a lost one, within the same limit: a request goes out at most
// retries + 1 times, an SDO at most `retries` times. A failed element keeps the receiver result
// of its last try; every re-send is counted.
TEST(CqHandler, DamagedAnswersAreResentWithinTheRetryLimit) {
    const DamageCase cases[] = {
        {"request damaged then good", CQ_KIND_REQUEST, 3, "DG", CQ_STATUS_DONE, 2, 0},
        {"request damaged every time", CQ_KIND_REQUEST, 3, "DDDDDD", CQ_STATUS_FAILED, 4, UART_RX_CRC_ERROR},
        {"request without retries", CQ_KIND_REQUEST, 0, "DG", CQ_STATUS_FAILED, 1, UART_RX_CRC_ERROR},
        {"request lost and damaged, then good", CQ_KIND_REQUEST, 3, "LDLG", CQ_STATUS_DONE, 4, 0},
        {"request damaged, last one lost", CQ_KIND_REQUEST, 2, "DDL", CQ_STATUS_FAILED, 3, 0},
        {"request lost, last one damaged", CQ_KIND_REQUEST, 2, "LLD", CQ_STATUS_FAILED, 3, UART_RX_CRC_ERROR},
        {"sdo damaged then good", CQ_KIND_SDO, 2, "DG", CQ_STATUS_DONE, 2, 0},
        {"sdo damaged every time", CQ_KIND_SDO, 3, "DDDDD", CQ_STATUS_FAILED, 3, UART_RX_XOR_ERROR},
        {"sdo with one send", CQ_KIND_SDO, 1, "DG", CQ_STATUS_FAILED, 1, UART_RX_XOR_ERROR},
        {"sdo lost then damaged then good", CQ_KIND_SDO, 3, "LDG", CQ_STATUS_DONE, 3, 0},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestLine line;
        RecSettingsSetNodeNo(5);
        if (c.kind == CQ_KIND_SDO) {
            testRxFormat = 0;
        }
        ScriptedEnd end{c.script, c.kind == CQ_KIND_SDO ? 11u : 12u, 0};
        line.link.farEndService = ServeScript;
        line.link.farEndContext = &end;
        const uint32_t retriesBefore = CqRetryCount();
        static std::vector<std::string> traced;
        traced.clear();
        CqSetTraceSink([](const char* line) { traced.push_back(line); });
        const uint8_t h = Queue(c.kind, 5, c.retries, 100);
        TickUntilSettled(h);
        CqSetTraceSink(nullptr);
        // Each send again is told with its request, its CPU (or node) and why.
        ASSERT_EQ(traced.size(), c.sends - 1);
        const unsigned most = c.kind == CQ_KIND_SDO ? c.retries : c.retries + 1u;
        for (size_t i = 0; i + 1 < c.sends; ++i) {
            const std::string head =
                (c.kind == CQ_KIND_SDO ? "SDO 0x40 to node 5" : "request 0x00 to CPU 1") +
                std::string(" sent again (send ") + std::to_string(i + 2) + " of " + std::to_string(most) +
                "): ";
            EXPECT_EQ(traced[i],
                      head + (c.script[i] == 'D' ? "answer damaged" : "answer lost, none within 100 ms"));
        }
        EXPECT_EQ(Status(h), c.status);
        EXPECT_EQ(end.received, c.sends);
        EXPECT_EQ(cqDataQueue[h].ubRxError, c.rxError);
        if (c.status == CQ_STATUS_FAILED) {
            EXPECT_EQ(cqDataQueue[h].ubRetryCnt, 0);
        }
        EXPECT_EQ(CqRetryCount() - retriesBefore, c.sends - 1);
        if (c.status == CQ_STATUS_DONE) {
            // A damaged answer costs no time-out: the repeat goes out on the next pass.
            const size_t lost = static_cast<size_t>(std::count(c.script, c.script + c.sends, 'L'));
            EXPECT_LT(udCqTimerCnt, 110u * lost + 20u);
        }
    }
}

// The rest of a damaged telegram (bytes beyond it already waiting) is thrown away before the
// repeat, so the repeat's answer is read from its first byte.
TEST(CqHandler, RestOfADamagedTelegramIsThrownAwayBeforeTheRepeat) {
    TestLine line;
    RecSettingsSetNodeNo(5);
    const uint8_t h = Queue(CQ_KIND_REQUEST, 5, 2, 1000);
    TestTick();
    ASSERT_EQ(line.Sent().size(), 12u);
    Bytes damaged = DataTelegram(0x585, {0xB0, 0, 0, 0, 0, 0, 0, 0});
    damaged[5] ^= 0x40;
    line.Answer(damaged);
    CqReadData(testRxFormat, false);  // the damaged telegram is taken and delivered
    ASSERT_EQ(Status(h), CQ_STATUS_DELIVERED);
    line.Answer({0x11, 0x22, 0x33});  // its tail, still on the way
    CqHandler();
    EXPECT_EQ(Status(h), CQ_STATUS_QUEUED);
    EXPECT_EQ(SerGetInQLen(TEST_PORT), 0);
    TestTick();
    EXPECT_EQ(line.Sent().size(), 12u);
    line.Answer(DataTelegram(0x585, {0xB0, 9, 9, 9, 9, 9, 9, 9}));
    TestTick();
    TestTick();
    EXPECT_EQ(Status(h), CQ_STATUS_DONE);
    EXPECT_EQ(cqDataQueue[h].ubRxData[1], 9);
}

// Only 0x580 + node completes a request: the node's emergency and process telegrams share the
// identifier's low byte but are no answers.
TEST(CqHandler, OnlyTheAnswerIdentifierCompletesARequest) {
    for (const uint16_t id : {0x085, 0x185, 0x285, 0x685, 0x785}) {
        SCOPED_TRACE(id);
        TestLine line;
        RecSettingsSetNodeNo(5);
        const uint8_t h = Queue(CQ_KIND_REQUEST, 5, 0, 1000);
        TestTick();
        line.Answer(DataTelegram(id, {0xB0, 0, 0, 0, 0, 0, 0, 0}));
        TestTick();
        TestTick();
        EXPECT_EQ(Status(h), CQ_STATUS_SENT);
        line.Answer(DataTelegram(0x585, {0xB0, 0, 0, 0, 0, 0, 0, 0}));
        TestTick();
        TestTick();
        EXPECT_EQ(Status(h), CQ_STATUS_DONE);
    }
}

// A block is done once the line has carried it, and never repeated: 1024 bytes take about
// 1067 ms at 9600 baud.
TEST(CqHandler, BlockSettlesWhenTheOutputDrainsOrFailsOnceWithoutRetry) {
    const struct {
        uint32_t timeoutMs;
        uint8_t status;
    } cases[] = {{2000, CQ_STATUS_BLOCK_SENT}, {500, CQ_STATUS_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        TestLine line(true);
        const uint8_t h = Queue(CQ_KIND_BLOCK, 5, 3, c.timeoutMs, 1024);
        TickUntilSettled(h);
        EXPECT_EQ(Status(h), c.status);
        if (c.status == CQ_STATUS_BLOCK_SENT) {
            EXPECT_GT(udCqTimerCnt, 1060u);
            EXPECT_LT(udCqTimerCnt, 1080u);
        } else {
            EXPECT_EQ(udCqTimerCnt, 504u);  // sent at 2, deadline 502
        }
        for (int i = 0; i < 1000; ++i) {
            TestTick();
        }
        EXPECT_EQ(line.Sent().size(), 1024u);
    }
}

TEST(CqHandler, ChannelNoneSendsNothingAndTimesOut) {
    TestLine line;
    ubCqDataChannel = CQ_CHANNEL_NONE;
    const uint8_t h = Queue(CQ_KIND_REQUEST, 5, 1, 100);
    TestTick();
    EXPECT_EQ(Status(h), CQ_STATUS_SENT);
    TickUntilSettled(h);
    EXPECT_EQ(Status(h), CQ_STATUS_FAILED);
    EXPECT_TRUE(line.Sent().empty());
}

TEST(CqHandler, GatewayOutputCountsAsDrainedFromTheSixtyFifthQueryOn) {
    ubCqDataChannel = CQ_CHANNEL_UDP;
    uwBlockSendCnt = 0;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(CqOutputBufferEmpty(), 1) << i;
    }
    EXPECT_EQ(CqOutputBufferEmpty(), 0);
    EXPECT_EQ(CqOutputBufferEmpty(), 0);
    ubCqDataChannel = CQ_CHANNEL_NONE;
    EXPECT_EQ(CqOutputBufferEmpty(), 1);
}

TEST(CqHandler, InputBufferEmptyThrowsAwayEverythingWaiting) {
    TestLine line;
    line.Answer(Bytes(1500, 0x55));
    EXPECT_EQ(CqInputBufferEmpty(), 0);
    EXPECT_EQ(SerGetInQLen(TEST_PORT), 0);
    ubCqDataChannel = CQ_CHANNEL_NONE;
    EXPECT_EQ(CqInputBufferEmpty(), 1);
    ubCqDataChannel = CQ_CHANNEL_UDP;
    EXPECT_EQ(CqInputBufferEmpty(), 0);
}

}  // namespace
