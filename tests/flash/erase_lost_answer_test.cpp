// A lost erase answer costs about one erase, not the erase time-out: on fast erases, on 30-second
// erases and on one of 150 s the run verifies, takes at most about one erase longer than the
// same run with every answer, and never sends the erase again while the CPU still erases.

#include <gtest/gtest.h>

#include <string>

#include "support/flash_bench.h"

namespace {

class EraseLostAnswer : public FlashBench {
protected:
    struct Outcome {
        bool bVerified = false;
        uint32_t udMs = 0;
        uint32_t udErases[3] = {};
        int iBusyErases = 0;  // erase requests that reached a CPU while it erased
        int iBusyStatus = 0;  // status requests that did
    };
    // A whole-node flash with every erase taking the given extra time (per CPU), the first erase
    // answer of CPU 0 lost when asked.
    Outcome FlashOnce(const uint32_t extraMs[3], bool loseFirstEraseAnswer) {
        Outcome out;
        StartThreeCpus();
        if (HasFatalFailure()) {
            return out;
        }
        SimFaults faults;
        for (int cpu = 0; cpu < 3; ++cpu) {
            faults.cpu[cpu].udEraseExtraMs = extraMs[cpu];
        }
        if (loseFirstEraseAnswer) {
            faults.cpu[0].ubAnswerCode = 0x20;
            faults.cpu[0].udAnswerLost = 1;
        }
        SimNodeSetFaults(*node_, faults);
        SimNodeSetTrace(*node_, true);
        const std::vector<FwImageSpec> images = FlashBenchThreeImages();
        OpenImages(images);
        const uint32_t start = CqTimerGetCurrentTime();
        EXPECT_TRUE(Run(CMD_FLASH_ALL));
        out.udMs = CqTimerGetCurrentTime() - start;
        out.bVerified = LogHas("FW FLASH: FINISHED O.K.");
        const SimNodeDump dump = Dump();
        for (int cpu = 0; cpu < 3; ++cpu) {
            out.udErases[cpu] = dump.cpu[cpu].udRequests[0x20];
            ExpectMemoryHolds(cpu, images[cpu]);
        }
        for (const std::string& line : SimNodeTrace(*node_)) {
            out.iBusyErases += line.find("busy or not listening: 0x20") != std::string::npos ? 1 : 0;
            out.iBusyStatus += line.find("busy or not listening: 0x02") != std::string::npos ? 1 : 0;
        }
        SimBench::TearDown();  // the node and the program; the folder stays for the next run
        node_.reset();
        return out;
    }
};

TEST_F(EraseLostAnswer, CostsAboutOneEraseAndIsNeverSentAgainWhileTheCpuErases) {
    const struct {
        const char* name;
        uint32_t extraMs[3];
        bool slow;
    } cases[] = {
        {"fast erases", {0, 0, 0}, false},
        {"30 s per range", {30'000, 30'000, 30'000}, true},
        {"150 s on the CPU that loses its answer", {150'000, 30'000, 30'000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome clean = FlashOnce(c.extraMs, false);
        const Outcome lost = FlashOnce(c.extraMs, true);
        ASSERT_TRUE(clean.bVerified);
        EXPECT_TRUE(lost.bVerified);
        EXPECT_EQ(clean.udErases[0], 1u);
        EXPECT_EQ(lost.udErases[0], 2u);  // sent once more, after the CPU was back
        EXPECT_EQ(lost.udErases[1], 1u);
        EXPECT_EQ(lost.udErases[2], 1u);
        EXPECT_EQ(lost.iBusyErases, 0);
        if (c.slow) {
            EXPECT_GT(lost.iBusyStatus, 0) << "the CPU was asked while it erased";
        }
        // One more erase of CPU 0, and at most the wait before its first status request and
        // one status period on top.
        EXPECT_GE(lost.udMs, clean.udMs + c.extraMs[0]);
        EXPECT_LE(lost.udMs, clean.udMs + c.extraMs[0] + 3000) << lost.udMs - clean.udMs;
    }
}

}  // namespace
