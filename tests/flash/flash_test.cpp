#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <utility>

#include "cycle/mcycle_internal.h"
#include "devices/pbc_devices.h"
#include "hmi/hmi_queue.h"
#include "records/rec_crc.h"
#include "records/rec_user_data.h"
#include "shell/shell_command_layer.h"
#include "support/flash_bench.h"

namespace {

using Flash = FlashBench;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Every CPU programmed, verified by its CRC-32 and its version read back, and the outcome record
// says so; connecting again and flashing the same file then skips every CPU.
TEST_F(Flash, ContainerProgramsEveryCpuAndTheSameFileIsSkippedNextTime) {
    StartThreeCpus();
    const std::vector<FwImageSpec> images = FlashBenchThreeImages();
    OpenImages(images);
    ASSERT_TRUE(Run(CMD_FLASH_ALL));

    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    EXPECT_EQ(LogCount("FW FLASH: CRC verification OK"), 3);
    EXPECT_TRUE(LogHas("FW FLASH: Target CPU = VY5_M060"));
    const SimNodeDump dump = Dump();
    for (int cpu = 0; cpu < 3; ++cpu) {
        ExpectMemoryHolds(cpu, images[cpu]);
        EXPECT_TRUE(dump.cpu[cpu].bAppCrcMatch) << cpu;
        EXPECT_EQ(CpuData[cpu].uwFirmwareMajor, 281);
        EXPECT_EQ(CpuData[cpu].uwFirmwareMinor, 4);
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, cpu + 1), "P0281-04");
        EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, cpu + 1), UI_RGB_GREEN);
        const McRunCpuRecord& run = McRunResult.cpu[cpu];
        EXPECT_EQ(run.ubResult, MC_CPU_PROGRAMMED) << cpu;
        EXPECT_EQ(run.uwFirmwareMinorBefore, 3);
        EXPECT_EQ(run.uwFirmwareMinorAfter, 4);
        EXPECT_EQ(run.udBytesProgrammed % 512, 0u);
        EXPECT_GE(run.udBytesProgrammed, images[cpu].sections[1].ubData.size());
    }
    EXPECT_EQ(McRunResult.ubKind, MC_RUN_KIND_FLASH);
    EXPECT_TRUE(McycleRunSucceeded());
    EXPECT_FALSE(UiGetWaitCursor());
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);

    ASSERT_TRUE(Connect());
    const uint32_t programmed = Dump().cpu[0].udProgramCount;
    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K."));
    EXPECT_EQ(Dump().cpu[0].udProgramCount, programmed);
    const std::vector<uint8_t> app = images[0].sections[1].ubData;
    const uint32_t crc = static_cast<uint32_t>(app[4] | (app[5] << 8) | (app[6] << 16) | (app[7] << 24));
    const std::vector<std::string> block = {"FW FLASH: Skip Download Node = 17, CPU = 0",
                                            "",
                                            "CRC32 File:      " + Hex(crc),
                                            "CRC32 Target:    " + Hex(crc),
                                            "Length File:     " + std::to_string(app.size() - 8),
                                            "Length Target:   " + std::to_string(app.size() - 8),
                                            "Firmware File:   P0281-04",
                                            "Firmware Target: P0281-04",
                                            ""};
    const std::vector<std::string> lines = TestLogLines();
    auto at = std::search(lines.begin(), lines.end(), block.begin(), block.end());
    EXPECT_NE(at, lines.end()) << TestLogText();
    EXPECT_TRUE(LogHas("FW FLASH: Skip Download Node = 17, CPU = 18"));
    EXPECT_TRUE(LogHas("FW FLASH: Skip Download Node = 17, CPU = 19"));
    for (int cpu = 0; cpu < 3; ++cpu) {
        EXPECT_EQ(McRunResult.cpu[cpu].ubResult, MC_CPU_SKIPPED) << cpu;
    }
    EXPECT_TRUE(McycleRunSucceeded());
}

