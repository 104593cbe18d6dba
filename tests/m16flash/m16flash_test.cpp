// Bootloader requests end to end over the in-process line, with a scripted bootloader at the
// far end that answers every request telegram.

#include "m16flash/m16flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "comqueue/cq_test_line.h"
#include "m16flash/m16flash_internal.h"

namespace {

struct Responder {
    Bytes answer{0x80, 0, 0, 0, 0, 0, 0, 0};
    bool silent = false;
    bool badCheck = false;
    int damageFirst = 0;  // the first answers go out with a wrong check
    int requests = 0;
    Bytes lastRequest;
};

void Serve(SerLink& link, void* context) {
    Responder& r = *static_cast<Responder*>(context);
    uint8_t tel[12];
    while (SerLinkInQLen(link, 1) >= 12) {
        SerLinkRead(link, 1, tel, 12);
        r.lastRequest.assign(tel, tel + 12);
        ++r.requests;
        if (r.silent) {
            continue;
        }
        Bytes answer = DataTelegram(0x580 + RecSettings().ubNodeNo, r.answer);
        if (r.badCheck || r.requests <= r.damageFirst) {
            answer[11] ^= 0x01;
        }
        SerLinkWrite(link, 1, answer.data(), 12);
    }
}

class M16Flash : public ::testing::Test {
protected:
    void SetUp() override {
        M16FlashDataExchangeReset();
        udM16FlashComTimeoutMs = 100;
        // A receiver error goes to the node of the last good telegram; there has been one.
        CqCanMsg.udCanId = 0x581;
        line.link.farEndService = Serve;
        line.link.farEndContext = &responder;
    }

    // Calls the request once per cycle step, a tick before each further call, until it ends.
    uint8_t Run(const std::function<uint8_t()>& request, int maxSteps = 100000) {
        for (int i = 0; i < maxSteps; ++i) {
            const uint8_t r = request();
            if (r != M16_RUNNING) {
                return r;
            }
            TestTick();
        }
        return M16_RUNNING;
    }

