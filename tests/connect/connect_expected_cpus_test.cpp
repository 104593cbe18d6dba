// The connect told which CPUs to expect: it probes only those, and fails naming the first one
// that does not answer. Without a list it searches every index as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cycle/mcycle_bar_text.h"
#include "cycle/mcycle_internal.h"
#include "shell/shell_command_layer.h"
#include "support/sim_app.h"
#include "support/sim_bench.h"

namespace {

class ConnectExpected : public SimBench {
protected:
    void StartThreeCpuNode() {
        StartNode(SimBenchThreeCpuConfig());
        for (int cpu = 0; cpu < 3; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, 0x4000, 281, 3));
        }
    }
    // Connects COM1 to node 17 expecting the CPUs given; returns the ticks the connect took.
    static int64_t ConnectExpecting(const std::vector<uint8_t>& cpus) {
        ShellConnectChoice choice{};
        choice.ring = 1;
        choice.ubNodeNo = 17;
        choice.expectedCpus = cpus;
        ShellCmdConnect(choice);
        int64_t ticks = 0;
        do {
            Tick();
            ++ticks;
        } while (Busy() && ticks < 2'000'000);
        TestDrainLineQueue();
        return ticks;
    }
    uint32_t TelegramsIn() const {
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        return dump.udTelegramsIn;
    }
    std::vector<int> ProbedAddresses() const {
        std::vector<int> probed;
        for (int address = 18; address <= 24; ++address) {
            if (LogHas("CONNECT: COM 1: Node = 17, CPU = " + std::to_string(address))) {
                probed.push_back(address);
            }
        }
        return probed;
    }
};

// The same node connected with and without the list: the same three CPUs, and with the list
// none of the five empty probes (each sent twice, each time waited for until Time2 + 500 ms,
// then once more, waited for until Time2).
TEST_F(ConnectExpected, AListSkipsTheEmptyProbes) {
    const struct {
        std::vector<uint8_t> cpus;
        std::vector<int> probed;
    } cases[] = {
        {{}, {18, 19, 20, 21, 22, 23, 24}},  // no list: every index
        {{0, 18, 19}, {18, 19}},
        {{19, 0, 18}, {18, 19}},  // any order
    };
    int64_t ticks[3] = {};
    uint32_t telegrams[3] = {};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        StartThreeCpuNode();
        ticks[i] = ConnectExpecting(cases[i].cpus);
        telegrams[i] = TelegramsIn();
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_EQ(ubMcConnectedCpuCnt, 3);
        EXPECT_EQ(ProbedAddresses(), cases[i].probed);
        EXPECT_TRUE(LogHas("KVU7-M-OPAL-XS"));
        TearDown();
        node_.reset();
    }
    const int64_t probeTicks = (RecSettings().udTime2 + 500) / MC_TICK_MS;
    const int64_t againTicks = RecSettings().udTime2 / MC_TICK_MS;
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(telegrams[0] - telegrams[i], 5u * 3u);
        EXPECT_GE(ticks[0] - ticks[i], 5 * (2 * probeTicks + againTicks));
        EXPECT_LE(ticks[0] - ticks[i], 5 * (2 * probeTicks + againTicks + 3 * 5));
    }
}

TEST_F(ConnectExpected, AnExpectedCpuThatDoesNotAnswerFailsTheConnectNamingIt) {
    StartThreeCpuNode();
    ConnectExpecting({0, 18, 20});
    EXPECT_FALSE(McycleIsConnected());
    EXPECT_TRUE(LogHas("CONNECT: COM 1: CPU 20 expected but did not answer")) << TestLogText();
    EXPECT_TRUE(LogHas("CONNECT: COM 1: cannot connect to Target"));
    EXPECT_FALSE(LogHas("CONNECT: COM 1: connection succesful !"));
    EXPECT_FALSE(LogHas("CONNECT: COM 1: Node = 17, CPU = 19"));
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    EXPECT_FALSE(UiGetWaitCursor());
}

// The progress counts the CPUs asked for, not the indices searched: "CPU 2 of 3", never "of 8".
TEST_F(ConnectExpected, ProgressCountsTheListedCpus) {
    const struct {
        std::vector<uint8_t> cpus;
        std::vector<std::string> texts;
    } cases[] = {
        {{0, 18, 19}, {"CPU 1 of 3", "CPU 2 of 3", "CPU 3 of 3"}},
        {{18, 19}, {"CPU 1 of 3", "CPU 2 of 3", "CPU 3 of 3"}},  // the first CPU counts, listed or not
        {{}, {"CPU 1 of 8", "CPU 2 of 8", "CPU 8 of 8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cpus.size());
        StartThreeCpuNode();
        ShellConnectChoice choice{};
        choice.ring = 1;
        choice.ubNodeNo = 17;
        choice.expectedCpus = c.cpus;
        ShellCmdConnect(choice);
        std::vector<std::string> seen;
        for (int64_t ticks = 0; ticks == 0 || (Busy() && ticks < 2'000'000); ++ticks) {
            Tick();
            const std::string text = McycleBarNow().text;
            const std::string prefix = "Connecting: looking for ";
            if (text.rfind(prefix, 0) == 0 && (seen.empty() || seen.back() != text.substr(prefix.size()))) {
                seen.push_back(text.substr(prefix.size()));
            }
        }
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        for (const std::string& text : c.texts) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), text), seen.end())
                << text << " in " << ::testing::PrintToString(seen);
        }
        TearDown();
        node_.reset();
    }
}

// A listed CPU the search never reaches (beyond the CPU rows in use) is missing as well.
TEST_F(ConnectExpected, AnExpectedCpuBeyondTheSearchIsMissingToo) {
    StartThreeCpuNode();
    McycleSetCpuRows(3);
    ConnectExpecting({0, 18, 19, 22});
    EXPECT_FALSE(McycleIsConnected());
    EXPECT_TRUE(LogHas("CONNECT: COM 1: CPU 22 expected but did not answer")) << TestLogText();
    McycleSetCpuRows(8);
}

// The service level leaves index 2 out of its search, but not when the list names it.
TEST_F(ConnectExpected, AtServiceLevelAListedIndexTwoIsProbed) {
    StartNode(SimBenchThreeCpuConfig(), {"-l9"});
    for (int cpu = 0; cpu < 3; ++cpu) {
        ASSERT_TRUE(SimLoadApp(*node_, cpu, 0x4000, 281, 3));
    }
    ConnectExpecting({0, 18, 19});
    EXPECT_TRUE(McycleIsConnected()) << TestLogText();
    EXPECT_EQ(ubMcConnectedCpuCnt, 3);
}

}  // namespace
