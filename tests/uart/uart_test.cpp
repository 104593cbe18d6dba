// Serial telegrams byte for byte, and the two receivers against an in-process line.

#include <gtest/gtest.h>

#include <functional>

#include "comqueue/cq_test_line.h"

namespace {

CqCanMsgRecord Message(uint32_t id, const Bytes& data8) {
    CqCanMsgRecord m{};
    m.udCanId = id;
    m.ubCanLen = 8;
    for (int i = 0; i < 8; ++i) {
        m.ubCanData[i] = data8[i];
    }
    return m;
}

Bytes Data(const CqCanMsgRecord& m) {
    return Bytes(m.ubCanData, m.ubCanData + 8);
}

const Bytes kPayload{0x60, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(UartWrite, SdoTelegramsInTheirThreeFormats) {
    TestLine line;
    const CqCanMsgRecord m = Message(0x585, kPayload);

    ASSERT_EQ(UartWriteSDOCanData(TEST_PORT, m, 0), UART_WR_OK);
    EXPECT_EQ(line.Sent(), (Bytes{0x85, 0x05, 0x60, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}));
    ASSERT_EQ(UartWriteSDOCanData(TEST_PORT, m, 7), UART_WR_OK);  // unknown formats write format 0
    EXPECT_EQ(line.Sent().size(), 11u);

    ASSERT_EQ(UartWriteSDOCanData(TEST_PORT, m, 1), UART_WR_OK);
    const Bytes f1 = line.Sent();
    ASSERT_EQ(f1.size(), 13u);
    EXPECT_EQ(Bytes(f1.begin(), f1.begin() + 11), (Bytes{8, 0x85, 0x05, 0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0}));
    const uint16_t check = CRC16calculation(f1.data(), 11);
    EXPECT_EQ(f1[11], check & 0xFF);  // low byte first
    EXPECT_EQ(f1[12], check >> 8);

    ASSERT_EQ(UartWriteSDOCanData(TEST_PORT, m, 2), UART_WR_OK);
    EXPECT_EQ(line.Sent(), SdoTelegram(2, 0, kPayload));
}

// The erase request to CPU 2 of node 1 (address 0x00012345).
TEST(UartWrite, DataTelegramCarriesItsCheckHighByteFirst) {
    TestLine line;
    const uint8_t request[8] = {0x20, 0x02, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00};
    uint16_t check = 0;
    ASSERT_EQ(UartWriteData(TEST_PORT, request, 10, check, 0x601), UART_WR_OK);
    EXPECT_EQ(check, 0x1038);
    EXPECT_EQ(line.Sent(), (Bytes{0x01, 0x06, 0x20, 0x02, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00, 0x10, 0x38}));
}

TEST(UartWrite, BlockGoesOutRawAndBadLengthsOrClosedPortsAreRefused) {
    TestLine line;
    Bytes block(1024);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i * 7);
    }
    uint16_t check = 0xBEEF;
    ASSERT_EQ(UartWriteBlock(TEST_PORT, block.data(), 1024), UART_WR_OK);
    EXPECT_EQ(line.Sent(), block);
    EXPECT_EQ(check, 0xBEEF);

    for (uint16_t length : {0, 1, 1025, 4000}) {
        EXPECT_EQ(UartWriteData(TEST_PORT, block.data(), length, check, 0x601), UART_WR_FAILED);
        EXPECT_EQ(UartWriteBlock(TEST_PORT, block.data(), length), UART_WR_FAILED);
    }
    EXPECT_TRUE(line.Sent().empty());

    UartCloseCom(TEST_PORT);
    EXPECT_EQ(UartWriteData(TEST_PORT, block.data(), 10, check, 0x601), UART_WR_FAILED);
    EXPECT_EQ(UartWriteSDOCanData(TEST_PORT, Message(0x605, kPayload), 0), UART_WR_FAILED);
}

