// The node against the wire format: telegram bytes, answer codes and layouts, check values,
// flash behaviour, line speed and the receiver's time limits.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/rec_crc.h"
#include "sim_harness.h"

namespace {

// The expected answers in the tests below come from these values: function 0x0A answers 4, 0, 123,
// 0 (minor, then major, low byte first), and four units of 256 bytes give the 1024-byte block.
// Only CPU 0 is set up here, so a test that asks for two CPUs has to set the second one's index
// itself.
SimNodeConfig BootNode(int cpus = 1) {
    SimNodeConfig config = SimDefaultConfig(cpus);
    config.bStartInBoot = true;
    SimCpuSetName(config.cpu[0], "ZQ1-M300");
    config.cpu[0].uwBootMajor = 123;
    config.cpu[0].uwBootMinor = 4;
    config.cpu[0].ubBlockUnits = 4;
    return config;
}

// Fills the programming buffer through four-byte writes, from offset 0.
void FillBuffer(SimHarness& h, uint8_t cpu, const Bytes& data) {
    // Request 0x30 sets the whole buffer to 0xFF, so bytes of an earlier fill cannot survive
    // behind shorter data. A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(h.Exchange(Request(0x30, cpu)).value()[0], 0xB0);
    for (size_t offset = 0; offset < data.size(); offset += 4) {
        // The last write may have fewer than four bytes left and is padded with 0xFF, the value a
        // cleared buffer holds. Nine bytes take three writes, the last carrying one data byte and
        // three of padding.
        uint8_t four[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(four, data.data() + offset, std::min<size_t>(4, data.size() - offset));
        // Bytes 2 and 3 carry the buffer offset, low byte first, and bytes 4 to 7 the data.
        const Payload write = {0x31,
                               cpu,
                               static_cast<uint8_t>(offset),
                               static_cast<uint8_t>(offset >> 8),
                               four[0],
                               four[1],
                               four[2],
                               four[3]};
        ASSERT_EQ(h.Exchange(write).value()[0], 0xB1);
    }
}

TEST(SimWire, EraseRequestTelegramBytesAreObeyed) {
    SimNodeConfig config = BootNode(2);
    config.ubNodeNo = 1;
    config.cpu[1].ubIndex = 1;  // answers at 1 + 1 = 2
    SimHarness h(config);
    // Zeros on both sides of the range to be erased make an erase that starts too early or runs
    // too far visible.
    const Bytes marked(0x200, 0x00);
    ASSERT_TRUE(SimCpuWriteMemory(h.Node(), 1, 0x12300, marked.data(), 0x200));
    // The erase request carries only an address; its size has to be set beforehand with function
    // 0x0F.
    ASSERT_EQ(h.Exchange(Function(2, 0x0F, 0x100)).value()[0], 0xC0);

    const Bytes telegram = DataTelegram(0x601, Request(0x20, 2, 0x00012345));
    // Two identifier bytes, eight payload bytes and two check bytes. Identifier 0x601 and address
    // 0x12345 both go low byte first, as 01 06 and 45 23 01 00.
    EXPECT_EQ(telegram, (Bytes{0x01, 0x06, 0x20, 0x02, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00, 0x10, 0x38}));
    // Sent and collected raw, so that the identifier bytes of the answer can be compared too.
    h.Send(telegram);
    const Bytes answer = h.Collect(12, 300);
    ASSERT_EQ(answer.size(), 12u);
    // Node 1 answers under 0x581, low byte first. The answer code 0xA0 is request 0x20 with bit 7
    // set, the pattern that accepted requests follow in the table further down.
    EXPECT_EQ(answer[0], 0x81);
    EXPECT_EQ(answer[1], 0x05);
    EXPECT_EQ(answer[2], 0xA0);
    EXPECT_TRUE(DataTelegramCheckOk(answer));

    uint8_t mem[0x200];
    ASSERT_TRUE(SimCpuReadMemory(h.Node(), 1, 0x12300, mem, sizeof mem));
    for (int i = 0; i < 0x200; ++i) {
        // The erase starts at the exact address, not at a rounded one: 0x12345 - 0x12300 = 0x45,
        // and 0x100 bytes on is 0x145, the first byte left alone.
        const bool erased = i >= 0x45 && i < 0x145;
        ASSERT_EQ(mem[i], erased ? 0xFF : 0x00) << "offset " << i;
    }
}

TEST(SimWire, SdoWriteAnswerFromNode5IsTheFormat0Telegram) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.ubNodeNo = 5;
    config.ubSdoVariant = 2;  // format 0, object 0x2000, 4-byte write of 0xA0000
    SimHarness h(config);
    h.Send(SdoTelegram(0, 0x605, {0x23, 0x00, 0x20, 0x00, 0x00, 0x00, 0x0A, 0x00}));
    // This answer is eleven bytes long, with a single check byte that equals the XOR of the ten
    // before it: 0x85 ^ 0x05 = 0x80, ^ 0x60 = 0xE0, ^ 0x20 = 0xC0.
    EXPECT_EQ(h.Collect(11, 300), (Bytes{0x85, 0x05, 0x60, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}));
}

// One row of the table below: a request, the first byte of its answer and, where given, the
// answer's last four payload bytes.
struct AnswerCase {
    const char* what;
    Payload request;
    uint8_t code;
    Bytes data;  // answer bytes 4-7; empty = not compared
};

TEST(SimWire, EveryRequestAnswersWithItsCodeAndLayout) {
    SimHarness h(BootNode());
    // All rows run in order on one node, so the order matters. The checksum needs its start and
    // begin rows first, and the buffer reads rely on the clear before them. The read at 0xFC sees
    // 0xFF because its offset is one byte, 252, while the earlier write went to 0x03FC. Rows that
    // would change the line speed or announce a real block must be refused, or the rows after them
    // would go unanswered.
    const AnswerCase cases[] = {
        {"no operation", Request(0x00, 0), 0x80, {}},
        {"status, nothing loaded", Request(0x02, 0), 0x82, {0, 0, 0, 0}},
        {"bootloader version: index, number", Function(0, 0x0A), 0xC0, {4, 0, 123, 0}},
        {"block size in 256-byte units at byte 5", Function(0, 0x10), 0xC0, {0, 4, 0, 0}},
        {"application start", Function(0, 0x14), 0xC0, {0x00, 0x40, 0x00, 0x00}},
        {"information block", Function(0, 0x15), 0xC0, {0x00, 0x20, 0x00, 0x00}},
        {"name, first half", Request(0x22, 0, 0x2018, 4), 0xA2, {'Z', 'Q', '1', '-'}},
        {"name, second half", Request(0x22, 0, 0x201C, 4), 0xA2, {'M', '3', '0', '0'}},
        {"empty application start", Request(0x22, 0, 0x4000, 4), 0xA2, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"empty application version", Function(0, 0x11), 0xC0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"empty application length", Function(0, 0x12), 0xC0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"empty header checksum", Function(0, 0x13), 0xC0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"block time limits", Function(0, 0x0D, 0x03E807D0), 0xC0, {}},
        {"request time limit", Function(0, 0x0E, 50), 0xC0, {}},
        {"erase size", Function(0, 0x0F, 0x1000), 0xC0, {}},
        {"checksum start", Function(0, 0x00, 0x4000), 0xC0, {}},
        {"checksum begin", Function(0, 0x02), 0xC0, {}},
        {"checksum of erased flash", Function(0, 0x06, 0), 0xC0, {0, 0, 0, 0}},
        {"buffer clear", Request(0x30, 0), 0xB0, {}},
        {"buffer write at the last four bytes", Request(0x31, 0, 0x44332211, 0xFC, 0x03), 0xB1, {}},
        {"buffer read", Request(0x32, 0, 0, 0x00, 4), 0xB2, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"block announcement of nothing", Request(0x33, 0, 0, 0, 0), 0xB3, {}},
        {"gateway time-out", Request(0x70, 7, 100), 0xF0, {}},
        {"unknown request", Request(0x55, 0), 0xFF, {1, 0, 0, 0}},
        {"unknown function", Function(0, 0x99), 0xFF, {1, 0, 0, 0}},
        {"update start outside the update program", Request(0xF0, 0), 0xFF, {1, 0, 0, 0}},
        {"speed code 3", Function(0, 0x0B, 0, 3), 0xFF, {2, 0, 0, 0}},
        {"read past the end of flash", Request(0x22, 0, 0x3FFFE, 4), 0xFF, {2, 0, 0, 0}},
        {"read of more than 4 bytes", Request(0x22, 0, 0x4000, 5), 0xFF, {2, 0, 0, 0}},
        {"buffer write past the buffer", Request(0x31, 0, 0, 0xFD, 0x03), 0xFF, {2, 0, 0, 0}},
        {"block past the buffer", Request(0x33, 0, 0x0101, 0x00, 0x04), 0xFF, {2, 0, 0, 0}},
        {"checksum past the end of flash", Function(0, 0x06, 0x40000), 0xFF, {2, 0, 0, 0}},
        {"CRC-16 over more than the buffer", Function(0, 0x0C, 0x0500), 0xFF, {2, 0, 0, 0}},
        {"erase in the bootloader", Request(0x20, 0, 0x2000), 0xFF, {3, 0, 0, 0}},
        {"program in the bootloader", Request(0x21, 0, 0x1000, 4, 0), 0xFF, {3, 0, 0, 0}},
        {"program more than the buffer", Request(0x21, 0, 0x4000, 0x01, 0x04), 0xFF, {2, 0, 0, 0}},
        {"buffer read, offset in one byte", Request(0x32, 0, 0, 0xFC, 4), 0xB2, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"buffer read of more than 4 bytes", Request(0x32, 0, 0, 0, 5), 0xFF, {2, 0, 0, 0}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = h.Exchange(c.request);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ((*answer)[0], c.code);
        // A refusal has the same code, 0xFF, whatever was asked, so it repeats the CPU number in
        // byte 1 and the request code in byte 2. The reason is in byte 4: in this table 1 for
        // unknown or not possible here, 2 for out of range, 3 for the bootloader's area.
        if (c.code == 0xFF) {
            EXPECT_EQ((*answer)[1], c.request[1]);
            EXPECT_EQ((*answer)[2], c.request[0]);
        }
        if (!c.data.empty()) {
            EXPECT_EQ(Tail(*answer), c.data);
        }
    }
    const SimNodeDump dump = h.Dump();
    // The limits set by the rows above must have been stored. 0x03E807D0 splits into a low half of
    // 0x07D0 = 2000 and a high half of 0x03E8 = 1000.
    EXPECT_EQ(dump.cpu[0].uwTime1, 50);
    EXPECT_EQ(dump.cpu[0].uwTime4, 2000);
    EXPECT_EQ(dump.cpu[0].uwTime5, 1000);
    EXPECT_EQ(dump.cpu[0].udFunctions[0x0A], 1u);
    // Refused requests count as well: three memory reads in the table succeed and two are refused.
    // Adding a 0x22 row changes this number.
    EXPECT_EQ(dump.cpu[0].udRequests[0x22], 5u);
}

// A byte that a request or function does not take must be 0: a tool that leaves the previous
// request's bytes in place is refused with reason 6, and nothing is done.
TEST(SimWire, UnusedArgumentBytesMustBeZero) {
    SimHarness h(BootNode());
    const struct {
        const char* what;
        Payload request;
    } cases[] = {
        {"information block with an old address", Function(0, 0x15, 0x00005000)},
        {"block size with an old checksum", Function(0, 0x10, 0x12345678)},
        {"bootloader version with a parameter", Function(0, 0x0A, 0, 1)},
        {"line speed with bytes 4-7", Function(0, 0x0B, 0x00780003, 2)},
        {"block check with byte 4", Function(0, 0x0C, 0x00000401)},
        {"request time limit with bytes 6-7", Function(0, 0x0E, 0x00010032)},
        {"checksum begin with an argument", Function(0, 0x02, 1)},
        {"buffer clear with an argument", Request(0x30, 0, 1)},
        {"read with byte 3", Request(0x22, 0, 0x4000, 4, 1)},
        {"block announcement with byte 6", Request(0x33, 0, 0x00010000)},
        {"erase with bytes 2-3", Request(0x20, 0, 0x8000, 1)},
    };
    // The rows share one node, so a request wrongly obeyed also upsets the rows after it: a speed
    // change would leave them unanswered, and an accepted block announcement would swallow the
    // next telegram as data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = h.Exchange(c.request);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ((*answer)[0], 0xFF);
        EXPECT_EQ((*answer)[2], c.request[0]);
        EXPECT_EQ(Tail(*answer), (Bytes{6, 0, 0, 0}));
    }
    // The last row holds a valid application address, so only the stray byte 3 keeps it from
    // erasing. The count shows that the check comes before the action.
    EXPECT_EQ(h.Dump().cpu[0].udEraseCount, 0u);
}

TEST(SimWire, FunctionLeftUnsupportedIsRefused) {
    SimNodeConfig config = BootNode();
    config.cpu[0].bNoBootInfoFunction = true;
    SimHarness h(config);
    // The table above gets 0xC0 for this same function, so the refusal comes from the
    // configuration flag alone.
    EXPECT_EQ(h.Exchange(Function(0, 0x15)).value()[0], 0xFF);
}

TEST(SimWire, TargetChecksumsMatchTheCheckValues) {
    SimHarness h(BootNode());
    const Bytes text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    FillBuffer(h, 0, text);
    // A local copy of what the node's buffer should hold: the nine characters, then the 0xFF left
    // by the clear. The CRC-16 covers that filler too.
    Bytes buffer(1024, 0xFF);
    std::copy(text.begin(), text.end(), buffer.begin());
    auto crc16 = h.Exchange(Function(0, 0x0C, 0x0100));  // bytes 4-7 = 0, 1, 0, 0: one 256-byte unit
    EXPECT_EQ(Le16(crc16->data() + 4), CRC16calculation(buffer.data(), 256));
    crc16 = h.Exchange(Function(0, 0x0C, 0x0400));  // transfer length 0x0400: 1024 bytes
    EXPECT_EQ(Le16(crc16->data() + 4), CRC16calculation(buffer.data(), 1024));

    // The CRC-16 is taken over the buffer, but the checksum functions read flash, so the nine
    // bytes are programmed first. Start address and begin then come before the first length.
    ASSERT_EQ(h.Exchange(Request(0x21, 0, 0x4000, 9, 0)).value()[0], 0xA1);
    ASSERT_EQ(h.Exchange(Function(0, 0x00, 0x4000)).value()[0], 0xC0);
    ASSERT_EQ(h.Exchange(Function(0, 0x02)).value()[0], 0xC0);
    EXPECT_EQ(Le32(h.Exchange(Function(0, 0x06, 9))->data() + 4), 0x89A1897Fu);
    EXPECT_EQ(Le32(h.Exchange(Function(0, 0x06, 5))->data() + 4), 0xFA8A0CDBu);
}

TEST(SimWire, MemoryReadReturnsBytesInAddressOrder) {
    SimHarness h(BootNode());
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_TRUE(SimCpuWriteMemory(h.Node(), 0, 0x8000, bytes, 4));
    const auto answer = h.Exchange(Request(0x22, 0, 0x8000, 4));
    EXPECT_EQ(Tail(*answer), (Bytes{0x11, 0x22, 0x33, 0x44}));
    // A read shorter than four bytes fills the rest of the answer with zeros, not with the bytes
    // that follow in memory.
    EXPECT_EQ(Tail(*h.Exchange(Request(0x22, 0, 0x8001, 2))), (Bytes{0x22, 0x33, 0x00, 0x00}));
}

TEST(SimWire, FlashOnlyClearsBitsAndProgrammingChecksTheReadBack) {
    SimHarness h(BootNode());
    FillBuffer(h, 0, {0xF0, 0x0F, 0x55, 0xAA});
    ASSERT_EQ(h.Exchange(Request(0x21, 0, 0x4000, 4, 0)).value()[0], 0xA1);
    // Programming over it without erasing: 0x0F over 0xF0 would need bits set again.
    FillBuffer(h, 0, {0x0F, 0x0F, 0x55, 0x00});
    const auto refused = h.Exchange(Request(0x21, 0, 0x4000, 4, 0));
    EXPECT_EQ((*refused)[0], 0xFF);
    EXPECT_EQ((*refused)[4], 4);  // read-back differs
    // The refused programming has still changed the flash, as each byte becomes old AND new: 0xF0
    // & 0x0F = 0x00, 0x0F & 0x0F = 0x0F, 0x55 & 0x55 = 0x55, 0xAA & 0x00 = 0x00. The first byte
    // was meant to be 0x0F, hence the refusal.
    EXPECT_EQ(Tail(*h.Exchange(Request(0x22, 0, 0x4000, 4))), (Bytes{0x00, 0x0F, 0x55, 0x00}));
    // Clearing more bits is fine.
    FillBuffer(h, 0, {0x00, 0x01, 0x00, 0x00});
    // Accepted because each new byte only clears bits of the old one, such as 0x0F to 0x01, so the
    // read-back equals the buffer.
    EXPECT_EQ(h.Exchange(Request(0x21, 0, 0x4000, 4, 0)).value()[0], 0xA1);
    ASSERT_EQ(h.Exchange(Function(0, 0x0F, 0x1000)).value()[0], 0xC0);
    ASSERT_EQ(h.Exchange(Request(0x20, 0, 0x4000)).value()[0], 0xA0);
    EXPECT_EQ(Tail(*h.Exchange(Request(0x22, 0, 0x4000, 4))), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(h.Dump().cpu[0].udEraseCount, 1u);
}

TEST(SimWire, SpeedChangeIsAnsweredAtTheOldRateThenTheLineFollows) {
    SimHarness h(BootNode());
    ASSERT_EQ(h.Exchange(Function(0, 0x0B, 0, 2)).value()[0], 0xC0);  // read at 9600
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value());          // 9600 is garbage now
    h.SetPcBaud(38400);
    EXPECT_EQ(h.Exchange(Function(0, 0x0A)).value()[0], 0xC0);
    EXPECT_EQ(h.Dump().udLineBaud, 38400u);

    // Firmware-load mode is answered at 38400 and drops the line to 9600.
    EXPECT_EQ(h.Exchange(Request(0x03, 0)).value()[0], 0x83);
    // The PC is still at 38400 while the node has gone back to 9600, so this request is lost. It
    // must be sent before SetPcBaud to show that the rate really dropped.
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value());
    h.SetPcBaud(9600);
    EXPECT_EQ(h.Exchange(Function(0, 0x0A)).value()[0], 0xC0);
    EXPECT_TRUE(h.Dump().cpu[0].bFwLoad);
    // The status reads 1 now; the table above expects 0 from a node with nothing loaded.
    EXPECT_EQ(Le32(h.Exchange(Request(0x02, 0))->data() + 4), 1u);
}

