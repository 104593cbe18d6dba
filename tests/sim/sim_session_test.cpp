// Whole exchanges as the tool makes them: switching the application into its bootloader,
// connecting, programming in both transfer modes, verifying, resetting; several CPUs behind the
// first; the bootloader update.

#include <gtest/gtest.h>

#include "records/rec_crc.h"
#include "sim_harness.h"

namespace {

// A missing answer becomes 0, which matches none of the expected codes, so a time-out shows up as
// an ordinary failed comparison.
uint8_t Code(const std::optional<Payload>& answer) {
    return answer.has_value() ? (*answer)[0] : 0;
}

// Block mode: clear, announce, raw bytes, CRC-16 of the buffer, program.
void ProgramBlockMode(SimHarness& h, uint8_t cpu, uint32_t address, const uint8_t* data, uint16_t size) {
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_EQ(Code(h.Exchange(Request(0x30, cpu))), 0xB0);
    ASSERT_EQ(Code(h.Exchange(Request(0x33, cpu, static_cast<uint32_t>(size), 0, 0))), 0xB3);
    // The data goes out bare, without telegram or answer, so the checksum request that follows is
    // the first sign that it arrived.
    h.Send(Bytes(data, data + size));
    // The low byte of the size is masked off, so the size has to be a multiple of 256 to be passed
    // on whole: 1024 stays 0x0400.
    const auto crc = h.Exchange(Function(cpu, 0x0C, static_cast<uint32_t>(size & 0xFF00)), 2000);
    ASSERT_EQ(Code(crc), 0xC0);
    ASSERT_EQ(Le16(crc->data() + 4), CRC16calculation(data, size));
    // The target address travels in bytes 4 to 7 and the size in bytes 2 and 3, low byte first:
    // 256 becomes 00 01.
    ASSERT_EQ(Code(h.Exchange(
                  Request(0x21, cpu, address, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)))),
              0xA1);
}

// Four-byte mode: clear, one write per 4 bytes, program.
void ProgramFourByteMode(SimHarness& h, uint8_t cpu, uint32_t address, const uint8_t* data, uint16_t size) {
    ASSERT_EQ(Code(h.Exchange(Request(0x30, cpu))), 0xB0);
    // Size must be a multiple of 4, because each pass reads data up to offset + 3. The offset
    // counts from the start of the buffer, not from the target address, which is named only in the
    // final program request.
    for (uint16_t offset = 0; offset < size; offset += 4) {
        const Payload write = {0x31,
                               cpu,
                               static_cast<uint8_t>(offset),
                               static_cast<uint8_t>(offset >> 8),
                               data[offset],
                               data[offset + 1],
                               data[offset + 2],
                               data[offset + 3]};
        ASSERT_EQ(Code(h.Exchange(write)), 0xB1);
    }
    ASSERT_EQ(Code(h.Exchange(
                  Request(0x21, cpu, address, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)))),
              0xA1);
}

// Takes three requests in this order: function 0x00 with the address, 0x02, then 0x06 with the
// length, whose answer holds the checksum. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value. Without a last answer the result is 0.
uint32_t TargetCrc(SimHarness& h, uint8_t cpu, uint32_t address, uint32_t length) {
    EXPECT_EQ(Code(h.Exchange(Function(cpu, 0x00, address))), 0xC0);
    EXPECT_EQ(Code(h.Exchange(Function(cpu, 0x02))), 0xC0);
    const auto answer = h.Exchange(Function(cpu, 0x06, length), 1000);
    EXPECT_EQ(Code(answer), 0xC0);
    return answer.has_value() ? Le32(answer->data() + 4) : 0;
}