// A receiver under test: -1 stands for the data-telegram receiver, 0..2 for the SDO formats.
uint8_t Read(int format, CqCanMsgRecord& m, uint16_t port = TEST_PORT) {
    return format < 0 ? UartReadData(port, m, 500, false, udCqTimerCnt)
                      : UartReadSDOCanData(port, m, static_cast<uint8_t>(format), udCqTimerCnt);
}

Bytes Telegram(int format, uint16_t id, const Bytes& data8) {
    return format < 0 ? DataTelegram(id, data8) : SdoTelegram(format, id, data8);
}

struct ReceiveCase {
    const char* name;
    int format;
    Bytes bytes;
    uint8_t result;
    uint32_t id;  // expected identifier afterwards (the reader starts from 0x123)
};

Bytes Swapped(Bytes tel, size_t a, size_t b) {
    std::swap(tel[a], tel[b]);
    return tel;
}

Bytes Changed(Bytes tel, size_t at, uint8_t value) {
    tel[at] = value;
    return tel;
}

Bytes WithCheck1(Bytes tel) {
    const uint16_t check = CRC16calculation(tel.data(), 11);
    tel[11] = static_cast<uint8_t>(check);
    tel[12] = static_cast<uint8_t>(check >> 8);
    return tel;
}

TEST(UartRead, WholeTelegramsAndTheirFaults) {
    const Bytes data{0x43, 0x00, 0x20, 0x00, 0x78, 0x56, 0x34, 0x12};
    const ReceiveCase cases[] = {
        {"format 0",
         0,
         {0x85, 0x05, 0x60, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0},
         UART_RX_OK,
         0x585},
        {"format 0 xor", 0, Changed(SdoTelegram(0, 0x585, data), 10, 0), UART_RX_XOR_ERROR, 0x123},
        {"format 1", 1, SdoTelegram(1, 0x585, data), UART_RX_OK, 0x585},
        {"format 1 check high first", 1, Swapped(SdoTelegram(1, 0x585, data), 11, 12), UART_RX_CRC_ERROR,
         0x123},
        {"format 1 length byte", 1, WithCheck1(Changed(SdoTelegram(1, 0x585, data), 0, 7)), UART_RX_LEN_ERROR,
         0x123},
        {"format 2 keeps identifier", 2, SdoTelegram(2, 0, data), UART_RX_OK, 0x123},
        {"format 2 xor", 2, Changed(SdoTelegram(2, 0, data), 8, 0x55), UART_RX_XOR_ERROR, 0x123},
        {"data", -1, DataTelegram(0x585, data), UART_RX_OK, 0x585},
        {"data check low first", -1, Swapped(DataTelegram(0x585, data), 10, 11), UART_RX_CRC_ERROR, 0x123},
        {"format 0 surplus", 0, Bytes(12, 0x11), UART_RX_NOTHING, 0x123},
        {"format 1 surplus", 1, Bytes(14, 0x11), UART_RX_NOTHING, 0x123},
        {"data surplus", -1, Bytes(13, 0x11), UART_RX_NOTHING, 0x123},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestLine line;
        line.Answer(c.bytes);
        CqCanMsgRecord m{};
        m.udCanId = 0x123;
        EXPECT_EQ(Read(c.format, m), c.result);
        EXPECT_EQ(m.udCanId, c.id);
        if (c.result == UART_RX_OK) {
            EXPECT_EQ(Data(m), c.format == 0 ? kPayload : data);
        }
        EXPECT_EQ(SerGetInQLen(TEST_PORT), 0);  // read, or thrown away
    }
}

TEST(UartRead, PortZeroAndSilence) {
    TestLine line;
    CqCanMsgRecord m{};
    for (int format : {-1, 0, 1, 2}) {
        EXPECT_EQ(Read(format, m, 0), UART_RX_READ_ERROR);
        EXPECT_EQ(Read(format, m), UART_RX_NOTHING);
    }
}