// The node is served only when the PC touches the line, on its 2 ms ticks, yet it takes a request
// when its last byte arrived and answers its delay later: the answer is whole on the first tick
// at or after the two telegrams' line time plus the delay, not a tick or two after that.
TEST(SimWire, AnswerIsWholeOnTheFirstTickAfterLineTimeAndDelay) {
    struct Case {
        uint32_t baud;
        uint8_t cpu;     // a further CPU answers 1 ms later
        uint32_t dueMs;  // 24 bytes at floor(10^7 / baud) us + 1 (+1) ms, up to the next tick
    };
    // At 9600 Bd a byte takes 1041 us, so 24 bytes take 24984 us; with the 1 ms delay that is
    // 25.984 ms, and the next 2 ms tick is 26. At 38400 Bd it is 24 * 260 + 1000 = 7240 us, so 8.
    // CPU 18 (node 17, index 1) adds 1 ms: 8240 us, so 10.
    const Case cases[] = {{9600, 0, 26}, {19200, 0, 14}, {38400, 0, 8}, {38400, 18, 10}};
    for (const Case& c : cases) {
        SimNodeConfig config = BootNode(2);
        config.ubNodeNo = 17;
        config.cpu[1].ubIndex = 1;
        config.udStartBaud = c.baud;
        SimHarness h(config);
        const uint32_t sent = h.Now();
        h.Send(DataTelegram(0x611, Function(c.cpu, 0x0A)));
        uint32_t whole = 0;
        for (int step = 0; step < 50 && whole == 0; ++step) {
            h.Step(2);
            // Looks at the queue length without reading, so the time is taken on the tick when the
            // twelfth byte is there. If that does not happen within 100 ms, whole stays 0 and the
            // comparison fails.
            whole = SerLinkInQLen(h.link, 0) == 12 ? h.Now() - sent : 0;
        }
        EXPECT_EQ(whole, c.dueMs) << c.baud << " Bd, cpu " << int(c.cpu);
    }
}