// Follows one CPU from its application into the bootloader, through programming and back. The PC
// speed has to follow the node twice: up to 38400 before programming, and down to 9600 after the
// reset.
TEST(SimSession, SwitchConnectProgramVerifyReset) {
    SimNodeConfig config = SimDefaultConfig(1);
    SimCpuSetName(config.cpu[0], "ZQ1-M300");
    config.cpu[0].ubBlockUnits = 1;
    config.ubSdoVariant = 0;  // format 2, 2-byte write of 0xA0 to 0x2000
    SimHarness h(config);

    // The running application does not speak the bootloader protocol.
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value());
    // Switch: probe read, then the command write.
    EXPECT_EQ(h.Sdo(2, {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0}), (Payload{0x4B, 0x00, 0x20, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(h.Sdo(2, {0x2B, 0x00, 0x20, 0x00, 0xA0, 0, 0, 0}),
              (Payload{0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0}));
    // The node needs time to change over before it answers bootloader requests; the other tests
    // allow it 200 ms.
    h.Step(5000);

    // Probe, firmware-load mode, versions and limits, application data, name.
    const auto probe = h.Exchange(Function(0, 0x0A), 700);
    // Stops the test here if the bootloader is silent, since the lines below read their answers
    // directly.
    ASSERT_EQ(Code(probe), 0xC0);
    EXPECT_EQ(Code(h.Exchange(Request(0x03, 0), 400)), 0x83);
    h.Step(2000);
    const auto version = h.Exchange(Function(0, 0x0A));
    EXPECT_EQ(Le16(version->data() + 6), 1);  // number
    EXPECT_EQ(Le16(version->data() + 4), 0);  // index
    // Two 16-bit values share the argument, 1000 in the upper half and 2000 in the lower, so bytes
    // 4 to 7 are D0 07 E8 03.
    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0D, (1000u << 16) | 2000u))), 0xC0);
    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0E, 50))), 0xC0);
    EXPECT_EQ(Le32(h.Exchange(Function(0, 0x14))->data() + 4), 0x4000u);
    EXPECT_EQ(Le32(h.Exchange(Function(0, 0x15))->data() + 4), 0x2000u);
    // Request 0x22 reads memory, with the address in the argument and the byte count in byte 2.
    // The four characters are compared as one number, and they are the start of the name set in
    // the configuration.
    EXPECT_EQ(Le32(h.Exchange(Request(0x22, 0, 0x2018, 4))->data() + 4),
              Le32(reinterpret_cast<const uint8_t*>("ZQ1-")));
    // No application header is in place yet, so the one found in the dump further down can only
    // come from the programming.
    EXPECT_NE(Le32(h.Exchange(Request(0x22, 0, 0x4000, 4))->data() + 4),
              Le32(reinterpret_cast<const uint8_t*>("QX-U")));
    // Byte 5 returns ubBlockUnits from the configuration.
    EXPECT_EQ((*h.Exchange(Function(0, 0x10)))[5], 1);

    // Up to 38400.
    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0B, 0, 2))), 0xC0);
    // The PC changes only after the answer is in, because that answer still arrives at the old
    // speed.
    h.SetPcBaud(38400);

    // Erase, one block in block mode, one in four-byte mode.
    const Bytes image = AppImage(512, 2, 77);
    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0F, 0x1000))), 0xC0);
    EXPECT_EQ(Code(h.Exchange(Request(0x20, 0, 0x4000), 2000)), 0xA0);
    ProgramBlockMode(h, 0, 0x4000, image.data(), 256);
    // The second half of the 512 bytes goes to 0x4000 + 256 = 0x4100. Its buffer offsets start at
    // 0 again.
    ProgramFourByteMode(h, 0, 0x4100, image.data() + 256, 256);

    // The target's checksum over the programmed range is that of the bytes sent.
    EXPECT_EQ(TargetCrc(h, 0, 0x4008, 504), CRC32calculation(image.data() + 8, 504, 0));
    const auto app = h.Exchange(Function(0, 0x11));
    EXPECT_EQ(Le16(app->data() + 4), 2);
    EXPECT_EQ(Le16(app->data() + 6), 77);
    EXPECT_EQ(Le32(h.Exchange(Function(0, 0x12))->data() + 4), 504u);
    // This is the checksum stored in the header, bytes 4 to 7 of the image, while TargetCrc above
    // had it calculated over the memory.
    EXPECT_EQ(Le32(h.Exchange(Function(0, 0x13))->data() + 4), Le32(image.data() + 4));

    SimNodeDump dump = h.Dump();
    EXPECT_TRUE(dump.cpu[0].bAppMagic);
    EXPECT_TRUE(dump.cpu[0].bAppCrcMatch);
    // Only the four-byte half uses 0x31: 256 / 4 = 64 writes. The two program requests are one for
    // each half.
    EXPECT_EQ(dump.cpu[0].udRequests[0x31], 64u);
    EXPECT_EQ(dump.cpu[0].udProgramCount, 2u);
    // The probe read and the switching write; the SDO at the end of the test comes after this
    // dump.
    EXPECT_EQ(dump.udSdoRequests, 2u);

    // Reset: answered, then the valid application runs again at 9600.
    EXPECT_EQ(Code(h.Exchange(Request(0x01, 0))), 0x81);
    h.Step(200);
    // The reset has put the line back to 9600, so without this the silence checked below would
    // prove nothing about the mode.
    h.SetPcBaud(9600);
    dump = h.Dump();
    EXPECT_EQ(dump.cpu[0].ubMode, SIM_MODE_APP);
    EXPECT_EQ(dump.udLineBaud, 9600u);
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value());
    EXPECT_EQ(Code(h.Sdo(2, {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0})), 0x4B);
}