    TestLine line;
    Responder responder;
};

struct LayoutCase {
    const char* name;
    std::function<uint8_t()> request;
    Bytes bytes;
};

TEST_F(M16Flash, RequestBytesOfEveryFunction) {
    static const uint8_t four[4] = {1, 2, 3, 4};
    static uint8_t func[4] = {0x00, 0x04, 0x00, 0x00};  // block check over 0x0400 bytes
    static uint8_t out[4];
    static uint32_t status;
    static uint16_t a, b;
    const LayoutCase cases[] = {
        {"nop", [] { return M16FlashModeNop(3); }, {0x00, 0, 0, 0, 0, 0, 0, 0}},
        {"reset", [] { return M16FlashModeReset(2, 3); }, {0x01, 2, 0, 0, 0, 0, 0, 0}},
        {"status", [] { return M16FlashModeStatus(2, status, 3); }, {0x02, 2, 0, 0, 0, 0, 0, 0}},
        {"fw load", [] { return M16FlashModeFWload(2, 0, 3); }, {0x03, 2, 0, 0, 0, 0, 0, 0}},
        {"app start",
         [] { return M16FlashModeAppStart(0x00012345, 2, 3); },
         {0x04, 2, 0, 0, 0x45, 0x23, 0x01, 0}},
        {"erase", [] { return M16FlashFlashErase(2, 0x00012345, 3); }, {0x20, 2, 0, 0, 0x45, 0x23, 0x01, 0}},
        {"prog",
         [] { return M16FlashProg(2, 0x0400, 0x00012345, 3); },
         {0x21, 2, 0x00, 0x04, 0x45, 0x23, 0x01, 0}},
        {"read", [] { return M16FlashRead(2, 4, 0x00012345, out, 3); }, {0x22, 2, 4, 0, 0x45, 0x23, 0x01, 0}},
        {"buffer clear", [] { return M16FlashBufferClear(2, 3); }, {0x30, 2, 0, 0, 0, 0, 0, 0}},
        {"buffer write",
         [] { return M16FlashBufferWrite(2, 0x10, 0x01, four, 3); },
         {0x31, 2, 0x10, 0x01, 1, 2, 3, 4}},
        {"buffer write m16",
         [] { return M16FlashBufferWriteM16(2, 0x10, 2, four, 3); },
         {0x31, 2, 0x10, 2, 1, 2, 0, 0}},
        {"buffer read",
         [] { return M16FlashBufferRead(2, 0x10, 4, out, 3); },
         {0x32, 2, 0x10, 4, 0, 0, 0, 0}},
        {"function",
         [] { return M16FlashFuncReq(2, 0x0C, 0, func, 3); },
         {0x40, 2, 0x0C, 0, 0x00, 0x04, 0x00, 0x00}},
        {"version", [] { return M16FlashGetVersion(2, a, b, 3); }, {0x40, 2, 0x0A, 0, 0, 0, 0, 0}},
        {"gateway",
         [] { return M16FlashSetGatewayTimeout(0x55, 0x1234, 3); },
         {0x70, 0x55, 0, 0, 0x34, 0x12, 0, 0}},
        {"update", [] { return M16FlashUpdateStart(2, 3); }, {0xF0, 2, 0, 0, 0, 0, 0, 0}},
    };
    RecSettingsSetNodeNo(7);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CqComQueueInit();
        M16FlashDataExchangeReset();
        ASSERT_EQ(c.request(), M16_RUNNING);
        ASSERT_EQ(ubM16FlashDataExchangeState, 1);
        const CqDataElement& e = cqDataQueue[ubM16FlashDataExchangeHandle];
        EXPECT_EQ(Bytes(e.ubTxData, e.ubTxData + 8), c.bytes);
        EXPECT_EQ(e.ubKind, CQ_KIND_REQUEST);
        EXPECT_EQ(e.ubNode, 7);
        EXPECT_EQ(e.uwComPort, TEST_PORT);
        EXPECT_EQ(e.ubMaxRetries, 3);
        EXPECT_EQ(e.udTimeoutMs, 100u);
        EXPECT_EQ(e.uwTxLen, 10);
    }
}

// Erase to CPU 2 of node 1: the telegram on the line ends with the check 0x1038, high byte first.
TEST_F(M16Flash, EraseExchangeOnTheLine) {
    responder.answer = {0xA0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Run([] { return M16FlashFlashErase(2, 0x00012345, 5); }), M16_OK);
    EXPECT_EQ(responder.lastRequest,
              (Bytes{0x01, 0x06, 0x20, 0x02, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00, 0x10, 0x38}));
    EXPECT_EQ(responder.requests, 1);
    EXPECT_EQ(ubM16FlashDataExchangeState, 0);
    for (uint8_t h = 0; h < CQ_QUEUE_SIZE; ++h) {
        EXPECT_EQ(cqDataQueue[h].ubStatus, CQ_STATUS_FREE);
    }
}

struct OutcomeCase {
    const char* name;
    Bytes answer;
    bool silent;
    bool badCheck;
    std::function<uint8_t()> request;
    uint8_t result;
    int requests;
};

