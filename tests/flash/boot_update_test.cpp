/*
 * Runs a whole bootloader update against a simulated one-CPU node, then compares the node, the
 * program's records, the panel and the log. The fixture starts and connects the node; the test
 * opens an update image, fires the flash-all command and ticks the cycle until it rests. A case
 * can refuse the speed change from the start or meddle with the node when uwMcycleState reaches a
 * given step. Its good flag then picks the block of checks.
 */
#include <gtest/gtest.h>

#include <functional>

#include "cycle/mcycle_internal.h"
#include "support/flash_bench.h"

namespace {

// These are values of uwMcycleState and have to follow the cycle's own numbering. If a step is
// never met, the node stays untouched and the case fails on the lines it expects.
constexpr uint16_t UPDATE_REVISION_READ = 0x0B14;
constexpr uint16_t UPDATE_APP_VERSION_READ = 0x0B0E;
constexpr uint16_t UPDATE_PROGRAM_START = 0x0B01;
constexpr uint16_t UPDATE_REPLACE = 0x0B03;

// The line dies for good once the node's next answer is out.
void CutTheLineAfterTheNextAnswer(SimNode& node) {
    SimFaults faults;
    faults.udLineMuteAfter = 1;  // counted from the node's start: the next answer is past it
    SimNodeSetFaults(node, faults);
}

// An update image: the update program in the application area (behind an application header,
// so the pass verifies it) and the new bootloader P0002-05 at 0x20000.
FwImageSpec UpdateImage() {
    FwImageSpec spec;
    spec.ubImageType = IMG_TYPE_BOOT_UPDATE;
    spec.uwFirmwareMajor = 334;
    spec.uwFirmwareMinor = 1;
    spec.cpuName = "ZQ1-M300";
    // The two erase ranges adjoin at 0x20000; the second gives 0x1000 bytes to a bootloader of
    // 0x800.
    spec.sections.push_back(FlashBenchErase(FLASH_BENCH_APP_START, 0x20000 - FLASH_BENCH_APP_START));
    spec.sections.push_back(FlashBenchErase(0x20000, 0x1000));
    spec.sections.push_back(
        FlashBenchSection(SECTION_PROGRAM, FLASH_BENCH_APP_START, FlashBenchApp(0x1100, 5, 334, 1)));
    std::vector<uint8_t> boot(0x800);
    for (size_t i = 0; i < boot.size(); ++i) {
        boot[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    // Comes after the fill, which would otherwise overwrite the revision.
    FwSetBootRevision(boot, 2, 5);
    spec.sections.push_back(FlashBenchSection(SECTION_PROGRAM, 0x20000, boot));
    return spec;
}

struct UpdateCase {
    const char* name;
    bool rejectSpeed;
    uint16_t step;  // where to meddle with the node, 0 = nowhere
    // May be empty when step is 0, as the test then counts the meddling as done and never calls
    // it.
    std::function<void(SimNode&)> meddle;
    std::vector<std::string> lines;  // lines of the update that must be there
    bool good;
};

class BootUpdate : public FlashBench, public ::testing::WithParamInterface<UpdateCase> {
protected:
    // One CPU with an application unknown to the catalogue, so no device checks apply.
    void StartOneCpu() {
        SimNodeConfig config = SimBenchThreeCpuConfig();
        config.ubCpuCount = 1;
        StartNode(config);
        // Loaded before the connect, so there is an application to lose: the good case checks that
        // the area is empty afterwards.
        ASSERT_TRUE(SimLoadApp(*node_, 0, FLASH_BENCH_APP_START, 500, 3));
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(ubMcFlag[1] & MCF_CONNECTED) << TestLogText();
    }
};

TEST_P(BootUpdate, ReplacesTheBootloaderOverTheSerialLine) {
    const UpdateCase& c = GetParam();
    StartOneCpu();
    SimFaults faults;
    faults.cpu[0].bRejectSpeed = c.rejectSpeed;
    SimNodeSetFaults(*node_, faults);
    OpenImages({UpdateImage()});
    ASSERT_TRUE(ubMcFlag1 & MCF_BOOT_IMAGE);

    // Cleared just before the command, so the checks below see only lines of this run.
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    // The CPU's firmware cell is watched on every tick: only the update's outcome may colour it.
    bool meddled = c.step == 0;
    bool green = false;
    bool idle = false;
    // The bound keeps a stalled cycle from hanging the test; running out leaves idle false and the
    // assertion below stops it.
    for (int i = 0; i < 2'000'000 && !idle; ++i) {
        // The state is compared before the tick, so the change is in place when the cycle goes on
        // from that step. The flag keeps it to one call even if the step lasts many ticks.
        if (!meddled && uwMcycleState == c.step) {
            c.meddle(*node_);
            meddled = true;
        }
        Tick();
        // Once set the flag stays set, so a green that shows for one tick and is painted over
        // later is still caught.
        green = green || UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 1) == UI_RGB_GREEN;
        idle = !Busy();
    }
    ASSERT_TRUE(idle);
    TestDrainLineQueue();
    EXPECT_FALSE(green) << "the update CPU's cell turned green before the update's outcome";

    EXPECT_TRUE(LogHas("Bootloader Update")) << TestLogText();
    EXPECT_TRUE(LogHas("DO NOT DISCONNECT POWER SUPPLY!"));
    const std::string log = TestLogText();
    for (const std::string& line : c.lines) {
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
        EXPECT_TRUE(LogHas(line)) << "not a line of its own: " << line << "\n" << log;
    }
    // The dump comes from the simulated node, so the new revision is proved there and not just in
    // CpuData and McRunResult.
    const SimNodeDump dump = Dump();
    if (c.good) {
        EXPECT_TRUE(LogHas("BOOT UPDATE: Update successfully!"));
        EXPECT_TRUE(LogHas("BOOT UPDATE: FINISHED O.K."));
        EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K."));
        EXPECT_EQ(dump.cpu[0].uwBootMajor, 2);
        EXPECT_EQ(dump.cpu[0].uwBootMinor, 5);
        EXPECT_FALSE(dump.cpu[0].bAppMagic) << "the application area is empty";
        EXPECT_EQ(CpuData[0].uwBootloaderMajor, 2);
        // With the application area empty the major version reads 0xFFFF, and the firmware cell
        // has to be blank instead of showing that number.
        EXPECT_EQ(CpuData[0].uwFirmwareMajor, 0xFFFF);
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 1, 1), "P0002-05");
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "");
        EXPECT_TRUE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);
        EXPECT_EQ(McRunResult.cpu[0].ubResult, MC_CPU_UPDATED);
        EXPECT_EQ(McRunResult.cpu[0].uwBootloaderMajorBefore, 1);
        EXPECT_EQ(McRunResult.cpu[0].uwBootloaderMinorAfter, 5);
        EXPECT_TRUE(McycleRunSucceeded());
    } else {
        EXPECT_FALSE(LogHas("BOOT UPDATE: FINISHED O.K."));
        EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K."));
        EXPECT_TRUE(LogHas("FW FLASH: NOT GOOD, TRY AGAIN !"));
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "ERROR");
        EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 1), UI_RGB_RED);
        // A failed update ends the connection: the flag that StartOneCpu saw set is clear again
        // and the channel option is off.
        EXPECT_FALSE(ubMcFlag[1] & MCF_CONNECTED);
        EXPECT_FALSE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);
        EXPECT_EQ(McRunResult.ubResult, MC_RUN_FAILED);
        EXPECT_EQ(McRunResult.cpu[0].ubResult, MC_CPU_FAILED);
        EXPECT_FALSE(McycleRunSucceeded());
    }
    EXPECT_FALSE(UiGetWaitCursor());
}

