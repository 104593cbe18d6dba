// Whole-node flashes over a noisy line, against tessaron-sim in real time: answers lost (the
// node never sees the request) and answers damaged on the way back, seeded so that a failing
// seed can be run again by hand. A run either verifies every CPU or says that it failed: it never
// exits 0 or prints "FINISHED O.K." without every CPU holding its image. scripts/noisy-line.sh
// runs many more seeds and prints the success rates.

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/programs.h"

namespace {

struct NoisyCase {
    const char* name;
    bool udp;
    int seed;
    int permille;  // lost and damaged answers, each
    bool mustVerify;
};

class NoisyLine : public ::testing::TestWithParam<NoisyCase> {
protected:
    void SetUp() override {
        dir_ = "/tmp/tessaron-e2e-noisy-" + std::to_string(getpid()) + "-" + GetParam().name;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string dir_;
};

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST_P(NoisyLine, FlashVerifiesOrSaysItFailed) {
    const NoisyCase& c = GetParam();
    const std::string container = MakeDemoContainer(dir_);
    ASSERT_FALSE(container.empty());
    std::vector<std::string> node{"--node",    "17",
                                  "--cpu",     "ZQ1-M300",
                                  "--cpu",     "ZQ1_N060",
                                  "--cpu",     "VY5_M060",
                                  "--seed",    std::to_string(c.seed),
                                  "--drop",    std::to_string(c.permille),
                                  "--corrupt", std::to_string(c.permille),
                                  "--dump"};
    if (c.udp) {
        node.insert(node.begin(), {"--udp", "127.0.0.1:0"});
    }
    SimProgram sim(node);
    std::vector<std::string> cli;
    if (c.udp) {
        ASSERT_FALSE(sim.Port().empty());
        cli = {"--udp", "127.0.0.1", "-udpportdest:" + sim.Port()};
    } else {
        ASSERT_FALSE(sim.Device().empty());
        cli = {"--port", sim.Device()};
    }
    // The simulated node erases in milliseconds: a lost erase answer need not cost the default 200 s.
    cli.insert(cli.end(), {"--node", "17", "--erase-timeout", "10", "flash", container, "--reset"});
    const ProgramResult run = RunProgram("tessaron-cli", cli, 300);
    const std::string state = sim.Stop();

    const bool finished = run.output.find("FW FLASH: FINISHED O.K.") != std::string::npos;
    const int held = CountOf(state, ": P0281-03, length ");
    const int matching = CountOf(state, "(match)");
    if (c.mustVerify) {
        EXPECT_TRUE(finished) << run.output << state;
        // A CPU leaves its bootloader as it takes the reset, so a lost or damaged answer to the
        // reset cannot be told from a dead CPU: that reset is reported failed for want of an
        // answer, and the run ends as one the line left unanswered.
        const bool resetUnconfirmed = run.output.find("target reset ...  ERROR") != std::string::npos;
        EXPECT_EQ(run.exitCode, resetUnconfirmed ? 3 : 0) << run.output << state;
    }
    if (run.exitCode == 0) {
        EXPECT_TRUE(finished) << run.output;
    }
    if (finished) {
        EXPECT_EQ(held, 3) << "\"FINISHED O.K.\" but not every CPU holds its image\n" << run.output << state;
        EXPECT_EQ(matching, 3) << state;
    } else {
        // A connect that never got through is a connection error, a run that failed later a failure.
        const bool connected = run.output.find("connection succesful !") != std::string::npos;
        EXPECT_EQ(run.exitCode, connected ? 1 : 3) << run.output;
    }
    std::printf("%s seed %d, %d + %d permille: exit %d, %s\n", c.udp ? "gateway" : "serial", c.seed,
                c.permille, c.permille, run.exitCode, finished ? "verified" : "not verified");
}

INSTANTIATE_TEST_SUITE_P(Seeds, NoisyLine,
                         ::testing::Values(NoisyCase{"Serial3Seed1", false, 1, 30, true},
                                           NoisyCase{"Serial3Seed2", false, 2, 30, true},
                                           NoisyCase{"Serial12Seed3", false, 3, 120, false},
                                           NoisyCase{"Gateway3Seed1", true, 1, 30, true},
                                           NoisyCase{"Gateway3Seed2", true, 2, 30, true},
                                           NoisyCase{"Gateway12Seed3", true, 3, 120, false}),
                         [](const ::testing::TestParamInfo<NoisyCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