// The CPU rows follow every verified pass: A, B and A again on one connection end with the node
// holding A, verified (the third run must not skip against the row of the first), and A once
// more then skips every CPU. The progress line names each CPU as the run reaches it, also the
// skipped ones.
// Esc is the GUI's STOP: a flash in progress stops at its next safe point, between two blocks;
// the CPU's cell says it is partly written and nothing after it is touched.
TEST_F(Flash, EscDuringProgrammingStopsAtTheNextSafePoint) {
    StartThreeCpus();
    const std::vector<FwImageSpec> images = FlashBenchThreeImages();
    OpenImages(images);
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    ShellCmdFlashAll();
    ASSERT_TRUE(RunUntilState(0x0707));  // between two blocks of the first CPU
    UiFirePanelEvent(ShellPanelMain(), EVENT_KEYPRESS, UI_KEY_ESC);
    ASSERT_TRUE(RunUntilIdle());

    EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    EXPECT_TRUE(LogHas("FW FLASH: aborted by user"));
    EXPECT_EQ(McRunResult.ubCause, MC_RUN_CAUSE_ABORTED);
    EXPECT_EQ(McRunResult.cpu[0].ubApplication, MC_APP_PARTLY_WRITTEN);
    EXPECT_EQ(McRunResult.cpu[1].ubApplication, MC_APP_AS_BEFORE);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "partly written");
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 1), UI_RGB_RED);
    EXPECT_EQ(Dump().cpu[1].udEraseCount, 0u);
}

TEST_F(Flash, RowsFollowEveryVerifiedPassWithoutReconnecting) {
    StartThreeCpus();
    const std::vector<FwImageSpec> a = FlashBenchThreeImages();
    const std::vector<FwImageSpec> b = {FlashBenchImage("ZQ1-M300", 281, 5, 2800, 21),
                                        FlashBenchImage("ZQ1_N060", 281, 5, 1700, 22),
                                        FlashBenchImage("VY5_M060", 281, 5, 900, 23)};
    const struct {
        const char* name;
        const std::vector<FwImageSpec>* images;
        bool skipped;
    } runs[] = {{"A", &a, false}, {"B", &b, false}, {"A again", &a, false}, {"A once more", &a, true}};
    for (const auto& r : runs) {
        const uint32_t programmed = Dump().cpu[2].udProgramCount;
        OpenImages(*r.images);
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
        std::vector<std::string> progress;  // the progress texts in the order shown
        bool idle = false;
        for (int i = 0; i < 2'000'000 && !idle; ++i) {
            McycleTick();
            TXT_TIMER_Callback(ShellPanelMain(), 0, EVENT_TIMER_TICK, nullptr, 0, 0);
            const std::string text = UiGetCtrlString(ShellPanelMain(), PROGRESS_RUN);
            if (!text.empty() && (progress.empty() || progress.back() != text)) {
                progress.push_back(text);
            }
            idle = !Busy();
        }
        ASSERT_TRUE(idle) << r.name;
        TestDrainLineQueue();
        ASSERT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << r.name << "\n" << TestLogText();
        EXPECT_EQ(LogCount("FW FLASH: CRC verification OK"), r.skipped ? 0 : 3) << r.name;
        const SimNodeDump dump = Dump();
        for (int cpu = 0; cpu < 3; ++cpu) {
            const FwImageSpec& image = (*r.images)[cpu];
            ExpectMemoryHolds(cpu, image);
            EXPECT_TRUE(dump.cpu[cpu].bAppCrcMatch) << r.name << " cpu " << cpu;
            EXPECT_EQ(McRunResult.cpu[cpu].ubResult, r.skipped ? MC_CPU_SKIPPED : MC_CPU_PROGRAMMED)
                << r.name;
            const CpuDataRecord& row = CpuData[cpu];
            EXPECT_EQ(row.udAppCRC32, dump.cpu[cpu].udAppCRC32) << r.name << " cpu " << cpu;
            EXPECT_EQ(row.udAppSize, dump.cpu[cpu].udAppSize) << r.name << " cpu " << cpu;
            EXPECT_EQ(row.uwFirmwareMinor, image.uwFirmwareMinor) << r.name << " cpu " << cpu;
            EXPECT_FALSE(row.udCpuFlags & CPU_APP_INVALID) << r.name << " cpu " << cpu;
            char revision[16];
            std::snprintf(revision, sizeof revision, "P%04d-%02d", image.uwFirmwareMajor,
                          image.uwFirmwareMinor);
            EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, cpu + 1), revision) << r.name;
            EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, cpu + 1), UI_RGB_GREEN) << r.name;
        }
        if (r.skipped) {
            EXPECT_EQ(dump.cpu[2].udProgramCount, programmed) << "nothing programmed";
            const std::vector<std::string> named = {"ZQ1-M300: preparing", "ZQ1_N060: preparing",
                                                    "VY5_M060: preparing", "3 skipped, 0 programmed"};
            EXPECT_EQ(progress, named);
        } else {
            // The time left may follow the phase.
            EXPECT_NE(std::find_if(
                          progress.begin(), progress.end(),
                          [](const std::string& text) { return text.starts_with("VY5_M060: programming"); }),
                      progress.end())
                << r.name;
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), "3 of 3 CPUs verified") << r.name;
        }
    }
}