// The cases differ in how far the update gets. With an application loaded again before the version
// is read, the log says the update was successful and the run must still fail. Of the two cases
// where the line dies, only the one after the replace has started expects the advice to keep the
// power on.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootUpdate,
    ::testing::Values(
        UpdateCase{
            "NewRevisionInPlace",
            false,
            0,
            {},
            {"BOOT UPDATE: COM 1: connect 38.4 kBaud", "BOOT UPDATE: Current Revision       = P0002-05",
             "BOOT UPDATE: Source Revision        = P0002-05"},
            true},
        UpdateCase{"TargetRefusesTheSlowLine", true, 0, {}, {"BOOT UPDATE: Com ERROR!"}, false},
        UpdateCase{"RevisionDiffers",
                   false,
                   UPDATE_REVISION_READ,
                   [](SimNode& node) {
                       // Two 16-bit words, low byte first: 3 and 7 read as P0003-07. They land at
                       // offset 0x410 of the bootloader copy at 0x20000, so the Source line
                       // changes while Current stays P0002-05.
                       const uint8_t other[4] = {3, 0, 7, 0};
                       SimCpuWriteMemory(node, 0, 0x20410, other, 4);
                   },
                   {"BOOT UPDATE: Current Revision       = P0002-05",
                    "BOOT UPDATE: Source Revision        = P0003-07", "BOOT UPDATE: Update ERROR!"},
                   false},
        UpdateCase{"ApplicationAreaNotEmpty",
                   false,
                   UPDATE_APP_VERSION_READ,
                   [](SimNode& node) { SimLoadApp(node, 0, FLASH_BENCH_APP_START, 500, 3); },
                   {"BOOT UPDATE: Update successfully!"},
                   false},
        UpdateCase{"LineDiesOnceTheUpdateProgramRuns",
                   false,
                   UPDATE_PROGRAM_START,
                   CutTheLineAfterTheNextAnswer,
                   {"BOOT UPDATE: set timeout error!"},
                   false},
        UpdateCase{"LineDiesOnceTheReplaceHasStarted",
                   false,
                   UPDATE_REPLACE,
                   CutTheLineAfterTheNextAnswer,
                   {"BOOT UPDATE: Com ERROR!", "BOOT UPDATE: no answer since the update started",
                    "BOOT UPDATE: keep the power on, reconnect and check the bootloader revision"},
                   false}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

}  // namespace