TEST(SimWire, IncompleteTelegramIsThrownAwayAfterTheRequestTimeLimit) {
    SimHarness h(BootNode());
    const Bytes probe = DataTelegram(0x601, Function(0, 0x0A));
    h.Send(Bytes(probe.begin(), probe.begin() + 5));
    h.Step(60);  // past the default 50 ms
    // If the five old bytes were still held, this telegram would be appended to them and cut at
    // the wrong place.
    EXPECT_EQ(h.Exchange(Function(0, 0x0A)).value()[0], 0xC0);

    // Within a longer limit the pieces make one telegram.
    ASSERT_EQ(h.Exchange(Function(0, 0x0E, 200)).value()[0], 0xC0);
    h.Send(Bytes(probe.begin(), probe.begin() + 5));
    h.Step(60);
    h.Send(Bytes(probe.begin() + 5, probe.end()));
    EXPECT_EQ(h.Collect(12, 100).size(), 12u);
    // Only the first fragment counts as an error; the telegram completed within the longer limit
    // does not.
    EXPECT_EQ(h.Dump().udFramingErrors, 1u);
}

TEST(SimWire, BadCheckOrForeignIdentifierGetsNoAnswer) {
    SimHarness h(BootNode());
    Bytes bad = DataTelegram(0x601, Function(0, 0x0A));
    // This spoils the telegram only because its two check bytes differ; with equal ones the swap
    // would change nothing.
    std::swap(bad[10], bad[11]);  // check low byte first
    h.Send(bad);
    EXPECT_TRUE(h.Collect(12, 100).empty());
    // The check is valid here, so the identifier, which belongs to node 2, is the only reason for
    // the silence.
    h.Send(DataTelegram(0x602, Function(0, 0x0A)));
    EXPECT_TRUE(h.Collect(12, 100).empty());
    EXPECT_EQ(h.Exchange(Function(0, 0x0A)).value()[0], 0xC0);
}