// Four bytes per request; a refused programming request is repeated even when BlockData still
// holds the failed block test of the connect that chose this mode.
TEST_F(Flash, FourByteModeLeavesTheSameMemoryAsBlockMode) {
    StartThreeCpus(OPT_BLOCK_TEST);
    ASSERT_FALSE(CpuData[0].udCpuFlags & CPU_BLOCK_MODE);
    BlockData.ubError = 1;
    SimFaults faults;
    faults.cpu[0].udProgFailAt = 1;
    faults.cpu[0].udProgFailTimes = 2;
    SimNodeSetFaults(*node_, faults);
    const std::vector<FwImageSpec> images = FlashBenchThreeImages();
    OpenImages(images);
    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    const SimNodeDump dump = Dump();
    for (int cpu = 0; cpu < 3; ++cpu) {
        ExpectMemoryHolds(cpu, images[cpu]);
        EXPECT_TRUE(dump.cpu[cpu].bAppCrcMatch) << cpu;
        EXPECT_EQ(dump.cpu[cpu].udRequests[0x33], 0u) << cpu;
        EXPECT_EQ(dump.cpu[cpu].udRequests[0x31], dump.cpu[cpu].udProgramCount * 512 / 4) << cpu;
    }
}

// Erasing clears the CPUs' versions, so the same file that would be skipped is programmed again.
TEST_F(Flash, EraseOnlyClearsVersionsSoTheNextFlashProgramsEveryCpu) {
    StartThreeCpus();
    const std::vector<FwImageSpec> images = FlashBenchThreeImages();
    OpenImages(images);
    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    ASSERT_TRUE(Connect());

    ASSERT_TRUE(Run(CMD_ERASE_ALL));
    EXPECT_TRUE(LogHas("FW FLASH: erase CPU: 0"));
    EXPECT_TRUE(LogHas("FW FLASH: erase CPU: 19"));
    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    EXPECT_EQ(LogCount("FW FLASH: erasing target memory"), 3) << "the blinking line removes no other line";
    EXPECT_EQ(LogCount("erasing.."), 0);
    const SimNodeDump erased = Dump();
    for (int cpu = 0; cpu < 3; ++cpu) {
        EXPECT_FALSE(erased.cpu[cpu].bAppMagic) << cpu;
        EXPECT_EQ(CpuData[cpu].uwFirmwareMajor, 0);
        EXPECT_EQ(CpuData[cpu].udAppSize, 0u);
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, cpu + 1), "erased");
        EXPECT_EQ(McRunResult.cpu[cpu].ubResult, MC_CPU_ERASED);
    }
    EXPECT_EQ(McRunResult.ubKind, MC_RUN_KIND_ERASE);
    EXPECT_TRUE(McycleRunSucceeded());

    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K."));
    EXPECT_EQ(LogCount("FW FLASH: CRC verification OK"), 3);
    for (int cpu = 0; cpu < 3; ++cpu) {
        ExpectMemoryHolds(cpu, images[cpu]);
        EXPECT_EQ(McRunResult.cpu[cpu].ubResult, MC_CPU_PROGRAMMED);
    }
}

TEST_F(Flash, KindTwoSectionIsProgrammedAndVerifiedInASecondPass) {
    StartThreeCpus();
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    std::vector<uint8_t> table(700);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    images[1].sections.push_back(FlashBenchSection(SECTION_CRC_BY_TOOL, 0x7000, table));
    OpenImages(images);
    ASSERT_TRUE(Run(CMD_FLASH_ALL));

    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    EXPECT_EQ(LogCount("FW FLASH: CRC verification OK"), 4);
    EXPECT_EQ(LogCount("FW FLASH: Target CPU = ZQ1_N060"), 2);
    EXPECT_TRUE(LogHas("FW FLASH: Header CRC32 = " + Hex(CRC32calculation(table.data(), 700, 0))));
    ExpectMemoryHolds(1, images[1]);
    EXPECT_EQ(CpuData[1].uwFirmwareMinor, 4);
}