TEST_F(M16Flash, AnswerCodesAndFailures) {
    const auto erase = [] { return M16FlashFlashErase(2, 0x00012345, 2); };
    const OutcomeCase cases[] = {
        {"good", {0xA0, 0, 0, 0, 0, 0, 0, 0}, false, false, erase, M16_OK, 1},
        {"wrong code", {0x80, 0, 0, 0, 0, 0, 0, 0}, false, false, erase, M16_WRONG_ANSWER, 1},
        {"no answer", {}, true, false, erase, M16_NO_ANSWER, 3},
        {"check error every time", {0xA0, 0, 0, 0, 0, 0, 0, 0}, false, true, erase, M16_CHECK_ERROR, 3},
        {"app start takes any answer",
         {0x55, 0, 0, 0, 0, 0, 0, 0},
         false,
         false,
         [] { return M16FlashModeAppStart(0x4000, 2, 2); },
         M16_OK,
         1},
        {"update start wants 0x01",
         {0xF0, 0, 0, 0, 0, 0, 0, 0},
         false,
         false,
         [] { return M16FlashUpdateStart(2, 2); },
         M16_WRONG_ANSWER,
         1},
        {"update start",
         {0x01, 0, 0, 0, 0, 0, 0, 0},
         false,
         false,
         [] { return M16FlashUpdateStart(2, 2); },
         M16_OK,
         1},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        responder = Responder{};
        responder.answer = c.answer;
        responder.silent = c.silent;
        responder.badCheck = c.badCheck;
        EXPECT_EQ(Run(c.request), c.result);
        EXPECT_EQ(responder.requests, c.requests);
        EXPECT_EQ(ubM16FlashDataExchangeState, 0);
    }
}

TEST_F(M16Flash, AnswerDataIsCopiedOnlyForTheExpectedCode) {
    uint8_t out[4] = {9, 9, 9, 9};
    responder.answer = {0x80, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(Run([&] { return M16FlashRead(2, 4, 0x1000, out, 0); }), M16_WRONG_ANSWER);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{9, 9, 9, 9}));

    responder.answer = {0xA2, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(Run([&] { return M16FlashRead(2, 4, 0x1000, out, 0); }), M16_OK);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x11, 0x22, 0x33, 0x44}));

    uint8_t part[4] = {9, 9, 9, 9};
    responder.answer = {0xB2, 0, 0, 0, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(Run([&] { return M16FlashBufferRead(2, 0, 2, part, 0); }), M16_OK);
    EXPECT_EQ(Bytes(part, part + 4), (Bytes{0x55, 0x66, 9, 9}));

    uint32_t status = 0;
    responder.answer = {0x82, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(Run([&] { return M16FlashModeStatus(2, status, 0); }), M16_OK);
    EXPECT_EQ(status, 0x12345678u);

    uint16_t a = 0;
    uint16_t b = 0;
    responder.answer = {0xC0, 0, 0, 0, 0x05, 0x07, 0, 0};
    EXPECT_EQ(Run([&] { return M16FlashGetVersion(2, a, b, 0); }), M16_OK);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 5);

    uint8_t data[4] = {0, 0, 0, 0};
    responder.answer = {0xC0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00};
    EXPECT_EQ(Run([&] { return M16FlashFuncReq(2, 0x0A, 0, data, 0); }), M16_OK);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0x01, 0x00, 0x02, 0x00}));
}

// Retry count 3 answered with 0x80 every time: two calls that see the wrong answer report
// "running" and send again, the third reports 9; the next function request starts afresh.
TEST_F(M16Flash, FunctionRequestRepeatsOnWrongAnswerThenGivesUp) {
    uint8_t data[4] = {0, 0, 0, 0};
    responder.answer = {0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Run([&] { return M16FlashFuncReq(2, 0x12, 0, data, 3); }), M16_WRONG_ANSWER);
    EXPECT_EQ(responder.requests, 3);
    responder.requests = 0;
    EXPECT_EQ(Run([&] { return M16FlashFuncReq(2, 0x12, 0, data, 3); }), M16_WRONG_ANSWER);
    EXPECT_EQ(responder.requests, 3);
    responder.requests = 0;
    EXPECT_EQ(Run([&] { return M16FlashFuncReq(2, 0x12, 0, data, 0); }), M16_WRONG_ANSWER);
    EXPECT_EQ(responder.requests, 1);
}