TEST(SimWire, BlockThatDoesNotComeInTimeIsAbandoned) {
    SimHarness h(BootNode());
    ASSERT_EQ(h.Exchange(Function(0, 0x0D, (300u << 16) | 100u)).value()[0],
              0xC0);  // first byte 100, whole 300
    // Announces 256 bytes for buffer offset 0. From here on the node takes what arrives as block
    // data until the block is complete or a limit runs out.
    ASSERT_EQ(h.Exchange(Request(0x33, 0, 256u, 0, 0)).value()[0], 0xB3);
    h.Step(120);
    EXPECT_EQ(h.Exchange(Function(0, 0x0A)).value()[0], 0xC0);  // a request again, not block bytes

    // A block that starts but stalls: the rest of it is not taken as block data.
    ASSERT_EQ(h.Exchange(Request(0x33, 0, 256u, 0, 0)).value()[0], 0xB3);
    // The first byte comes well within its 100 ms, so here it is the 300 ms limit for the whole
    // block that has to end the wait for the other 156 bytes.
    h.Send(Bytes(100, 0x00));
    h.Step(320);
    EXPECT_EQ(h.Exchange(Function(0, 0x0A)).value()[0], 0xC0);
    // The bytes that did arrive stay in the buffer, up to offset 99. Offset 100 still holds 0xFF,
    // which shows that the request sent after the stall was not stored as block data.
    EXPECT_EQ(Tail(*h.Exchange(Request(0x32, 0, 0, 96, 4))), (Bytes{0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Tail(*h.Exchange(Request(0x32, 0, 0, 100, 4))), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