// Faults within the retries: lost requests throughout, damaged answers while blocks move (the
// block loop repeats a block or its programming; a damaged answer elsewhere fails its request),
// a block whose CRC-16 fails a few times and a programming request refused eight times. The
// result is the same verified memory.
bool InBlockLoop(uint16_t state) {
    switch (state) {
        case 0x0707:
        case 0x071A:
        case 0x0708:
        case 0x070C:
        case 0x070B:
        case 0x070D:
            return true;
        default:
            return (state >> 8) == 0x06;
    }
}

TEST_F(Flash, LineAndTargetFaultsWithinTheRetriesStillGiveAVerifiedResult) {
    StartThreeCpus();
    SimFaults faults;
    faults.uwDropPermille = 30;
    faults.cpu[0].udCrcFailBlock = 2;
    faults.cpu[0].ubCrcFailTimes = 3;
    faults.cpu[2].udProgFailAt = 1;
    faults.cpu[2].udProgFailTimes = 8;
    faults.cpu[1].ubSumWrongTimes = 1;  // one wrong checksum answer: asked again
    faults.cpu[1].udCrcFailBlock = 1;   // a block whose first round of six tries all fail
    faults.cpu[1].ubCrcFailTimes = 7;
    SimNodeSetFaults(*node_, faults);
    const std::vector<FwImageSpec> images = FlashBenchThreeImages();
    OpenImages(images);

    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    for (int i = 0; i < 2'000'000 && (i == 0 || Busy()); ++i) {
        const bool corrupt = InBlockLoop(uwMcycleState);
        if (corrupt != (faults.uwCorruptPermille != 0)) {
            faults.uwCorruptPermille = corrupt ? 100 : 0;
            ++faults.udSeed;
            SimNodeSetFaults(*node_, faults);
        }
        Tick();
    }
    TestDrainLineQueue();
    EXPECT_FALSE(Busy());

    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    EXPECT_TRUE(LogHas("FW FLASH: checksum not as expected: asking the target again"));
    const SimNodeDump dump = Dump();
    EXPECT_GT(dump.udDropped, 0u);
    EXPECT_GT(dump.udCorrupted, 0u);
    for (int cpu = 0; cpu < 3; ++cpu) {
        ExpectMemoryHolds(cpu, images[cpu]);
        EXPECT_TRUE(dump.cpu[cpu].bAppCrcMatch) << cpu;
    }
    EXPECT_TRUE(McycleRunSucceeded());
}

// A line that loses 3 % of the requests and damages 3 % of the answers from the connect on: the
// tool rides through on its retries, the memory is verified, and the re-sends show per CPU.
TEST_F(Flash, NoisyLineFromTheConnectOnStillGivesAVerifiedResult) {
    StartNode(SimBenchThreeCpuConfig());
    for (int cpu = 0; cpu < 3; ++cpu) {
        ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, 281, 3));
    }
    SimFaults faults;
    faults.uwDropPermille = 30;
    faults.uwCorruptPermille = 30;
    faults.udSeed = 7;
    SimNodeSetFaults(*node_, faults);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ubMcFlag[1] & MCF_CONNECTED) << TestLogText();
    const std::vector<FwImageSpec> images = FlashBenchThreeImages();
    OpenImages(images);
    ASSERT_TRUE(Run(CMD_FLASH_ALL));

    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    EXPECT_TRUE(McycleRunSucceeded());
    const SimNodeDump dump = Dump();
    EXPECT_GT(dump.udDropped, 0u);
    EXPECT_GT(dump.udCorrupted, 0u);
    uint32_t retries = 0;
    for (int cpu = 0; cpu < 3; ++cpu) {
        ExpectMemoryHolds(cpu, images[cpu]);
        EXPECT_TRUE(dump.cpu[cpu].bAppCrcMatch) << cpu;
        retries += CpuData[cpu].udRetries;
    }
    EXPECT_GE(retries, dump.udCorrupted / 2);
    // Retries are counted, never logged one by one.
    for (const std::string& line : TestLogLines()) {
        EXPECT_EQ(line.find("retr"), std::string::npos) << line;
    }
}

// A device that starts babbling while blocks move: bytes keep arriving while the PC reads, so the
// input is never found empty. Each wait for a quiet line ends after the block time-out, and the
// run ends failed instead of waiting for ever.
struct Babble {
    void (*service)(SerLink&, void*);
    void* context;
    bool on;
};

void BabblingService(SerLink& link, void* context) {
    Babble& b = *static_cast<Babble*>(context);
    b.service(link, b.context);
    if (b.on) {
        link.dir[1].bytes.push_back(SerLinkByte{0x55, link.udBaud[1], 0});
    }
}

