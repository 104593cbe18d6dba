// Four-byte mode on a line that loses answers: a buffer clear or fill whose every try went
// unanswered gets a second round of tries before the block fails; when that round goes
// unanswered too the run fails and says so.

#include <gtest/gtest.h>

#include "support/flash_bench.h"

namespace {

class FillAgain : public FlashBench {};

TEST_F(FillAgain, AnUnansweredBufferRequestGetsASecondRound) {
    const struct {
        const char* name;
        uint8_t code;
        int roundsLost;  // whole rounds of tries whose answers are lost
        bool verified;
    } cases[] = {
        {"buffer fill, one round lost", 0x31, 1, true},
        {"buffer clear, one round lost", 0x30, 1, true},
        {"buffer fill, both rounds lost", 0x31, 2, false},
        {"buffer clear, both rounds lost", 0x30, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartThreeCpus(OPT_BLOCK_TEST);
        ASSERT_FALSE(HasFatalFailure());
        const uint32_t tries = RecSettings().udRetries + 1;
        SimFaults faults;
        faults.cpu[0].ubAnswerCode = c.code;
        faults.cpu[0].udAnswerLost = tries * static_cast<uint32_t>(c.roundsLost);
        SimNodeSetFaults(*node_, faults);
        const std::vector<FwImageSpec> images = FlashBenchThreeImages();
        OpenImages(images);
        ASSERT_TRUE(Run(CMD_FLASH_ALL));
        EXPECT_EQ(LogHas("FW FLASH: FINISHED O.K."), c.verified) << TestLogText();
        EXPECT_EQ(LogHas("FW FLASH: Block trans ERROR"), !c.verified) << TestLogText();
        if (c.verified) {
            for (int cpu = 0; cpu < 3; ++cpu) {
                ExpectMemoryHolds(cpu, images[cpu]);
            }
        } else {
            EXPECT_FALSE(McycleRunSucceeded());
            EXPECT_FALSE(Dump().cpu[0].bAppCrcMatch);
        }
        SimBench::TearDown();
        node_.reset();
    }
}

}  // namespace