TEST(UartRead, SplitTelegramIsCollected) {
    for (int format : {-1, 0, 1, 2}) {
        SCOPED_TRACE(format);
        TestLine line;
        const Bytes tel = Telegram(format, 0x585, kPayload);
        CqCanMsgRecord m{};
        line.Answer(Bytes(tel.begin(), tel.begin() + 5));
        EXPECT_EQ(Read(format, m), UART_RX_NOTHING);
        EXPECT_EQ(SerGetInQLen(TEST_PORT), 5);
        line.Answer(Bytes(tel.begin() + 5, tel.end()));
        EXPECT_EQ(Read(format, m), UART_RX_OK);
        EXPECT_EQ(Data(m), kPayload);
    }
}

// 7 bytes seen at 10 000 and the rest never coming: kept at 12 000, flushed after it.
TEST(UartRead, IncompleteTelegramIsThrownAwayAfterTwoSeconds) {
    for (int format : {-1, 0, 1, 2}) {
        SCOPED_TRACE(format);
        TestLine line;
        CqCanMsgRecord m{};
        udCqTimerCnt = 10000;
        line.Answer(Bytes(7, 0x33));
        EXPECT_EQ(Read(format, m), UART_RX_NOTHING);
        udCqTimerCnt = 12000;
        EXPECT_EQ(Read(format, m), UART_RX_NOTHING);
        EXPECT_EQ(SerGetInQLen(TEST_PORT), 7);
        udCqTimerCnt = 12002;
        EXPECT_EQ(Read(format, m), UART_RX_NOTHING);
        EXPECT_EQ(SerGetInQLen(TEST_PORT), 0);

        line.Answer(Telegram(format, 0x585, kPayload));
        EXPECT_EQ(Read(format, m), UART_RX_OK);
    }
}