// A line that babbles from the first block on: the run ends within its time-outs.
TEST_F(Flash, BabblingLineEndsTheRunInsteadOfHoldingIt) {
    StartThreeCpus();
    OpenImages(FlashBenchThreeImages());
    Babble babble{link_.farEndService, link_.farEndContext, false};
    link_.farEndService = BabblingService;
    link_.farEndContext = &babble;
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    ASSERT_TRUE(RunUntilState(0x0708));  // the first block is handed to block writing
    babble.on = true;
    const uint32_t start = CqTimerGetCurrentTime();
    for (int i = 0; i < 200'000 && Busy(); ++i) {
        Tick();
    }
    babble.on = false;
    link_.farEndService = babble.service;
    link_.farEndContext = babble.context;
    TestDrainLineQueue();
    ASSERT_FALSE(Busy());
    // Two rounds of six tries of the block, each at most the block time-out of waiting for a
    // quiet line and the clear request's six sends.
    EXPECT_LT(CqTimerGetCurrentTime() - start,
              12u * (RecSettings().udTime5 + 6 * (RecSettings().udTime2 + 4)) + 1000u);
    // The receiver finds the answers among the babble by their check, so the run may end well;
    // then it must be true.
    if (LogHas("FW FLASH: FINISHED O.K.")) {
        const std::vector<FwImageSpec> images = FlashBenchThreeImages();
        for (int cpu = 0; cpu < 3; ++cpu) {
            ExpectMemoryHolds(cpu, images[cpu]);
        }
    } else {
        EXPECT_FALSE(McycleRunSucceeded());
    }
}

struct FailureCase {
    const char* name;
    std::function<void(std::vector<FwImageSpec>&, SimFaults&)> arrange;
    const char* line;  // the line that tells why
};

class FlashFailure : public FlashBench, public ::testing::WithParamInterface<FailureCase> {};

