// Injected faults, their determinism, and what the node shows of itself: dump, trace, preload.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "firmware/fw_records.h"
#include "firmware/fw_writer.h"
#include "records/rec_crc.h"
#include "sim_harness.h"

namespace {

SimNodeConfig BootNode() {
    SimNodeConfig config = SimDefaultConfig(1);
    config.bStartInBoot = true;
    config.cpu[0].ubBlockUnits = 1;
    return config;
}

// A fixed script over a lossy line; returns, per request, the bytes that came back and when.
std::vector<std::string> LossyTranscript(uint32_t seed) {
    SimHarness h(BootNode());
    SimFaults faults;
    faults.udSeed = seed;
    faults.uwDropPermille = 250;
    faults.uwCorruptPermille = 250;
    SimNodeSetFaults(h.Node(), faults);
    std::vector<std::string> transcript;
    for (int i = 0; i < 40; ++i) {
        h.Send(DataTelegram(0x601, Function(0, static_cast<uint8_t>(i % 2 ? 0x0A : 0x14))));
        const Bytes in = h.Collect(12, 100);
        std::string line = std::to_string(h.Now()) + ":";
        for (uint8_t b : in) {
            line += ' ';
            line += std::to_string(b);
        }
        transcript.push_back(line);
    }
    const SimNodeDump dump = h.Dump();
    EXPECT_GT(dump.udDropped, 0u);
    EXPECT_GT(dump.udCorrupted, 0u);
    EXPECT_EQ(dump.udTelegramsIn, 40u);
    return transcript;
}

TEST(SimFault, SameSeedSameFaultsOtherSeedOtherFaults) {
    const auto first = LossyTranscript(7);
    EXPECT_EQ(first, LossyTranscript(7));
    EXPECT_NE(first, LossyTranscript(8));
}

TEST(SimFault, CorruptedAnswerFailsItsCheck) {
    SimHarness h(BootNode());
    SimFaults faults;
    faults.uwCorruptPermille = 1000;
    SimNodeSetFaults(h.Node(), faults);
    for (int i = 0; i < 10; ++i) {
        h.Send(DataTelegram(0x601, Function(0, 0x0A)));
        const Bytes in = h.Collect(12, 100);
        ASSERT_EQ(in.size(), 12u);
        EXPECT_FALSE(DataTelegramCheckOk(in));
    }
}

TEST(SimFault, CpuFaultsHitExactlyWhereConfigured) {
    SimHarness h(BootNode());
    SimFaults faults;
    faults.cpu[0].bRejectSpeed = true;
    faults.cpu[0].udCrcFailBlock = 1;  // the block after the first programming
    faults.cpu[0].ubCrcFailTimes = 2;
    faults.cpu[0].udProgFailAt = 3;  // the third programming request
    faults.cpu[0].udEraseExtraMs = 3000;
    SimNodeSetFaults(h.Node(), faults);

    const auto speed = h.Exchange(Function(0, 0x0B, 0, 2));
    EXPECT_EQ(speed.value()[0], 0xFF);
    EXPECT_EQ(h.Dump().udLineBaud, 9600u);

    // The slow erase answers after the extra time, not before.
    ASSERT_EQ(h.Exchange(Function(0, 0x0F, 0x1000)).value()[0], 0xC0);
    EXPECT_FALSE(h.Exchange(Request(0x20, 0, 0x4000), 2900).has_value());
    EXPECT_EQ(h.Collect(12, 200).size(), 12u);

    const Bytes expected(256, 0xFF);
    const uint16_t crc = CRC16calculation(expected.data(), 256);
    auto crcOf = [&h]() { return Le16(h.Exchange(Function(0, 0x0C, 0x0100))->data() + 4); };
    EXPECT_EQ(crcOf(), crc);  // block 0 is fine
    EXPECT_EQ(h.Exchange(Request(0x21, 0, 0x4000, 0, 1)).value()[0], 0xA1);
    EXPECT_NE(crcOf(), crc);  // block 1: twice wrong, then right
    EXPECT_NE(crcOf(), crc);
    EXPECT_EQ(crcOf(), crc);

    EXPECT_EQ(h.Exchange(Request(0x21, 0, 0x4100, 0, 1)).value()[0], 0xA1);
    const auto refused = h.Exchange(Request(0x21, 0, 0x4200, 0, 1));
    EXPECT_EQ(refused.value()[0], 0xFF);
    EXPECT_EQ(refused.value()[4], 5);
    EXPECT_EQ(h.Exchange(Request(0x21, 0, 0x4200, 0, 1)).value()[0], 0xA1);  // the repetition succeeds
}

// --mute CPU:0: the CPU answers nothing from the start; as the first CPU, not even its
// application's SDOs.
TEST(SimFault, CpuMutedFromTheStartAnswersNothing) {
    SimHarness boot(BootNode());
    SimFaults faults;
    faults.cpu[0].udMuteAfter = 0;
    SimNodeSetFaults(boot.Node(), faults);
    EXPECT_FALSE(boot.Exchange(Function(0, 0x0A)).has_value());
    EXPECT_FALSE(boot.Exchange(Request(0x00, 0)).has_value());

    SimHarness app(SimDefaultConfig(1));
    SimNodeSetFaults(app.Node(), faults);
    EXPECT_FALSE(app.Sdo(2, {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0}).has_value());
}

TEST(SimFault, CpuFallsSilentAfterItsRequests) {
    SimHarness h(BootNode());
    SimFaults faults;
    faults.cpu[0].udMuteAfter = 3;
    SimNodeSetFaults(h.Node(), faults);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(h.Exchange(Function(0, 0x0A)).has_value());
    }
    EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value());
    EXPECT_FALSE(h.Exchange(Request(0x00, 0)).has_value());
    EXPECT_EQ(h.Dump().cpu[0].udFunctions[0x0A], 4u);
}

