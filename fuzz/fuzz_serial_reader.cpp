// Feeds arbitrary bytes from the line to the serial receivers, through an in-process link on
// COM1, as the main timer does: the tick counter moves, the queue reads at most one telegram
// (UartReadData, or UartReadSDOCanData in format 0, 1 or 2) and delivers it, the handler
// settles or re-sends the element that waits. Nothing may read past a buffer, loop or hang.
//
// Input: one mode byte, then chunks of [count][ms][count bytes]: the bytes arrive at the PC,
// then the clock moves by ms (at least one tick) with a tick every 2 ms.
//   mode bits 0-1: receiver (0 data telegrams, 1-3 SDO formats 0-2)
//   mode bit 2: a block is being sent (input thrown away)
//   mode bit 3: an SDO waits instead of a bootloader request
//   mode bits 4-7: the waiting element's retry limit

#include <cstddef>
#include <cstdint>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "comqueue/cq_internal.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "uart/uart.h"

namespace {

constexpr uint16_t FUZZ_PORT = 1;
constexpr uint8_t FUZZ_NODE = 17;

SerLink fuzzLink;
uint8_t fuzzRxFormat = CQ_RX_DATA_TELEGRAM;
bool fuzzBlockPending = false;

uint32_t FuzzClock() {
    return udCqTimerCnt;
}

void FuzzSetUp(uint8_t mode) {
    SerLinkInit(fuzzLink, FuzzClock);
    udCqTimerCnt = 0;
    ubCqDataChannel = CQ_CHANNEL_SERIAL;
    fuzzRxFormat = (mode & 0x03) == 0 ? CQ_RX_DATA_TELEGRAM : static_cast<uint8_t>((mode & 0x03) - 1);
    fuzzBlockPending = (mode & 0x04) != 0;
    UserDataRecord settings{};
    settings.uwComPort = FUZZ_PORT;
    settings.ubNodeNo = FUZZ_NODE;
    settings.ubOptions = OPT_CHANNEL_OPEN;
    RecSettingsSet(settings);
    CqComQueueInit();
    CqCanMsg = {};
    SerAttachLink(FUZZ_PORT, &fuzzLink);
    UartInitCom(FUZZ_PORT, 38400);
    SerLinkSetBaud(fuzzLink, 1, 38400);

    CqDataElement element{};
    element.ubKind = (mode & 0x08) ? CQ_KIND_SDO : CQ_KIND_REQUEST;
    element.ubSdoCmd = 0x40;
    element.uwSdoIndex = 0x2000;
    element.ubNode = FUZZ_NODE;
    element.ubMaxRetries = static_cast<uint8_t>(mode >> 4);
    element.udTimeoutMs = 50;
    element.uwComPort = FUZZ_PORT;
    element.ubTelFormat = static_cast<uint8_t>((mode & 0x03) == 0 ? 0 : (mode & 0x03) - 1);
    element.ubTxData[0] = 0x40;
    element.ubTxData[2] = 0x0A;
    uint8_t handle = 0;
    CqElementCreate(element, handle);
}

void FuzzTick() {
    udCqTimerCnt += 2;
    CqReadData(fuzzRxFormat, fuzzBlockPending);
    CqHandler();
    // The far end never reads: keep what the PC sent from piling up.
    SerLinkFlushIn(fuzzLink, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    FuzzSetUp(data[0]);
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t count = data[at];
        const uint32_t ms = data[at + 1];
        at += 2;
        const size_t take = count <= size - at ? count : size - at;
        SerLinkWrite(fuzzLink, 1, data + at, static_cast<int>(take));
        at += take;
        for (uint32_t t = 0; t < (ms < 2 ? 2 : ms); t += 2) {
            FuzzTick();
        }
    }
    // Let every watch and time-out run out.
    for (int t = 0; t < 1100; ++t) {
        FuzzTick();
    }
    SerAttachLink(FUZZ_PORT, nullptr);
    return 0;
}