// Each failure ends the run through the failure end: the reason, "NOT GOOD", the CPU marked,
// the line closed, never "FINISHED O.K.".
TEST_P(FlashFailure, EndsNotGoodWithTheConnectionClosed) {
    StartThreeCpus();
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    SimFaults faults;
    GetParam().arrange(images, faults);
    SimNodeSetFaults(*node_, faults);
    OpenImages(images);
    ASSERT_TRUE(Run(CMD_FLASH_ALL));

    EXPECT_TRUE(LogHas(GetParam().line)) << TestLogText();
    EXPECT_TRUE(LogHas("FW FLASH: NOT GOOD, TRY AGAIN !"));
    EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K."));
    EXPECT_FALSE(LogHas("FW FLASH: CRC verification OK"));
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "ERROR");
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 1), UI_RGB_RED);
    EXPECT_FALSE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);
    EXPECT_FALSE(SerIsOpen(1));
    EXPECT_FALSE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0);
    EXPECT_FALSE(UiGetWaitCursor());
    EXPECT_EQ(McRunResult.ubResult, MC_RUN_FAILED);
    EXPECT_EQ(McRunResult.cpu[0].ubResult, MC_CPU_FAILED);
    EXPECT_EQ(McRunResult.cpu[1].ubResult, MC_CPU_NOT_DONE);
    EXPECT_FALSE(McycleRunSucceeded());
    EXPECT_EQ(Dump().cpu[1].udProgramCount, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FlashFailure,
    ::testing::Values(FailureCase{"BlockCrc16KeepsFailing",
                                  [](std::vector<FwImageSpec>&, SimFaults& f) {
                                      f.cpu[0].udCrcFailBlock = 1;
                                      f.cpu[0].ubCrcFailTimes = 255;
                                  },
                                  "FW FLASH: Block trans ERROR"},
                      // The error line starts a line of its own, not behind the first block's progress dot.
                      FailureCase{"FirstBlockKeepsFailing",
                                  [](std::vector<FwImageSpec>&, SimFaults& f) {
                                      f.cpu[0].udCrcFailBlock = 0;
                                      f.cpu[0].ubCrcFailTimes = 255;
                                  },
                                  "FW FLASH: Block trans ERROR"},
                      FailureCase{"ProgrammingRefusedNineTimes",
                                  [](std::vector<FwImageSpec>&, SimFaults& f) {
                                      f.cpu[0].udProgFailAt = 2;
                                      f.cpu[0].udProgFailTimes = 9;
                                  },
                                  "FW FLASH: Block trans ERROR"},
                      FailureCase{"EraseRefused",
                                  [](std::vector<FwImageSpec>& images, SimFaults&) {
                                      images[0].sections.insert(images[0].sections.begin(),
                                                                FlashBenchErase(0x1000, 0x400));
                                  },
                                  "FW FLASH: erasing target failed"},
                      FailureCase{"ChecksumDiffers",
                                  [](std::vector<FwImageSpec>& images, SimFaults&) {
                                      images[0].sections[1].ubData[100] ^=
                                          0xFF;  // header checksum no longer fits
                                  },
                                  "FW FLASH: CRC verification ERROR"},
                      // The header asks for a range the target cannot checksum; its stored checksum is 0, the
                      // value a failed computation leaves: still a verification error.
                      FailureCase{"ChecksumNotComputed",
                                  [](std::vector<FwImageSpec>& images, SimFaults&) {
                                      std::vector<uint8_t>& app = images[0].sections[1].ubData;
                                      std::fill(app.begin() + 4, app.begin() + 8, 0);
                                      app[8] = 0xF0;
                                      app[9] = app[10] = 0xFF;
                                      app[11] = 0x7F;
                                  },
                                  "FW FLASH: CRC verification ERROR"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::function<void(std::vector<FwImageSpec>&)> arrange;
    std::vector<std::string> lines;
    bool connectionKept;
    uint32_t erasedCpus;
};

class FlashRefusal : public FlashBench, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FlashRefusal, StopsBeforeTheCpuIsErased) {
    StartThreeCpus();
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    GetParam().arrange(images);
    OpenImages(images);
    const std::vector<std::vector<uint8_t>> before = Applications();
    // The run's own checks, as tessaron-cli starts it: the GUI's button refuses a file for another
    // device before the run starts (tests/gui).
    ShellCmdFlashAll();
    ASSERT_TRUE(RunUntilIdle());

    for (const std::string& line : GetParam().lines) {
        EXPECT_TRUE(LogHas(line)) << line << "\n" << TestLogText();
    }
    EXPECT_TRUE(LogHas("FW FLASH: NOT GOOD, TRY AGAIN !"));
    EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K."));
    const SimNodeDump dump = Dump();
    uint32_t erased = 0;
    for (int cpu = 0; cpu < 3; ++cpu) {
        erased += dump.cpu[cpu].udEraseCount;
    }
    EXPECT_EQ(erased, GetParam().erasedCpus);
    if (GetParam().erasedCpus == 0) {
        for (int cpu = 0; cpu < 3; ++cpu) {
            EXPECT_EQ(dump.cpu[cpu].udProgramCount, 0u) << cpu;
        }
        EXPECT_TRUE(Applications() == before);
    }
    EXPECT_EQ((ubMcFlag[1] & MCF_CONNECTED) != 0, GetParam().connectionKept);
    EXPECT_EQ(SerIsOpen(1), GetParam().connectionKept);
    EXPECT_NE(McRunResult.ubResult, MC_RUN_OK);
    EXPECT_FALSE(McycleRunSucceeded());
    EXPECT_FALSE(UiGetWaitCursor());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, FlashRefusal,
    ::testing::Values(
        RefusalCase{"OtherDevicesFirmware",
                    [](std::vector<FwImageSpec>& images) {
                        images[0] = FlashBenchImage("ZQ1-M300", 321, 1, 3000, 11);
                    },
                    {"FW FLASH: Filecontainer mismatch, expected: P0281-xx"},
                    false,
                    0},
        RefusalCase{"CpuNamesDoNotFitTheFile",
                    [](std::vector<FwImageSpec>& images) {
                        images[0] = FlashBenchImage("ZQ1-M300", 334, 1, 3000, 11);
                    },
                    {"FW FLASH: Hardware incompatible"},
                    false,
                    0},
        RefusalCase{"ImageCannotBeCutIntoBlocks",
                    [](std::vector<FwImageSpec>& images) {
                        images[0].sections.push_back(FlashBenchSection(
                            SECTION_PROGRAM, FLASH_BENCH_APP_START + 100, std::vector<uint8_t>(64, 1)));
                    },
                    {"FW FLASH: image ZQ1-M300 for CPU 0 can't be programmed",
                     "FW FLASH: image can't be cut into blocks"},
                    false,
                    0},
        // Every CPU's image is cut before the first one is erased.
        RefusalCase{"SecondImageCannotBeCutIntoBlocks",
                    [](std::vector<FwImageSpec>& images) {
                        images[1].sections.push_back(FlashBenchSection(
                            SECTION_PROGRAM, FLASH_BENCH_APP_START + 100, std::vector<uint8_t>(64, 1)));
                    },
                    {"FW FLASH: image ZQ1_N060 for CPU 18 can't be programmed",
                     "FW FLASH: image can't be cut into blocks"},
                    false,
                    0},
        RefusalCase{"NoImageForTheSecondCpu",
                    [](std::vector<FwImageSpec>& images) { images.erase(images.begin() + 1); },
                    {"FW FLASH: no image for CPU 18 (ZQ1_N060)", "FW FLASH: no correct image found !"},
                    true,
                    0},
        // A CPU whose probe answer was lost at connect has no row: the file's image for it
        // would go unused while the run reports the node done.
        RefusalCase{"ImageForACpuThatIsNotConnected",
                    [](std::vector<FwImageSpec>& images) {
                        images.push_back(FlashBenchImage("RBEX-C01", 281, 4, 1000, 13));
                    },
                    {"FW FLASH: no connected CPU for image RBEX-C01",
                     "FW FLASH: the file is for CPUs this node does not have"},
                    true,
                    0},
        RefusalCase{"NoImageForTheLastCpu",
                    [](std::vector<FwImageSpec>& images) { images.pop_back(); },
                    {"FW FLASH: no image for CPU 19 (VY5_M060)", "FW FLASH: no correct image found !"},
                    true,
                    0}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A file the open command refuses leaves the node as it was: the flash command finds nothing
// ready. A damaged second image, and one whose kind-1 section follows a kind-2 section and so
// would never be programmed.
TEST_F(Flash, RefusedFileLeavesTheNodeUntouched) {
    StartThreeCpus();
    const std::vector<std::vector<uint8_t>> before = Applications();
    struct Case {
        const char* name;
        std::function<void(std::vector<FwImageSpec>&)> arrange;
        size_t damagedImage;  // index of an image file with one byte changed, or none
        const char* openLine;
    };
    constexpr size_t none = 99;
    const Case cases[] = {
        {"second image damaged", [](std::vector<FwImageSpec>&) {}, 1, "FW OPEN: crc error !"},
        {"kinds 1, 2, 1",
         [](std::vector<FwImageSpec>& images) {
             images[1].sections.push_back(
                 FlashBenchSection(SECTION_CRC_BY_TOOL, 0x7000, std::vector<uint8_t>(64, 2)));
             images[1].sections.push_back(
                 FlashBenchSection(SECTION_PROGRAM, 0x7400, std::vector<uint8_t>(64, 3)));
         },
         none, "FW OPEN: image can't be programmed !"},
    };
    for (const Case& c : cases) {
        std::vector<FwImageSpec> images = FlashBenchThreeImages();
        c.arrange(images);
        std::vector<std::vector<uint8_t>> files;
        for (const FwImageSpec& image : images) {
            files.push_back(FwWriteImage(image));
        }
        if (c.damagedImage != none) {
            files[c.damagedImage][60] ^= 0x01;
        }
        FwContainerSpec container;
        container.images = files;
        const std::string path =
            (dir_ / (std::string("refused") + std::to_string(++files_) + ".fct")).string();
        const std::vector<uint8_t> bytes = FwWriteContainer(container);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UiHeadlessSetFileSelection(1, path);
        UiFireCtrlEvent(ShellPanelMain(), CMD_OPEN_FW, EVENT_COMMIT);
        EXPECT_TRUE(LogHas(c.openLine)) << c.name << "\n" << TestLogText();
        EXPECT_FALSE(ubMcFlag1 & MCF_FW_READY) << c.name;

        ASSERT_TRUE(Run(CMD_FLASH_ALL));
        EXPECT_TRUE(LogHas("FW FLASH: ERROR, no firmware opened")) << c.name << "\n" << TestLogText();
        EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K.")) << c.name;
        const SimNodeDump dump = Dump();
        for (int cpu = 0; cpu < 3; ++cpu) {
            EXPECT_EQ(dump.cpu[cpu].udEraseCount, 0u) << c.name << " cpu " << cpu;
            EXPECT_EQ(dump.cpu[cpu].udProgramCount, 0u) << c.name << " cpu " << cpu;
        }
        EXPECT_TRUE(Applications() == before) << c.name;
        EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED) << c.name;
    }
}

// Flash control checks the passes itself too, whatever filled the records: nothing is erased.
TEST_F(Flash, PassesThatWouldLeaveASectionOutStopTheRunBeforeErasing) {
    StartThreeCpus();
    OpenImages(FlashBenchThreeImages());
    const std::vector<std::vector<uint8_t>> before = Applications();
    ContDataRecord opened = FwContData();
    ImgFileDataRecord& second = opened.ptrImage[1];
    for (const auto& [kind, address] :
         {std::pair{SECTION_CRC_BY_TOOL, 0x7000u}, std::pair{SECTION_PROGRAM, 0x7400u}}) {
        ImgSection section{};
        section.udAddress = address;
        section.udSize = 64;
        section.udType = FwMakeSectionType(kind, 0);
        section.ubData.assign(64, 0x5A);
        second.ptrSection.push_back(section);
    }
    FwContDataSet(std::move(opened));
    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    EXPECT_TRUE(LogHas("FW FLASH: image ZQ1_N060 for CPU 18 can't be programmed")) << TestLogText();
    EXPECT_TRUE(LogHas("FW FLASH: the kind-1 section at 0x00007400 would never be programmed"));
    EXPECT_TRUE(LogHas("FW FLASH: NOT GOOD, TRY AGAIN !"));
    EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K."));
    for (int cpu = 0; cpu < 3; ++cpu) {
        EXPECT_EQ(Dump().cpu[cpu].udEraseCount, 0u) << cpu;
    }
    EXPECT_TRUE(Applications() == before);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 2), "ERROR");
    EXPECT_EQ(McRunResult.cpu[1].ubResult, MC_CPU_FAILED);
    EXPECT_FALSE(McycleRunSucceeded());
}