// Whenever the receiver starts over (surplus thrown away, port opened again, input emptied by
// someone else), the next telegram gets a fresh watch and is not cut off by the old deadline.
TEST(UartRead, NextTelegramGetsAFreshWatch) {
    const std::pair<const char*, std::function<void(TestLine&)>> restarts[] = {
        {"surplus", [](TestLine& line) { line.Answer(Bytes(20, 0x44)); }},
        {"reopened", [](TestLine&) { UartInitCom(TEST_PORT, 9600); }},
        {"emptied", [](TestLine&) { CqInputBufferEmpty(); }},
    };
    for (int format : {-1, 0, 1, 2}) {
        for (const auto& [name, restart] : restarts) {
            SCOPED_TRACE(::testing::Message() << name << " format " << format);
            TestLine line;
            CqCanMsgRecord m{};
            line.Answer(Bytes(3, 0x33));
            EXPECT_EQ(Read(format, m), UART_RX_NOTHING);  // watch runs until 2000
            udCqTimerCnt = 1000;
            restart(line);
            Read(format, m);
            udCqTimerCnt = 2500;
            const Bytes tel = Telegram(format, 0x585, kPayload);
            line.Answer(Bytes(tel.begin(), tel.begin() + 4));
            EXPECT_EQ(Read(format, m), UART_RX_NOTHING);
            EXPECT_EQ(SerGetInQLen(TEST_PORT), 4);
            line.Answer(Bytes(tel.begin() + 4, tel.end()));
            EXPECT_EQ(Read(format, m), UART_RX_OK);
        }
    }
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Two answers that came back to back (a late answer and the answer to a repeat) are both
// delivered, one per read, in the order they came; neither is thrown away.
TEST(UartRead, AnswersBackToBackAreReadOneByOne) {
    TestLine line;
    const Bytes first{0xB1, 0, 0, 0, 1, 2, 3, 4};
    const Bytes second{0xB1, 0, 0, 0, 5, 6, 7, 8};
    line.Answer(Joined({DataTelegram(0x591, first), DataTelegram(0x591, second), Bytes{0x91, 0x05}}));
    CqCanMsgRecord m{};
    EXPECT_EQ(Read(-1, m), UART_RX_OK);
    EXPECT_EQ(Data(m), first);
    EXPECT_EQ(Read(-1, m), UART_RX_OK);
    EXPECT_EQ(Data(m), second);
    EXPECT_EQ(SerGetInQLen(TEST_PORT), 2);  // the start of a third, collected as it comes
}

// After a damaged answer was thrown away, the rest of a telegram that was still on its way
// comes in front of the next answer. The receiver finds the next answer behind it, however the
// bytes are split over the reads; before, it read twelve bytes across the two, threw them away
// as damaged, and the same happened to every answer after.
TEST(UartRead, ATelegramBehindTheTailOfAnotherIsFound) {
    const Bytes answer = DataTelegram(0x591, kPayload);
    const Bytes tail(answer.begin() + 7, answer.end());  // five bytes
    for (size_t split : {size_t{0}, size_t{3}, size_t{7}, size_t{11}}) {
        SCOPED_TRACE(split);
        TestLine line;
        CqCanMsgRecord m{};
        line.Answer(Changed(answer, 4, 0x99));
        EXPECT_EQ(Read(-1, m), UART_RX_CRC_ERROR);  // damaged: the request is sent again
        line.Answer(tail);
        line.Answer(Bytes(answer.begin(), answer.begin() + static_cast<long>(split)));
        const uint8_t partial = Read(-1, m);
        line.Answer(Bytes(answer.begin() + static_cast<long>(split), answer.end()));
        const uint8_t whole = Read(-1, m);
        EXPECT_EQ(partial, UART_RX_NOTHING);
        EXPECT_EQ(whole, UART_RX_OK);
        EXPECT_EQ(Data(m), kPayload);
        EXPECT_EQ(m.udCanId, 0x591u);
    }
}

// Behind thrown-away bytes, twelve that fail the check wait one read for what may complete a
// telegram; when nothing comes they are reported damaged, so the request goes again at once.
TEST(UartRead, ADamagedAnswerAfterThrownAwayBytesIsStillReported) {
    TestLine line;
    CqCanMsgRecord m{};
    line.Answer(Bytes(13, 0x11));
    EXPECT_EQ(Read(-1, m), UART_RX_NOTHING);  // surplus thrown away
    line.Answer(Changed(DataTelegram(0x591, kPayload), 5, 0x42));
    EXPECT_EQ(Read(-1, m), UART_RX_NOTHING);
    EXPECT_EQ(Read(-1, m), UART_RX_CRC_ERROR);
    EXPECT_EQ(Read(-1, m), UART_RX_NOTHING);
    line.Answer(DataTelegram(0x591, kPayload));
    EXPECT_EQ(Read(-1, m), UART_RX_OK);
}

TEST(UartRead, InputIsIgnoredWhileABlockIsPending) {
    TestLine line;
    CqCanMsgRecord m{};
    line.Answer(DataTelegram(0x585, kPayload));
    EXPECT_EQ(UartReadData(TEST_PORT, m, 500, true, 0), UART_RX_NOTHING);
    EXPECT_EQ(SerGetInQLen(TEST_PORT), 0);
    line.Answer(DataTelegram(0x585, kPayload));
    EXPECT_EQ(UartReadData(TEST_PORT, m, 500, false, 0), UART_RX_OK);
}

TEST(UartCom, OpenCloseAndOutputQueue) {
    TestLine line(true);
    EXPECT_EQ(UartInitCom(0, 9600), 1);
    EXPECT_EQ(UartInitCom(TEST_PORT, 19200), 0);
    EXPECT_EQ(line.link.udBaud[0], 19200u);
    EXPECT_EQ(UartWaitOutQueueEmpty(TEST_PORT), 0);
    const Bytes block(100, 0x5A);
    UartWriteBlock(TEST_PORT, block.data(), 100);
    EXPECT_NE(UartWaitOutQueueEmpty(TEST_PORT), 0);
    udCqTimerCnt += 60;  // 100 bytes at 19 200 baud take 52 ms
    EXPECT_EQ(UartWaitOutQueueEmpty(TEST_PORT), 0);
    EXPECT_EQ(UartCloseCom(TEST_PORT), 0);
    EXPECT_FALSE(SerIsOpen(TEST_PORT));
}

}  // namespace
