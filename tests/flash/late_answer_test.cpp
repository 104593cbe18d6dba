// Late answers at every kind of request of a flash run: one answer of CPU 0 is held back on its
// way for longer than the request waits, so the request is sent again and answered twice. The
// second answer is dropped, the run verifies and every CPU holds its image.

#include <gtest/gtest.h>

#include "support/flash_bench.h"

namespace {

class LateAnswer : public FlashBench {};

TEST_F(LateAnswer, EveryRequestKindOfAFlashRun) {
    const struct {
        const char* name;
        uint8_t code;
        uint8_t function;
        uint32_t lateMs;  // longer than the request's first wait
        bool blockMode;
    } cases[] = {
        {"erase size", 0x40, 0x0F, 400, true},        {"erase", 0x20, 0xFF, 1500, true},
        {"buffer clear", 0x30, 0xFF, 400, true},      {"block announcement", 0x33, 0xFF, 400, true},
        {"block check", 0x40, 0x0C, 1500, true},      {"programming", 0x21, 0xFF, 400, true},
        {"buffer fill", 0x31, 0xFF, 400, false},      {"checksum", 0x40, 0x06, 12'500, true},
        {"version read-back", 0x40, 0x11, 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartThreeCpus(c.blockMode ? 0 : OPT_BLOCK_TEST);
        ASSERT_FALSE(HasFatalFailure());
        SimFaults faults;
        faults.cpu[0].ubAnswerCode = c.code;
        faults.cpu[0].ubAnswerFunction = c.function;
        faults.cpu[0].udAnswerLate = 1;
        faults.cpu[0].udAnswerLateMs = c.lateMs;
        SimNodeSetFaults(*node_, faults);
        const std::vector<FwImageSpec> images = FlashBenchThreeImages();
        OpenImages(images);
        const uint32_t late = CqLateAnswerCount();
        ASSERT_TRUE(Run(CMD_FLASH_ALL));
        EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
        for (int cpu = 0; cpu < 3; ++cpu) {
            ExpectMemoryHolds(cpu, images[cpu]);
        }
        SimNodeDump dump = Dump();
        EXPECT_EQ(dump.udLate, 1u);
        EXPECT_TRUE(dump.cpu[0].bAppCrcMatch);
        // The answer held back and the answer to the repeat: one was taken, the other dropped
        // (by the queue, or by the serial receiver when it came while a block was going out).
        EXPECT_LE(CqLateAnswerCount() - late, 2u);
        SimBench::TearDown();
        node_.reset();
    }
}

}  // namespace