TEST_F(Flash, EraseWithoutCpuRowsSendsNothing) {
    StartThreeCpus();
    ubMcConnectedCpuCnt = 0;
    ASSERT_TRUE(Run(CMD_ERASE_ALL));
    EXPECT_TRUE(LogHas("FW FLASH: ERROR, no target connected")) << TestLogText();
    EXPECT_EQ(Dump().cpu[0].udRequests[0x20], 0u);
    EXPECT_EQ(Dump().cpu[0].udFunctions[0x0F], 0u);
    EXPECT_FALSE(McycleRunSucceeded());
}

// Over the gateway no image of a bootloader-update file may be programmed, not only the first:
// an update programmed there would never be started.
TEST_F(Flash, UpdateImageAnywhereInTheFileIsRefusedOverEthernet) {
    StartThreeCpus();
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    images[2].ubImageType = IMG_TYPE_BOOT_UPDATE;
    OpenImages(images);
    RecSettingsSetDataChannel(DATA_CHANNEL_UDP);  // the checks look at the channel only
    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    RecSettingsSetDataChannel(DATA_CHANNEL_SERIAL);

    EXPECT_TRUE(LogHas("FW FLASH: bootloader update only possible with data channel RS232!"))
        << TestLogText();
    EXPECT_TRUE(LogHas("FW FLASH: abord!"));
    EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K."));
    EXPECT_EQ(Dump().cpu[0].udEraseCount, 0u);
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_EQ(McRunResult.ubResult, MC_RUN_REFUSED);
}

}  // namespace

