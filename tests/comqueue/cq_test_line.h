#pragma once
// A serial line for the queue, framing and request tests: port 1 carries an in-process link
// whose far end (end 1) the test plays, and a tick is the receive-then-handle part of the main
// timer's tick. Time only moves when a test ticks.

#include <cstdint>
#include <vector>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "comqueue/cq_internal.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "support/telegrams.h"
#include "uart/uart.h"

constexpr uint16_t TEST_PORT = 1;

inline uint32_t TestClockMs() {
    return udCqTimerCnt;
}

// What the serial receiver expects on the next ticks; every line starts with data telegrams.
inline uint8_t testRxFormat = CQ_RX_DATA_TELEGRAM;

inline void TestTick() {
    udCqTimerCnt += 2;
    CqReadData(testRxFormat, false);
    CqHandler();
}

struct TestLine {
    SerLink link;

    // A timed line lets bytes travel at the line rate on the tick counter; otherwise every byte
    // arrives at once.
    explicit TestLine(bool timed = false) {
        SerLinkInit(link, timed ? TestClockMs : nullptr);
        link.farEndService = nullptr;
        link.farEndContext = nullptr;
        udCqTimerCnt = 0;
        ubCqDataChannel = CQ_CHANNEL_SERIAL;
        testRxFormat = CQ_RX_DATA_TELEGRAM;
        UserDataRecord settings{};
        settings.uwComPort = TEST_PORT;
        settings.ubNodeNo = 1;
        settings.ubOptions = OPT_CHANNEL_OPEN;
        RecSettingsSet(settings);
        CqComQueueInit();
        CqCanMsg = {};
        SerAttachLink(TEST_PORT, &link);
        UartInitCom(TEST_PORT, 9600);
    }
    ~TestLine() { SerAttachLink(TEST_PORT, nullptr); }
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;

    // Everything the PC side has sent that has arrived at the far end.
    Bytes Sent() {
        Bytes out(4096);
        out.resize(static_cast<size_t>(SerLinkRead(link, 1, out.data(), static_cast<int>(out.size()))));
        return out;
    }
    void Answer(const Bytes& bytes) { SerLinkWrite(link, 1, bytes.data(), static_cast<int>(bytes.size())); }
};