TEST_F(M16Flash, ReceiverCodeMapsToTheResult) {
    const std::pair<uint8_t, uint8_t> cases[] = {{1, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 2}, {7, 4}};
    responder.silent = true;
    for (const auto& [code, result] : cases) {
        SCOPED_TRACE(int(code));
        ASSERT_EQ(M16FlashModeReset(2, 0), M16_RUNNING);
        TestTick();
        ASSERT_EQ(cqDataQueue[ubM16FlashDataExchangeHandle].ubStatus, CQ_STATUS_SENT);
        CqCanMsgRecord m{};
        m.udCanId = 0x581;
        CqSetRecvData(m, code);
        TestTick();
        EXPECT_EQ(M16FlashModeReset(2, 0), result);
    }
}

// A request whose sending fails reports "no answer", not the receiver error of the request
// before it, which the staging element still holds.
TEST_F(M16Flash, FailedSendDoesNotReportAnOldReceiverError) {
    responder.badCheck = true;
    EXPECT_EQ(Run([] { return M16FlashBufferClear(2, 0); }), M16_CHECK_ERROR);
    UartCloseCom(TEST_PORT);
    EXPECT_EQ(Run([] { return M16FlashBufferClear(2, 0); }), M16_NO_ANSWER);
}

// Damaged answers are repeated within the retry count; the request ends good once an answer
// comes through, or with the check error of its last try.
TEST_F(M16Flash, DamagedAnswersAreRepeatedWithinTheRetryCount) {
    const struct {
        int damaged;
        uint8_t retries;
        uint8_t result;
        int requests;
    } cases[] = {
        {1, 2, M16_OK, 2}, {2, 2, M16_OK, 3}, {3, 2, M16_CHECK_ERROR, 3}, {1, 0, M16_CHECK_ERROR, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.damaged << " damaged, retries " << int(c.retries));
        responder = Responder{};
        responder.answer = {0xA0, 0, 0, 0, 0, 0, 0, 0};
        responder.damageFirst = c.damaged;
        const uint8_t retries = c.retries;
        EXPECT_EQ(Run([retries] { return M16FlashFlashErase(2, 0x4000, retries); }), c.result);
        EXPECT_EQ(responder.requests, c.requests);
    }
}

