// A connect on a line that loses probe answers: each further CPU loses the answers to its probe
// twice (both sends of the probe), and the connect still finds all three CPUs; the absent
// addresses are probed again within the budget and stay absent.

#include <gtest/gtest.h>

#include <string>

#include "support/sim_bench.h"

namespace {

class ConnectProbeLost : public SimBench {};

TEST_F(ConnectProbeLost, EachCpuLosesItsProbeAnswerTwice) {
    const struct {
        const char* name;
        uint32_t lost;
        int connected;
    } cases[] = {
        {"every answer", 0, 3},
        {"probe answers lost twice", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartNode(SimBenchThreeCpuConfig());
        SimFaults faults;
        for (int cpu = 1; cpu < 3; ++cpu) {
            faults.cpu[cpu].ubAnswerCode = 0x40;
            faults.cpu[cpu].ubAnswerFunction = 0x0A;
            faults.cpu[cpu].udAnswerLost = c.lost;
        }
        SimNodeSetFaults(*node_, faults);
        ASSERT_TRUE(Connect());
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_EQ(McycleConnectedCpuCount(), c.connected);
        for (int address = 20; address <= 24; ++address) {
            EXPECT_TRUE(LogHas("CONNECT: COM 1: Node = 17, CPU = " + std::to_string(address)));
        }
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        for (int cpu = 1; cpu < 3; ++cpu) {
            EXPECT_EQ(dump.cpu[cpu].udFunctions[0x0A], c.lost + 2) << "probes, then the version read";
        }
        SimBench::TearDown();
        node_.reset();
    }
}

}  // namespace