// Starts at 38400 so that the fall back to 9600 can be seen. The order matters: silence during the
// restart, silence at the old speed once it is over, and only then an answer at 9600.
TEST(SimSession, ResetWithoutValidApplicationStaysInTheBootloader) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.bStartInBoot = true;
    config.udStartBaud = 38400;
    SimHarness h(config);
    EXPECT_EQ(Code(h.Exchange(Request(0x01, 0))), 0x81);
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A), 50).has_value());  // restarting
    h.Step(200);
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value());  // 38400 no more
    h.SetPcBaud(9600);
    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0A))), 0xC0);
}

struct VariantProbe {
    int format;
    uint16_t index;
};

// Tries all four rows on each variant, where the row number equals ubSdoVariant. A row can be
// answered, refused or met with silence, depending on whether format and object match the variant.
TEST(SimSession, EachApplicationVariantAnswersOnlyItsOwnRow) {
    const VariantProbe rows[4] = {{2, 0x2000}, {0, 0x2100}, {0, 0x2000}, {1, 0x2000}};
    // Variant 0 takes a 2-byte write (0x2B) of 0xA0, the others a 4-byte write (0x23) of
    // 0x000A0000, low byte first. The index is stored the same way, so 0x2100 reads 00 21.
    const Payload commands[4] = {{0x2B, 0x00, 0x20, 0x00, 0xA0, 0, 0, 0},
                                 {0x23, 0x00, 0x21, 0x00, 0x00, 0x00, 0x0A, 0x00},
                                 {0x23, 0x00, 0x20, 0x00, 0x00, 0x00, 0x0A, 0x00},
                                 {0x23, 0x00, 0x20, 0x00, 0x00, 0x00, 0x0A, 0x00}};
    for (uint8_t variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(testing::Message() << "variant " << int(variant));
        SimNodeConfig config = SimDefaultConfig(1);
        config.ubSdoVariant = variant;
        // A fresh node for each variant, since the previous one has been switched into its
        // bootloader by the end of the pass.
        SimHarness h(config);
        for (int row = 0; row < 4; ++row) {
            const Payload read = {0x40,
                                  static_cast<uint8_t>(rows[row].index),
                                  static_cast<uint8_t>(rows[row].index >> 8),
                                  0,
                                  0,
                                  0,
                                  0,
                                  0};
            const auto answer = h.Sdo(rows[row].format, read, 500);
            h.Step(100);
            if (row == variant) {
                // The first byte tells the size of the object read: 0x4B for 2 bytes, 0x43 for 4.
                EXPECT_EQ(Code(answer), variant == 0 ? 0x4B : 0x43) << "row " << row;
            } else if (rows[row].format == rows[variant].format) {
                // Concerns variants 1 and 2, which share format 0 but use 0x2100 and 0x2000. The
                // telegram is understood, so the unknown object gets an abort instead of silence.
                EXPECT_EQ(Code(answer), 0x80) << "row " << row;  // same telegram, other object
            } else {
                EXPECT_FALSE(answer.has_value()) << "row " << row;
            }
        }
        // A wrong value is refused; the right one switches.
        Payload wrong = commands[variant];
        // Changes only the value, 0xA0 to 0xA1 or 0x000A0000 to 0x000A0001. Object and size stay
        // right, so the refusal must be due to the value.
        wrong[4] ^= 0x01;
        const auto refused = h.Sdo(rows[variant].format, wrong);
        EXPECT_EQ(Code(refused), 0x80);
        // The CANopen abort code for a value outside the permitted range.
        EXPECT_EQ(Le32(refused->data() + 4), 0x06090030u);
        EXPECT_EQ(Code(h.Sdo(rows[variant].format, commands[variant])), 0x60);
        h.Step(200);
        EXPECT_EQ(Code(h.Exchange(Function(0, 0x0A))), 0xC0);
    }
}