// How a request ended, in words for a run that ends on it: said only when no valid answer came
// in all its tries, with the damaged answers counted; a refusal or a wrong answer is an answer.
TEST_F(M16Flash, AnExchangeWithoutAValidAnswerIsSaidByItsRequest) {
    static uint8_t length[4] = {0, 0x10, 0, 0};
    const struct {
        const char* name;
        std::function<uint8_t()> request;
        bool silent;
        int damageFirst;
        Bytes answer;
        const char* words;  // nullptr: an answer came
    } cases[] = {
        {"checksum unanswered",
         [] { return M16FlashFuncReq(0, 0x06, 0, length, 2); },
         true,
         0,
         {0xC0},
         "no answer to the target checksum request"},
        {"programming answered damaged",
         [] { return M16FlashProg(18, 0x200, 0x4000, 2); },
         false,
         3,
         {0xA1},
         "no valid answer to the programming request, 3 damaged"},
        {"reset unanswered",
         [] { return M16FlashModeReset(18, 1); },
         true,
         0,
         {0x81},
         "no answer to the reset request"},
        {"erase refused", [] { return M16FlashFlashErase(0, 0x4000, 2); }, false, 0, {0x80}, nullptr},
        {"buffer clear answered after a damaged answer",
         [] { return M16FlashBufferClear(0, 2); },
         false,
         1,
         {0xB0},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        responder = Responder{};
        responder.silent = c.silent;
        responder.damageFirst = c.damageFirst;
        responder.answer = c.answer;
        responder.answer.resize(8, 0);
        Run(c.request);
        std::string words = "untouched";
        EXPECT_EQ(M16FlashNoValidAnswerWords(words), c.words != nullptr);
        EXPECT_EQ(words, c.words != nullptr ? c.words : "untouched");
    }
    // A request given up before its answer came is no failure of the line.
    responder = Responder{};
    responder.silent = true;
    ASSERT_EQ(M16FlashModeReset(18, 3), M16_RUNNING);
    M16FlashDataExchangeReset();
    EXPECT_EQ(M16FlashLastOutcome().ubEnd, M16_END_GIVEN_UP);
    std::string words;
    EXPECT_FALSE(M16FlashNoValidAnswerWords(words));
}

// A function without an argument sends zeros in bytes 4-7, whatever its buffer still holds from
// the answer before; a function with a narrower argument sends zeros in the bytes it does not take.
TEST_F(M16Flash, FunctionRequestSendsOnlyItsArgumentBytes) {
    const struct {
        uint8_t function;
        uint8_t parameter;
        Bytes stale;
        Bytes sent;  // bytes 2-9 of the telegram: request bytes 0-7
    } cases[] = {
        {0x15, 0, {0x00, 0x50, 0x00, 0x00}, {0x40, 2, 0x15, 0, 0, 0, 0, 0}},
        {0x10, 0, {0x78, 0x56, 0x34, 0x12}, {0x40, 2, 0x10, 0, 0, 0, 0, 0}},
        {0x0A, 0, {0x03, 0x00, 0x78, 0x00}, {0x40, 2, 0x0A, 0, 0, 0, 0, 0}},
        {0x0B, 2, {0x03, 0x00, 0x78, 0x00}, {0x40, 2, 0x0B, 2, 0, 0, 0, 0}},
        {0x02, 0, {0x11, 0x22, 0x33, 0x44}, {0x40, 2, 0x02, 0, 0, 0, 0, 0}},
        {0x11, 0, {0x11, 0x22, 0x33, 0x44}, {0x40, 2, 0x11, 0, 0, 0, 0, 0}},
        {0x0C, 0, {0x55, 0x04, 0x66, 0x77}, {0x40, 2, 0x0C, 0, 0, 0x04, 0, 0}},
        {0x0E, 0, {0x32, 0x00, 0x66, 0x77}, {0x40, 2, 0x0E, 0, 0x32, 0x00, 0, 0}},
        {0x0F, 0, {0x00, 0x00, 0x01, 0x00}, {0x40, 2, 0x0F, 0, 0x00, 0x00, 0x01, 0x00}},
        {0x0D, 0, {0xD0, 0x07, 0xE8, 0x03}, {0x40, 2, 0x0D, 0, 0xD0, 0x07, 0xE8, 0x03}},
    };
    responder.answer = {0xC0, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.function));
        uint8_t data[4];
        std::copy(c.stale.begin(), c.stale.end(), data);
        const uint8_t function = c.function;
        const uint8_t parameter = c.parameter;
        EXPECT_EQ(Run([&] { return M16FlashFuncReq(2, function, parameter, data, 0); }), M16_OK);
        ASSERT_EQ(responder.lastRequest.size(), 12u);
        EXPECT_EQ(Bytes(responder.lastRequest.begin() + 2, responder.lastRequest.begin() + 10), c.sent);
        EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    }
}

TEST_F(M16Flash, FullQueueKeepsTheExchangeIdleAndClearedQueueEndsIt) {
    CqDataElement filler{};
    filler.ubKind = CQ_KIND_SDO;
    uint8_t handle = 0;
    for (int i = 0; i < CQ_QUEUE_SIZE; ++i) {
        CqElementCreate(filler, handle);
    }
    EXPECT_EQ(M16FlashBufferClear(2, 0), M16_RUNNING);
    EXPECT_EQ(ubM16FlashDataExchangeState, 0);

    CqComQueueInit();
    EXPECT_EQ(M16FlashBufferClear(2, 0), M16_RUNNING);
    EXPECT_EQ(ubM16FlashDataExchangeState, 1);
    CqComQueueInit();  // the connection is given up under the waiting request
    EXPECT_EQ(M16FlashBufferClear(2, 0), M16_NO_ANSWER);
    EXPECT_EQ(ubM16FlashDataExchangeState, 0);
}

}  // namespace
