// Every cause of an ending has one exit class, and a plan foresees the class a flash of the same
// file on the same node ends with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_exit.h"
#include "cycle/mcycle_flash_plan.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_run_result.h"
#include "shell/shell_command_layer.h"
#include "support/flash_bench.h"

namespace {

// The classes stand here as plain numbers, so a changed value behind a cause fails the test
// instead of passing along with its constant. The loop visits only the rows listed: a new cause is
// covered once it has a row of its own.
TEST(CliExitClass, EachCauseHasItsClass) {
    const struct {
        CliCause cause;
        int exitClass;
    } cases[] = {
        {CLI_CAUSE_NONE, 0},
        {CLI_CAUSE_RUN, 1},
        {CLI_CAUSE_RESET, 1},
        {CLI_CAUSE_DEVICE_MISMATCH, 1},
        {CLI_CAUSE_USAGE, 2},
        {CLI_CAUSE_PORT, 3},
        {CLI_CAUSE_NO_ANSWER, 3},
        {CLI_CAUSE_CPU_MISSING, 3},
        {CLI_CAUSE_NO_BLOCK_MODE, 3},
        {CLI_CAUSE_FILE_UNREADABLE, 4},
        {CLI_CAUSE_FILE_NOT_FOR_NODE, 4},
        {CLI_CAUSE_INTERRUPT, 5},
        {CLI_CAUSE_RECORD_WRITE, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CliExitClass(c.cause), c.exitClass) << static_cast<int>(c.cause);
    }
}

// A refusal the cycle names, by plan or by flash, lands in one class.
TEST(CliExitClass, RefusalCausesOfTheCycle) {
    // The cycle's cause goes through two steps, first to a command line cause and then to its
    // class. A refusal that names no cause must still end as 1, since 0 would report success for a
    // flash that was refused.
    const struct {
        uint8_t runCause;
        int exitClass;
    } cases[] = {
        {MC_RUN_CAUSE_NONE, 1},      {MC_RUN_CAUSE_FILE, 4},    {MC_RUN_CAUSE_CPU_MISSING, 3},
        {MC_RUN_CAUSE_NO_TARGET, 3}, {MC_RUN_CAUSE_ABORTED, 5},
    };
    for (const auto& c : cases) {
        // Without the cast the uint8_t would be printed as a character, not as a number.
        EXPECT_EQ(CliExitClass(CliCauseOfRefusal(c.runCause)), c.exitClass) << static_cast<int>(c.runCause);
    }
}

struct NodeCase {
    const char* name;
    int cpus;                         // CPUs the node has (of ZQ1-M300, ZQ1_N060, VY5_M060)
    uint16_t running;                 // firmware number in every CPU; 0: blank CPUs
    std::vector<FwImageSpec> images;  // the file
    int exitClass;                    // of the plan and of the flash alike
};

// Each case plans and then flashes on one connected node, and both must give the class in the
// case.
class PlanAndFlash : public FlashBench, public ::testing::WithParamInterface<NodeCase> {
protected:
    // The plan command itself has to succeed even where the plan says no: a refusal is carried in
    // the record's bRefused and ubCause, not in the return value.
    int PlanClass() {
        McPlanRecord plan;
        EXPECT_TRUE(ShellCmdPlan(plan)) << TestLogText();
        return plan.bRefused ? CliExitClass(CliCauseOfRefusal(plan.ubCause)) : CLI_EXIT_OK;
    }
    // As tessaron-cli flashes: through the command layer, which leaves every refusal to the run.
    int FlashClass() {
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        ShellCmdFlashAll();
        EXPECT_TRUE(RunUntilIdle());
        // The outcome is read from the run result once the cycle rests, because ShellCmdFlashAll
        // only starts the run.
        return McycleRunSucceeded() ? CLI_EXIT_OK : CliExitClass(CliCauseOfRefusal(McRunResult.ubCause));
    }
};

TEST_P(PlanAndFlash, GiveTheSameClass) {
    const NodeCase& c = GetParam();
    SimNodeConfig config = SimBenchThreeCpuConfig();
    config.ubCpuCount = static_cast<uint8_t>(c.cpus);
    StartNode(config);
    // With running at 0 the loop ends before its first pass, which leaves every CPU blank.
    for (int cpu = 0; cpu < c.cpus && c.running != 0; ++cpu) {
        ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, c.running, 3));
    }
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    OpenImages(c.images);
    // The plan comes first, while the node is still as the case set it up; a flash that succeeds
    // changes what a plan would compare with.
    EXPECT_EQ(PlanClass(), c.exitClass);
    EXPECT_EQ(FlashClass(), c.exitClass) << TestLogText();
    // A refusal must give its reason and must come before the first erase, so that the node keeps
    // its firmware.
    if (c.exitClass != CLI_EXIT_OK) {
        EXPECT_NE(McRunResult.chWhy[0], '\0');
        EXPECT_EQ(LogCount("FW FLASH: erasing target memory"), 0) << TestLogText();
    }
}

// Keeps the CPU names of the bench's three images and rebuilds each with the given number; 282
// against a node running 281 is refused.
std::vector<FwImageSpec> ThreeImages(uint16_t firmware) {
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    for (FwImageSpec& image : images) {
        image.uwFirmwareMajor = firmware;
        image = FlashBenchImage(image.cpuName, firmware, 4, 700, 3);
    }
    return images;
}

// The three fitting images stay in the file, so the one for a CPU the node lacks is what gets the
// whole file refused.
std::vector<FwImageSpec> WithForeignCpu() {
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    images.push_back(FlashBenchImage("XY7_Q900", 281, 4, 500, 14));
    return images;
}

std::vector<FwImageSpec> WithoutLastImage() {
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    images.pop_back();
    return images;
}

// The side that lacks the CPU decides the class: three CPUs and two images blame the file (4), two
// CPUs and three images blame the connection (3), blank node or not.
INSTANTIATE_TEST_SUITE_P(
    Causes, PlanAndFlash,
    ::testing::Values(NodeCase{"GoodFile", 3, 281, FlashBenchThreeImages(), 0},
                      NodeCase{"FileForAnotherFirmwareNumber", 3, 281, ThreeImages(282), 4},
                      NodeCase{"ImageForACpuNoDeviceHas", 3, 281, WithForeignCpu(), 4},
                      NodeCase{"NoImageForACpu", 3, 281, WithoutLastImage(), 4},
                      NodeCase{"CpuOfTheDeviceDidNotAnswer", 2, 281, FlashBenchThreeImages(), 3},
                      NodeCase{"CpuOfABlankDeviceDidNotAnswer", 2, 0, FlashBenchThreeImages(), 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
