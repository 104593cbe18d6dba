// Four-byte mode on a line that loses answers: a buffer clear or fill whose every try went
// unanswered gets a second round of tries before the block fails; when that round goes
// unanswered too the run fails and names the request that went unanswered. Every fill has its own
// two rounds.

#include <gtest/gtest.h>

#include <string>

#include "support/flash_bench.h"

namespace {

class FillAgain : public FlashBench {};

TEST_F(FillAgain, AnUnansweredBufferRequestGetsASecondRound) {
    const struct {
        const char* name;
        uint8_t code;
        int roundsLost;  // whole rounds of tries whose answers are lost
        bool verified;
        bool cutLater;  // a later fill of the block loses a round too: the line is cut for it
    } cases[] = {
        {"buffer fill, one round lost", 0x31, 1, true, false},
        {"buffer clear, one round lost", 0x30, 1, true, false},
        {"buffer fill, both rounds lost", 0x31, 2, false, false},
        {"buffer clear, both rounds lost", 0x30, 2, false, false},
        {"two fills of a block, one round lost each", 0x31, 1, true, true},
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
        if (c.cutLater) {
            // 50 answers after the first fill's lost round, the line is cut for longer than a
            // round of tries and shorter than two.
            const uint32_t answers = Dump().udTelegramsOut;
            UiTextBoxClear(ShellPanelMain(), TXT_LOG);
            UiHeadlessSetConfirmAnswer(1);
            UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
            while (Busy() && Dump().udTelegramsOut < answers + tries + 50) {
                Tick();
            }
            const uint32_t time2 = RecSettings().udTime2;
            const uint32_t cutMs = 80 + (tries - 1) * time2 + time2 / 2;
            SimNodeDetachLink(*node_, link_);
            const uint32_t cutAt = CqTimerGetCurrentTime();
            while (Busy() && CqTimerGetCurrentTime() - cutAt < cutMs) {
                Tick();
            }
            SimNodeAttachLink(*node_, link_);
            ASSERT_TRUE(RunUntilIdle());
        } else {
            ASSERT_TRUE(Run(CMD_FLASH_ALL));
        }
        EXPECT_EQ(LogHas("FW FLASH: FINISHED O.K."), c.verified) << TestLogText();
        const std::string cause = std::string("FW FLASH: CPU 0 (ZQ1-M300): no answer to the buffer ") +
                                  (c.code == 0x31 ? "write" : "clear") + " request: line or node dead?";
        EXPECT_EQ(LogHas(cause), !c.verified) << TestLogText();
        EXPECT_FALSE(LogHas("FW FLASH: Block trans ERROR")) << "the line failed, not the block";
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
