// A node left half in its bootloaders: the first CPU waits in its bootloader while a CPU of the
// node runs its application, out of reach of bootloader requests. The connect resets the CPUs
// that answered, once, and connects again from the switch; when that cannot help it says what
// to do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cycle/mcycle_connect_outcome.h"
#include "cycle/mcycle_internal.h"
#include "m16flash/m16flash.h"
#include "shell/shell_command_layer.h"
#include "support/sim_app.h"
#include "support/sim_bench.h"

namespace {

constexpr uint32_t kAppStart = 0x4000;

class ConnectRecovery : public SimBench {
protected:
    static bool ConnectExpecting(const std::vector<uint8_t>& cpus) {
        ShellConnectChoice choice{};
        choice.ring = 1;
        choice.ubNodeNo = 17;
        choice.expectedCpus = cpus;
        ShellCmdConnect(choice);
        return RunUntilIdle();
    }
    // Only this CPU is reset: it runs its application, the others stay in their bootloaders,
    // as after a closing reset cut off by the line.
    static bool ResetOnly(uint8_t address) {
        for (int i = 0; i < 100000; ++i) {
            const uint8_t result = M16FlashModeReset(address, 2);
            if (result != M16_RUNNING) {
                return result == M16_OK;
            }
            Tick();
        }
        return false;
    }
    int LogCount(const std::string& line) const {
        int count = 0;
        for (const std::string& logged : TestLogLines()) {
            count += logged == line ? 1 : 0;
        }
        return count;
    }
    // Three CPUs with applications; CPU 19 alone reset, then a connect expecting the CPUs given.
    void ConnectHalfInBootloaders(const std::vector<uint8_t>& expected) {
        StartNode(SimBenchThreeCpuConfig());
        for (int cpu = 0; cpu < 3; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, kAppStart, 281, 3));
        }
        ASSERT_TRUE(Connect());
        ASSERT_EQ(McycleConnectedCpuCount(), 3) << TestLogText();
        ASSERT_TRUE(ResetOnly(19));
        for (int i = 0; i < 200; ++i) {
            Tick();
        }
        ASSERT_EQ(Modes(), (std::vector<uint8_t>{SIM_MODE_BOOT, SIM_MODE_BOOT, SIM_MODE_APP}));
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        ASSERT_TRUE(ConnectExpecting(expected));
    }
    void ExpectRecovered() const {
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_EQ(McycleConnectedCpuCount(), 3) << TestLogText();
        EXPECT_TRUE(McycleConnectOutcome().bRecovered);
        EXPECT_EQ(LogCount("CONNECT: COM 1: resetting the CPUs that answered, then connecting again"), 1)
            << TestLogText();
        EXPECT_TRUE(LogHas("CONNECT: COM 1: bootloader command ok")) << TestLogText();
    }
    std::vector<uint8_t> Modes() const {
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        std::vector<uint8_t> modes;
        for (int cpu = 0; cpu < dump.ubCpuCount; ++cpu) {
            modes.push_back(dump.cpu[cpu].ubMode);
        }
        return modes;
    }
};

// The catalogue (by the first CPU's firmware) says a CPU is missing: the node is reset once and
// every CPU is connected.
TEST_F(ConnectRecovery, ResetsOnceAndConnectsEveryCpu) {
    ConnectHalfInBootloaders({});
    ExpectRecovered();
}

// The same with the CPUs listed: the listed CPU that did not answer.
TEST_F(ConnectRecovery, ResetsOnceForAListedCpu) {
    ConnectHalfInBootloaders({0, 18, 19});
    ExpectRecovered();
}

// A node whose first CPU stays in its bootloader after the reset (no application) and a listed
// CPU that never answers: one recovery, then the connect fails and says what to do.
TEST_F(ConnectRecovery, SaysWhatToDoWhenTheRecoveryDoesNotHelp) {
    SimNodeConfig config = SimBenchThreeCpuConfig();
    config.ubCpuCount = 2;
    config.bStartInBoot = true;
    StartNode(config);
    ASSERT_TRUE(ConnectExpecting({0, 18, 19}));
    EXPECT_FALSE(McycleIsConnected());
    EXPECT_EQ(LogCount("CONNECT: COM 1: resetting the CPUs that answered, then connecting again"), 1)
        << TestLogText();
    EXPECT_TRUE(
        LogHas("CONNECT: COM 1: CPU 19 runs its application: reset or power-cycle the node, then "
               "connect again"))
        << TestLogText();
    EXPECT_EQ(McycleConnectOutcome().ubCause, MC_CONNECT_CAUSE_CPU_MISSING);
}

// The first CPU took the switch (it ran its application): a missing CPU is not recovered.
TEST_F(ConnectRecovery, NoRecoveryWhenTheFirstCpuRanItsApplication) {
    SimNodeConfig config = SimBenchThreeCpuConfig();
    config.ubCpuCount = 2;
    StartNode(config);
    for (int cpu = 0; cpu < 2; ++cpu) {
        ASSERT_TRUE(SimLoadApp(*node_, cpu, kAppStart, 281, 3));
    }
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(McycleIsConnected());
    EXPECT_EQ(McycleConnectedCpuCount(), 2);
    EXPECT_FALSE(McycleConnectOutcome().bRecovered);
    EXPECT_EQ(LogCount("CONNECT: COM 1: resetting the CPUs that answered, then connecting again"), 0);
}

}  // namespace