// The line dies after the node's third answer: nothing reaches the node and nothing comes back
// until the mute time is over (or never, without one); then requests are answered again.
TEST(SimFault, LineDiesAfterTheChosenAnswerAndComesBackAfterItsTime) {
    struct Case {
        uint32_t muteMs;
        bool comesBack;
    };
    for (const Case c : {Case{2000, true}, Case{0, false}}) {
        SimHarness h(BootNode());
        SimFaults faults;
        faults.udLineMuteAfter = 3;
        faults.udLineMuteMs = c.muteMs;
        SimNodeSetFaults(h.Node(), faults);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(h.Exchange(Function(0, 0x0A)).has_value()) << i;
        }
        const uint32_t cutAt = h.Now();
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(h.Exchange(Function(0, 0x0A)).has_value()) << c.muteMs;
        }
        EXPECT_EQ(h.Dump().cpu[0].udFunctions[0x0A], 3u) << "requests on the dead line never arrive";
        h.Step(cutAt + 2100 - h.Now());
        EXPECT_EQ(h.Exchange(Function(0, 0x0A)).has_value(), c.comesBack) << c.muteMs;
        EXPECT_EQ(h.Exchange(Request(0x00, 0)).has_value(), c.comesBack) << c.muteMs;
    }
}

TEST(SimObserve, TraceShowsEveryTelegramAndDumpTextTheCpu) {
    SimHarness h(BootNode());
    SimNodeSetTrace(h.Node(), true);
    ASSERT_TRUE(h.Exchange(Function(0, 0x0A)).has_value());
    const auto& trace = SimNodeTrace(h.Node());
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find("PC>NODE 01 06 40 00 0A"), std::string::npos);
    EXPECT_NE(trace[1].find("NODE>PC 81 05 C0"), std::string::npos);
    const std::string text = SimNodeDumpText(h.Dump());
    EXPECT_NE(text.find("cpu 0 \"SIM-CPU0\" address 0: bootloader, bootloader P0001-00"), std::string::npos);
    EXPECT_NE(text.find("0x40=1"), std::string::npos);
}

TEST(SimObserve, DumpTellsAChecksumMismatch) {
    SimHarness h(BootNode());
    Bytes image = AppImage(256, 3, 9);
    image[100] ^= 0xFF;
    ASSERT_TRUE(SimCpuWriteMemory(h.Node(), 0, 0x4000, image.data(), 256));
    const SimNodeDump dump = h.Dump();
    EXPECT_TRUE(dump.cpu[0].bAppMagic);
    EXPECT_FALSE(dump.cpu[0].bAppCrcMatch);
    EXPECT_EQ(dump.cpu[0].udAppCRC32, CRC32calculation(image.data() + 8, 248, 0));
    EXPECT_NE(SimNodeDumpText(dump).find("MISMATCH"), std::string::npos);
}