// With no SDO variant there is no way to switch, and the running application leaves bootloader
// requests unanswered as well.
TEST(SimSession, ApplicationWithoutSdoAnswersNothing) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.ubSdoVariant = SIM_SDO_NONE;
    SimHarness h(config);
    EXPECT_FALSE(h.Sdo(2, {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0}).has_value());
    EXPECT_FALSE(h.Sdo(0, {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0}).has_value());
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value());
}

// The CPU at index i is addressed as node number + i in byte 1 of the request, here 18 and 19
// behind node 17. The telegrams themselves keep the identifiers of node 17.
TEST(SimSession, FurtherCpusAnswerThroughTheFirstAtNodePlusIndex) {
    SimNodeConfig config = SimDefaultConfig(3);
    config.ubNodeNo = 17;
    // The version numbers equal the addresses, so a version answer also shows which CPU gave it.
    config.cpu[1].uwBootMajor = 18;
    config.cpu[2].uwBootMajor = 19;
    config.cpu[2].ubBlockUnits = 4;
    SimHarness h(config);
    // While the first CPU runs its application, nobody is carried.
    EXPECT_FALSE(h.Exchange(Function(18, 0x0A)).has_value());
    // Only the first CPU is switched by SDO; once it is in its bootloader, the CPUs behind it can
    // be reached.
    ASSERT_EQ(Code(h.Sdo(2, {0x2B, 0x00, 0x20, 0x00, 0xA0, 0, 0, 0})), 0x60);
    h.Step(200);

    EXPECT_EQ(Le16(h.Exchange(Function(18, 0x0A), 700)->data() + 6), 18);
    EXPECT_EQ(Le16(h.Exchange(Function(19, 0x0A), 700)->data() + 6), 19);
    // 17 + 3 = 20 is one past the last of the three CPUs.
    EXPECT_FALSE(h.Exchange(Function(20, 0x0A), 700).has_value());
    EXPECT_EQ((*h.Exchange(Function(19, 0x10)))[5], 4);

    // A speed change for another CPU moves the one line; blocks reach that CPU's buffer.
    EXPECT_EQ(Code(h.Exchange(Function(19, 0x0B, 0, 1))), 0xC0);
    h.SetPcBaud(19200);
    const Bytes image = AppImage(1024, 1, 5);
    EXPECT_EQ(Code(h.Exchange(Function(19, 0x0F, 0x10000))), 0xC0);
    EXPECT_EQ(Code(h.Exchange(Request(0x20, 19, 0x4000), 2000)), 0xA0);
    ProgramBlockMode(h, 19, 0x4000, image.data(), 1024);
    // AppImage stored the checksum over size - 8 = 1016 bytes from offset 8, the same range the
    // target is asked for here.
    EXPECT_EQ(TargetCrc(h, 19, 0x4008, 1016), Le32(image.data() + 4));
    const SimNodeDump dump = h.Dump();
    EXPECT_TRUE(dump.cpu[2].bAppCrcMatch);
    // The first CPU only passed the data on; its own application area must stay untouched.
    EXPECT_FALSE(dump.cpu[0].bAppMagic);
    EXPECT_EQ(dump.cpu[2].ubAddress, 19);

    // Reset order of the tool: further CPUs first; a CPU with an application then runs it and
    // is no longer reached.
    EXPECT_EQ(Code(h.Exchange(Request(0x01, 19))), 0x81);
    EXPECT_EQ(Code(h.Exchange(Request(0x01, 18))), 0x81);
    h.Step(200);
    EXPECT_FALSE(h.Exchange(Function(19, 0x0A)).has_value());
    // CPU 18 has no application and comes back in its bootloader. It still answers at 19200, so
    // resetting the further CPUs has not changed the speed of the line.
    EXPECT_EQ(Code(h.Exchange(Function(18, 0x0A))), 0xC0);
}