namespace {

// User data carries no application header, so its image reports zeros, as does a CPU without an
// application: that must not pass for "already identical".
TEST_F(Flash, UserDataOnCpusWithoutApplicationIsProgrammedNotSkipped) {
    StartNode(SimBenchThreeCpuConfig());
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(ubMcFlag[1] & MCF_CONNECTED) << TestLogText();
    std::vector<FwImageSpec> images;
    for (const char* cpu : {"ZQ1-M300", "ZQ1_N060", "VY5_M060"}) {
        FwImageSpec spec;
        spec.ubImageType = IMG_TYPE_USER_DATA;
        spec.cpuName = cpu;
        std::vector<uint8_t> data(600);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i * 13 + cpu[4]);
        }
        FwAppendSectionCrc(data);
        spec.sections.push_back(FlashBenchSection(SECTION_CRC_IN_IMAGE, 0x30000, data));
        images.push_back(spec);
    }
    OpenImages(images);
    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    EXPECT_FALSE(LogHas("FW FLASH: Skip Download Node = 17, CPU = 0")) << TestLogText();
    for (int cpu = 0; cpu < 3; ++cpu) {
        EXPECT_NE(McRunResult.cpu[cpu].ubResult, MC_CPU_SKIPPED) << cpu;
        ExpectMemoryHolds(cpu, images[cpu]);
    }
    EXPECT_TRUE(McycleRunSucceeded()) << TestLogText();
}

}  // namespace
