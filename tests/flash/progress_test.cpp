#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_progress.h"
#include "support/flash_bench.h"

namespace {

struct ProgressCase {
    const char* name;
    bool secondPass;  // the second CPU's image holds a section verified in a pass of its own
    bool faults;      // requests lost and a block that fails its check, so blocks are sent again
};

class Progress : public FlashBench, public ::testing::WithParamInterface<ProgressCase> {};

// Sampled after every tick of a whole three-CPU flash, the percentage never goes back and
// ends at 100.
TEST_P(Progress, NeverGoesBackAndEndsAtOneHundred) {
    StartThreeCpus();
    std::vector<FwImageSpec> images = FlashBenchThreeImages();
    if (GetParam().secondPass) {
        images[1].sections.push_back(
            FlashBenchSection(SECTION_CRC_BY_TOOL, 0x7000, std::vector<uint8_t>(700, 0x5A)));
    }
    if (GetParam().faults) {
        SimFaults faults;
        faults.uwDropPermille = 30;
        faults.cpu[1].udCrcFailBlock = 2;
        faults.cpu[1].ubCrcFailTimes = 3;
        SimNodeSetFaults(*node_, faults);
    }
    OpenImages(images);

    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    int last = 0;
    int samples = 0;
    std::string wentBack;
    for (int i = 0; i < 2'000'000 && (i == 0 || Busy()); ++i) {
        Tick();
        McProgressRecord progress;
        McycleGetProgress(progress);
        if (!progress.bActive) {
            continue;
        }
        ++samples;
        if (progress.ubPercent < last && wentBack.empty()) {
            wentBack = std::to_string(last) + " -> " + std::to_string(progress.ubPercent) + " at CPU " +
                       std::to_string(progress.ubCpuRow) + ", " + progress.chPhase;
        }
        last = std::max(last, static_cast<int>(progress.ubPercent));
    }
    TestDrainLineQueue();

    EXPECT_TRUE(McycleRunSucceeded()) << TestLogText();
    EXPECT_GT(samples, 100);
    EXPECT_EQ(wentBack, "");
    EXPECT_EQ(last, 100);
}

INSTANTIATE_TEST_SUITE_P(Runs, Progress,
                         ::testing::Values(ProgressCase{"Plain", false, false},
                                           ProgressCase{"SecondPass", true, false},
                                           ProgressCase{"BlocksSentAgain", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