TEST(SimPreload, ImageGoesToTheCpuOfItsNameAndStartsThere) {
    SimNodeConfig config = SimDefaultConfig(2);
    SimCpuSetName(config.cpu[1], "ZQ1-M300");
    SimNodePtr node = SimNodeCreate(config);
    const uint8_t junk[4] = {0, 0, 0, 0};
    ASSERT_TRUE(SimCpuWriteMemory(*node, 1, 0x8000, junk, 4));

    ImgFileDataRecord image{};
    std::memcpy(image.chCpuName, "ZQ1-M301", 9);  // same first five characters
    ImgSection erase{};
    erase.udAddress = 0x8000;
    erase.udSize = 0x1000;
    erase.udType = static_cast<uint32_t>(SECTION_ERASE) << 24;
    ImgSection program{};
    program.udAddress = 0x4000;
    program.ubData = AppImage(512, 1, 2);
    program.udSize = 512;
    program.udType = static_cast<uint32_t>(SECTION_PROGRAM) << 24;
    image.ptrSection = {erase, program};
    EXPECT_EQ(SimNodePreloadImage(*node, image), 1);

    uint8_t back[4];
    ASSERT_TRUE(SimCpuReadMemory(*node, 1, 0x8000, back, 4));
    EXPECT_EQ(Bytes(back, back + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    auto dump = std::make_unique<SimNodeDump>();
    SimNodeGetDump(*node, *dump);
    EXPECT_TRUE(dump->cpu[1].bAppCrcMatch);
    EXPECT_FALSE(dump->cpu[0].bAppMagic);

    std::memcpy(image.chCpuName, "XX9-0000", 9);
    EXPECT_EQ(SimNodePreloadImage(*node, image), -1);
}

std::string WriteTempFile(const char* name, const Bytes& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(SimPreload, ContainerFileLoadsEveryCpuItNames) {
    SimNodeConfig config = SimDefaultConfig(2);
    SimCpuSetName(config.cpu[0], "ZQ1-M300");
    SimCpuSetName(config.cpu[1], "ZQ1-S100");
    SimNodePtr node = SimNodeCreate(config);

    auto imageFor = [](const char* cpu, uint32_t seed) {
        FwImageSpec image;
        image.cpuName = cpu;
        image.uwFirmwareMajor = 300;
        image.uwFirmwareMinor = 1;
        image.sections.push_back({0x4000, FwMakeSectionType(SECTION_ERASE, 0), 0x8000, {}});
        image.sections.push_back(
            {0x4000, FwMakeSectionType(SECTION_PROGRAM, 0), 0, FwMakeDemoApp(2048, seed)});
        return FwWriteImage(image);
    };
    FwContainerSpec container;
    container.version = "1.0";
    container.images = {imageFor("ZQ1-S100", 1), imageFor("XX9-9999", 2), imageFor("ZQ1-M300", 3)};
    const std::string path = WriteTempFile("tessaron_sim_preload.fct", FwWriteContainer(container));
    std::string message;
    EXPECT_EQ(SimNodePreloadFile(*node, path.c_str(), &message), 2) << message;
    EXPECT_NE(message.find("XX9-9999: no CPU of that name"), std::string::npos);
    auto dump = std::make_unique<SimNodeDump>();
    SimNodeGetDump(*node, *dump);
    EXPECT_TRUE(dump->cpu[0].bAppCrcMatch);
    EXPECT_TRUE(dump->cpu[1].bAppCrcMatch);
    EXPECT_NE(dump->cpu[0].udAppCRC32, dump->cpu[1].udAppCRC32);

    Bytes damaged = imageFor("ZQ1-M300", 4);
    damaged[40] ^= 1;
    const std::string bad = WriteTempFile("tessaron_sim_preload.bin", damaged);
    EXPECT_EQ(SimNodePreloadFile(*node, bad.c_str(), &message), -1);
    EXPECT_EQ(message, "image checksum wrong\n");
    EXPECT_EQ(SimNodePreloadFile(*node, "/nonexistent/file.bin", &message), -1);
    std::remove(path.c_str());
    std::remove(bad.c_str());
}

}  // namespace