// The new program and its revision are placed in memory directly, and the test then covers
// starting it, the replacement and the restart. The bootloader begins as 100 with minor 1 so that
// the change to 101 with minor 2 shows.
TEST(SimSession, BootloaderUpdateInstallsTheRevisionAt0x20410) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.bStartInBoot = true;
    config.cpu[0].uwBootMajor = 100;
    config.cpu[0].uwBootMinor = 1;
    SimHarness h(config);
    const Bytes header = AppImage(64, 1, 334);
    const uint8_t program[4] = {0x12, 0x34, 0x56, 0x78};
    // Two 16-bit values, low byte first: 0x0065 = 101 and 0x0002 = 2.
    const uint8_t revision[4] = {0x65, 0x00, 0x02, 0x00};  // P0101-02
    ASSERT_TRUE(SimCpuWriteMemory(h.Node(), 0, 0x4000, header.data(), 64));
    ASSERT_TRUE(SimCpuWriteMemory(h.Node(), 0, 0x5000, program, 4));
    ASSERT_TRUE(SimCpuWriteMemory(h.Node(), 0, 0x20410, revision, 4));

    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0B, 0, 0))), 0xC0);
    // Starts the program at the address in the argument; the 0x84 comes before the mode changes.
    EXPECT_EQ(Code(h.Exchange(Request(0x04, 0, 0x5000))), 0x84);
    h.Step(500);
    EXPECT_EQ(h.Dump().cpu[0].ubMode, SIM_MODE_UPDATE);
    // The update program answers some function requests, but not the bootloader's reset request
    // that follows.
    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0E, 20))), 0xC0);
    EXPECT_FALSE(h.Exchange(Request(0x01, 0)).has_value());  // no bootloader requests here
    // Begins the replacement. The short wait after it must stay unanswered, and the second that
    // follows gives the node time to finish and restart.
    EXPECT_EQ(Code(h.Exchange(Request(0xF0, 0), 10000)), 0x01);
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A), 200).has_value());  // busy replacing
    h.Step(1000);

    const auto version = h.Exchange(Function(0, 0x0A));
    EXPECT_EQ(Le16(version->data() + 6), 101);
    EXPECT_EQ(Le16(version->data() + 4), 2);
    // The revision at 0x20410 outlasts the update, while the application header written to 0x4000
    // is gone and reads as 0xFFFF.
    EXPECT_EQ(Tail(*h.Exchange(Request(0x22, 0, 0x20410, 4))), Bytes(revision, revision + 4));
    EXPECT_EQ(Le16(h.Exchange(Function(0, 0x11))->data() + 6), 0xFFFF);  // application area empty
    // The same four bytes are now also found at 0x2004, the revision having been carried over to
    // there.
    EXPECT_EQ(Tail(*h.Exchange(Request(0x22, 0, 0x2004, 4))), (Bytes{0x65, 0x00, 0x02, 0x00}));
    const SimNodeDump dump = h.Dump();
    EXPECT_EQ(dump.cpu[0].ubMode, SIM_MODE_BOOT);
    EXPECT_EQ(dump.cpu[0].uwBootMajor, 101);
    EXPECT_EQ(dump.udLineBaud, 9600u);
}

