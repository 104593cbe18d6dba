/*
 * Checks the flash plan against a simulated node with three CPUs: which action each CPU gets, when
 * a file is refused and with what reason, and that planning leaves the node alone. The tests start
 * the node, open images, make the plan through MakePlan and compare its rows, reduced to action
 * codes by Actions. Two of the tests then flash the same file, so that a plan which disagrees with
 * the real run fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/mcycle_flash_plan.h"
#include "cycle/mcycle_internal.h"
#include "shell/shell_command_layer.h"
#include "support/flash_bench.h"

namespace {

using Plan = FlashBench;

// An image whose application is byte for byte what SimLoadApp put into the CPU.
FwImageSpec RunningImage(const std::string& cpu, uint16_t major, uint16_t minor) {
    FwImageSpec spec = FlashBenchImage(cpu, major, minor, 16, 1);
    // The same major and minor go into the image header and the bytes, so neither version nor
    // content differs from the CPU's; the image needs at least two sections.
    spec.sections[1].ubData = SimAppBytes(major, minor);
    return spec;
}

// EXPECT, because a GoogleTest ASSERT returns without a value and cannot stand in a function that
// returns one.
McPlanRecord MakePlan() {
    McPlanRecord plan;
    EXPECT_TRUE(ShellCmdPlan(plan)) << TestLogText();
    return plan;
}

// One code per CPU in plan order, so a single vector comparison covers the number of rows, their
// order and their actions.
std::vector<uint8_t> Actions(const McPlanRecord& plan) {
    std::vector<uint8_t> actions;
    for (const McPlanCpuRecord& cpu : plan.cpus) {
        actions.push_back(cpu.ubAction);
    }
    return actions;
}

// One CPU runs the file's image, two run an older one: skip, program, program; the plan sends
// no erase and no programming request and leaves every CPU's memory as it was.
TEST_F(Plan, OneCurrentTwoOldGivesSkipProgramProgramAndTouchesNothing) {
    StartThreeCpus();
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    images[0] = RunningImage("ZQ1-M300", 281, 3);
    OpenImages(images);
    const auto before = Applications();
    const SimNodeDump dumpBefore = Dump();

    const McPlanRecord plan = MakePlan();
    // Gives anything the plan might have queued the time to reach the node; without these ticks a
    // late erase would go unseen.
    for (int i = 0; i < 1000; ++i) {
        Tick();
    }

    EXPECT_FALSE(plan.bRefused) << plan.why;
    EXPECT_EQ(Actions(plan), (std::vector<uint8_t>{MC_PLAN_SKIP, MC_PLAN_PROGRAM, MC_PLAN_PROGRAM}));
    // Stops here on a short plan, before the rows are indexed.
    ASSERT_EQ(plan.cpus.size(), 3u);
    EXPECT_EQ(plan.cpus[1].ubCpuAddress, 18);
    EXPECT_EQ(plan.cpus[1].uwRunningMinor, 3);
    EXPECT_EQ(plan.cpus[1].uwFileMinor, 4);
    EXPECT_EQ(Applications(), before);
    const SimNodeDump dumpAfter = Dump();
    // The counters also catch a CPU erased and programmed again with the same bytes, which the
    // memory comparison cannot tell apart.
    for (int cpu = 0; cpu < 3; ++cpu) {
        EXPECT_EQ(dumpAfter.cpu[cpu].udProgramCount, dumpBefore.cpu[cpu].udProgramCount) << cpu;
        EXPECT_EQ(dumpAfter.cpu[cpu].udEraseCount, dumpBefore.cpu[cpu].udEraseCount) << cpu;
    }

    // A flash of the same file does what the plan said.
    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    EXPECT_EQ(McRunResult.cpu[0].ubResult, MC_CPU_SKIPPED);
    EXPECT_EQ(McRunResult.cpu[1].ubResult, MC_CPU_PROGRAMMED);
    EXPECT_EQ(McRunResult.cpu[2].ubResult, MC_CPU_PROGRAMMED);
}

// A file that must be refused; actions has one entry per CPU of the node, not per image.
struct RefusalCase {
    const char* name;
    std::vector<FwImageSpec> images;
    std::vector<uint8_t> actions;
    std::string why;  // of the whole file, or ""
};

class PlanRefusal : public FlashBench, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PlanRefusal, IsRefusedAsTheFlashWouldBe) {
    StartThreeCpus();
    OpenImages(GetParam().images);
    const McPlanRecord plan = MakePlan();
    EXPECT_TRUE(plan.bRefused);
    // Rows may still say program although the file is refused, so bRefused has to be read first
    // and not the rows alone.
    EXPECT_EQ(Actions(plan), GetParam().actions);
    EXPECT_EQ(plan.why, GetParam().why);

    ASSERT_TRUE(Run(CMD_FLASH_ALL));
    EXPECT_EQ(McRunResult.ubCause, MC_RUN_CAUSE_FILE) << TestLogText();
}

// Four images for three CPUs: the extra one has no row of its own, so its refusal shows in the
// reason for the whole file.
std::vector<FwImageSpec> WithExtraCpu() {
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    images.push_back(FlashBenchImage("QQ7_X000", 281, 4, 500, 14));
    return images;
}

// Two images for three CPUs: the third row itself turns to refuse and the file-wide reason stays
// empty.
std::vector<FwImageSpec> WithoutLastCpu() {
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    images.pop_back();
    return images;
}

INSTANTIATE_TEST_SUITE_P(Files, PlanRefusal,
                         ::testing::Values(RefusalCase{"ImageForACpuTheNodeLacks",
                                                       WithExtraCpu(),
                                                       {MC_PLAN_PROGRAM, MC_PLAN_PROGRAM, MC_PLAN_PROGRAM},
                                                       "image QQ7_X000 has no CPU on the node"},
                                           RefusalCase{"NoImageForACpu",
                                                       WithoutLastCpu(),
                                                       {MC_PLAN_PROGRAM, MC_PLAN_PROGRAM, MC_PLAN_REFUSE},
                                                       ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bootloader-update image for the first CPU: the run ends with the update, so the CPUs after
// it are not reached.
TEST_F(Plan, BootloaderUpdateRowEndsThePlan) {
    // Built step by step instead of by StartThreeCpus, so that application 500.3 is in each CPU
    // before the connection is made.
    StartNode(SimBenchThreeCpuConfig());
    for (int cpu = 0; cpu < 3; ++cpu) {
        ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, 500, 3));  // unknown to the catalogue
    }
    ASSERT_TRUE(Connect());
    FwImageSpec update = FlashBenchImage("ZQ1-M300", 334, 1, 0x1100, 5);
    update.ubImageType = IMG_TYPE_BOOT_UPDATE;
    // A single image for three CPUs is accepted here, unlike the missing image in PlanRefusal,
    // because the plan ends at the update row.
    OpenImages({update});

    const McPlanRecord plan = MakePlan();
    EXPECT_FALSE(plan.bRefused) << plan.why << plan.cpus[0].why;
    EXPECT_EQ(Actions(plan),
              (std::vector<uint8_t>{MC_PLAN_BOOT_UPDATE, MC_PLAN_NOT_REACHED, MC_PLAN_NOT_REACHED}));
    EXPECT_EQ(plan.cpus[0].uwFileMajor, 334);
}

}  // namespace
