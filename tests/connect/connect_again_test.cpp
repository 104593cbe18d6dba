// Connects in one session, one after the other: each takes as long as the first connect of a
// program started afresh, whatever the ones before it learnt of the line (answers still owed,
// how late they came, round trips).

#include <gtest/gtest.h>

#include <vector>

#include "support/sim_bench.h"

namespace {

class ConnectAgain : public SimBench {
protected:
    // Chooses COM1 on the ring as the operator does; the ticks until the cycle rests.
    int ConnectTicks() {
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        int ticks = 0;
        Tick();
        while (Busy() && ticks < 1'000'000) {
            Tick();
            ++ticks;
        }
        TestDrainLineQueue();
        return ticks;
    }
};

// The first connect meets answers that come late (a loaded PC, a slow gateway): the queue drops
// them and learns how late they came. The line is clean for the two connects after it, which must
// take the ticks of a program started afresh over the same node, in the same state.
TEST_F(ConnectAgain, EveryConnectTakesTheTicksOfAFreshOne) {
    StartNode(SimBenchThreeCpuConfig());
    SimFaults late;
    late.udSeed = 7;
    late.ubLatePercent = 20;
    late.udLateMs = 400;
    SimNodeSetFaults(*node_, late);
    ConnectTicks();
    ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    SimNodeSetFaults(*node_, SimFaults{});
    std::vector<int> again;
    for (int i = 0; i < 2; ++i) {
        again.push_back(ConnectTicks());
        ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    }

    UartCloseCom(1);
    ASSERT_TRUE(TestStartProgram());
    SerAttachLink(1, &link_);
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    const int fresh = ConnectTicks();
    ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    EXPECT_EQ(again[0], fresh);
    EXPECT_EQ(again[1], fresh);
}

}  // namespace