// Nothing was written to 0x5000, yet the start request is still acknowledged. The node then stays
// silent for the first 300 ms and must be back in its bootloader after another 300.
TEST(SimSession, StartWithoutProgramEndsInTheWatchdogRestart) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.bStartInBoot = true;
    SimHarness h(config);
    EXPECT_EQ(Code(h.Exchange(Request(0x04, 0, 0x5000))), 0x84);
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A), 300).has_value());
    h.Step(300);
    EXPECT_EQ(Code(h.Exchange(Function(0, 0x0A))), 0xC0);
}

struct CanCapture {
    std::vector<std::pair<uint16_t, Payload>> messages;
};

// A plain function serves as the port's callback, so the capture comes in through the context
// pointer. The 8 bytes are copied, and nothing refers to the caller's buffer afterwards.
void CaptureMessage(void* context, uint16_t canId, const uint8_t data[8]) {
    Payload p;
    std::copy(data, data + 8, p.begin());
    static_cast<CanCapture*>(context)->messages.emplace_back(canId, p);
}

// Uses the node without harness or serial link: messages go in directly, answers come out through
// the port, and the test keeps its own time in now. For node 3 the identifiers are 0x603 and
// 0x583.
TEST(SimSession, MessageTransportCarriesSdosRequestsAndBlocks) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.ubNodeNo = 3;
    config.cpu[0].ubBlockUnits = 1;
    SimNodePtr node = SimNodeCreate(config);
    CanCapture capture;
    SimPort port;
    port.context = &capture;
    port.writeMessage = CaptureMessage;
    uint32_t now = 0;
    // Serves the node every 2 ms until it has written something, for at most 100 rounds or 200 ms.
    // Old messages are cleared first, so the one counted belongs to this request. Without an
    // answer it returns zeros, which fail the callers' comparisons.
    auto exchange = [&](const Payload& message) {
        capture.messages.clear();
        SimNodeReceiveMessage(*node, 0x603, message.data(), now);
        for (int i = 0; i < 100 && capture.messages.empty(); ++i) {
            SimNodeServe(*node, port, now += 2);
        }
        EXPECT_EQ(capture.messages.size(), 1u);
        return capture.messages.empty() ? std::make_pair(uint16_t{0}, Payload{}) : capture.messages[0];
    };
    // The application takes the identifiers as SDO, whatever its serial format.
    const auto read = exchange({0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0});
    EXPECT_EQ(read.first, 0x583);
    EXPECT_EQ(read.second[0], 0x4B);
    EXPECT_EQ(exchange({0x2B, 0x00, 0x20, 0x00, 0xA0, 0, 0, 0}).second[0], 0x60);
    // Gives the node 200 ms to change into its bootloader, as Step(200) does on the serial line.
    for (int i = 0; i < 100; ++i) {
        SimNodeServe(*node, port, now += 2);
    }
    // Now the same identifiers carry bootloader requests.
    EXPECT_EQ(exchange(Function(0, 0x0A)).second[0], 0xC0);
    EXPECT_EQ(exchange(Request(0x33, 0, 256u, 0, 0)).second[0], 0xB3);
    const Bytes block(256, 0x5A);
    // The block takes a call of its own because it carries no identifier; the 0x33 request before
    // it has announced its 256 bytes.
    SimNodeReceiveBlock(*node, block.data(), 256, now);
    // The argument 0x0100 is the block length of 256, and the CRC-16 comes back in bytes 4 and 5,
    // as in block mode on the serial line.
    EXPECT_EQ(Le16(exchange(Function(0, 0x0C, 0x0100)).second.data() + 4),
              CRC16calculation(block.data(), 256));
}

}  // namespace
