/*
 * Drives whole connects to a simulated node 17 on COM 1 and judges each from the outside, by the
 * connected flag, the CpuData entries, the panel and the log lines. A test builds its node
 * configuration, starts the node, loads applications where the CPUs should run one, sets line or
 * CPU faults and then lets the connect run until it is idle. The order matters: applications and
 * faults go into a running node, so both come after StartNode. Tests that must act in the middle
 * of a connect fire the panel event and tick the bench themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cycle/mcycle_internal.h"
#include "devices/pbc_devices.h"
#include "records/rec_user_data.h"
#include "support/sim_app.h"
#include "support/sim_bench.h"

namespace {

// The class name hides the bench method of the same name, so the tests have to write
// SimBench::Connect() in full.
class Connect : public SimBench {
protected:
    // Node 17 with applications of firmware 281 on all three CPUs.
    SimNodeConfig ThreeCpus(uint16_t firmware = 281) {
        SimNodeConfig config = SimBenchThreeCpuConfig();
        // Nothing is loaded here. The number is only kept for LoadApps, so a test that wants other
        // firmware passes it here first, as with 999 below.
        firmware_ = firmware;
        return config;
    }
    // Takes the CPU count from the running node, so a test that lowers ubCpuCount loads just the
    // CPUs it has. A failed assertion leaves only this helper; the test itself goes on.
    void LoadApps() {
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        for (int cpu = 0; cpu < dump.ubCpuCount; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, 0x4000, firmware_, 3));
        }
    }
    uint16_t firmware_ = 281;
};

TEST_F(Connect, ThreeCpuNodeConnectsIdentifiedInBlockModeAtTheChosenSpeed) {
    StartNode(ThreeCpus());
    LoadApps();
    ASSERT_TRUE(SimBench::Connect());

    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    ASSERT_EQ(ubMcConnectedCpuCnt, 3);
    // The first CPU is recorded with address 0, the further ones with node number plus index: 17 +
    // 1 = 18 and 17 + 2 = 19.
    const uint8_t addresses[3] = {0, 18, 19};
    const char* names[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CpuData[i].ubCpuAddress, addresses[i]);
        EXPECT_STREQ(CpuData[i].chCpuName, names[i]);
        EXPECT_TRUE(CpuData[i].udCpuFlags & CPU_BLOCK_MODE) << i;
        EXPECT_TRUE(CpuData[i].udCpuFlags & CPU_BAUD_RAISED) << i;
        EXPECT_FALSE(CpuData[i].udCpuFlags & CPU_APP_INVALID) << i;
        // A clean line: the unanswered probes of the absent CPUs are no retries of any CPU.
        EXPECT_EQ(CpuData[i].udRetries, 0u) << i;
        // Table rows count from 1 and CpuData from 0, hence i + 1. Column 2 shows the loaded
        // firmware: 281 and 3 become "P0281-03".
        EXPECT_EQ(UiTableGetRowLabel(ShellPanelMain(), TABLE_CPU, i + 1), names[i]);
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 1, i + 1), "P0001-00");
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, i + 1), "P0281-03");
    }
    EXPECT_TRUE(LogHas("CONNECT: COM 1: bootloader command ok"));
    EXPECT_TRUE(LogHas("CONNECT: COM 1: connect 38.4 kBaud ... ok"));
    EXPECT_TRUE(LogHas("CONNECT: COM 1: Target application = P0281-03"));
    EXPECT_TRUE(LogHas("CONNECT: COM 1: connection succesful !"));
    EXPECT_TRUE(LogHas("KVU7-M-OPAL-XS"));
    EXPECT_EQ(RecSettings().ubOptions & OPT_BAUD_MASK, OPT_BAUD_38400);
    for (int id : {CMD_FLASH_ALL, CMD_ERASE_ALL, CMD_TARGET_RESET}) {
        EXPECT_FALSE(UiIsCtrlDimmed(ShellPanelMain(), id)) << id;
    }
    EXPECT_FALSE(UiGetWaitCursor());
}

TEST_F(Connect, SwitchSucceedsOnALaterRow) {
    SimNodeConfig config = ThreeCpus();
    config.ubSdoVariant = 3;
    config.ubCpuCount = 1;
    StartNode(config);
    LoadApps();
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    // This line proves that the switch itself worked: a bootloader found by probing alone also
    // ends connected, but without it.
    EXPECT_TRUE(LogHas("CONNECT: COM 1: bootloader command ok"));
}

// The application's answers to the first switch probes arrive damaged: the row is probed again
// instead of being given up, and the switch and the connect go through.
TEST_F(Connect, DamagedProbeAnswersOfTheSwitchAreRepeated) {
    for (const uint32_t damaged : {1u, 3u}) {
        SCOPED_TRACE(damaged);
        SimNodeConfig config = ThreeCpus();
        config.ubCpuCount = 1;
        StartNode(config);
        LoadApps();
        SimFaults faults;
        // 1000 per mille damages every answer, so the test does not depend on chance.
        faults.uwCorruptPermille = 1000;
        SimNodeSetFaults(*node_, faults);
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        // The first round runs whatever Busy() says, so the loop cannot end before the connect has
        // had a tick.
        for (int i = 0; i < 2'000'000 && (i == 0 || Busy()); ++i) {
            SimNodeDump dump;
            SimNodeGetDump(*node_, dump);
            // Looked at before each tick, so the damage stops as soon as the wanted number of
            // answers is reached. Zeroing the local value also keeps the faults from being set
            // again in later rounds.
            if (faults.uwCorruptPermille != 0 && dump.udCorrupted >= damaged) {
                faults.uwCorruptPermille = 0;
                SimNodeSetFaults(*node_, faults);
            }
            Tick();
        }
        TestDrainLineQueue();
        EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED) << TestLogText();
        EXPECT_TRUE(LogHas("CONNECT: COM 1: bootloader command ok"));
        // Each round needs a fresh node, so the bench is taken down by hand. The framework calls
        // TearDown once more after the last round, so it must bear a second call.
        TearDown();
        node_.reset();
    }
}

// The line dies for a while right after the application took the switch command: the first pass
// finds no bootloader at any speed, a later one connects.
TEST_F(Connect, ALineThatDiesForAMomentIsConnectedOnALaterPass) {
    StartNode(ThreeCpus());
    LoadApps();
    SimFaults faults;
    faults.udLineMuteAfter = 2;  // the probe's and the write's answers go out, then silence
    // The silence has to outlast the first pass, or the pass 2 line would be missing, and end
    // early enough for a remaining pass to connect.
    faults.udLineMuteMs = 8000;
    SimNodeSetFaults(*node_, faults);
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_TRUE(LogHas("CONNECT: COM 1: connection error !")) << TestLogText();
    EXPECT_TRUE(LogHas("CONNECT: COM 1: no connection, trying again (pass 2 of 3)"));
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED) << TestLogText();
    EXPECT_EQ(ubMcConnectedCpuCnt, 3);
}

TEST_F(Connect, WithoutAnApplicationTheBootloaderIsFoundByProbing) {
    SimNodeConfig config = ThreeCpus();
    config.ubSdoVariant = SIM_SDO_NONE;
    // LoadApps is left out on purpose: with no application in the CPUs, the first one is flagged
    // invalid and its firmware cell stays empty.
    config.bStartInBoot = true;
    StartNode(config);
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_FALSE(LogHas("CONNECT: COM 1: bootloader command ok"));
    EXPECT_EQ(ubMcConnectedCpuCnt, 3);
    EXPECT_TRUE(CpuData[0].udCpuFlags & CPU_APP_INVALID);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "");
    EXPECT_TRUE(LogHas("CONNECT: COM 1: No current target application"));
}

TEST_F(Connect, FailingBlockTestsStepTheSpeedDown) {
    StartNode(ThreeCpus());
    LoadApps();
    SimFaults faults;
    faults.cpu[0].ubCrcFailTimes = 32;  // both tries at 38400 and 19200 fail, the third passes
    SimNodeSetFaults(*node_, faults);
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    // The 9600 option sends no speed request and leaves the port alone: the third test runs at
    // the 19200 still in use, and the log names that rate.
    const std::vector<std::string> ladder = {
        "CONNECT: COM 1: connect 38.4 kBaud ... Error", "CONNECT: COM 1: connect 19.2 kBaud ... Error",
        "CONNECT: COM 1: connect 19.2 kBaud ... ok", "CONNECT: COM 1: using block mode"};
    const std::vector<std::string> lines = TestLogLines();
    // The search wants the four lines next to each other and in this order, so an extra or
    // repeated speed test in between fails it.
    EXPECT_NE(std::search(lines.begin(), lines.end(), ladder.begin(), ladder.end()), lines.end())
        << TestLogText();
    EXPECT_EQ(RecSettings().ubOptions & OPT_BAUD_MASK, OPT_BAUD_9600);
    UiFireCtrlEvent(ShellPanelMain(), CMD_SETTINGS, EVENT_COMMIT);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 1);
}

TEST_F(Connect, ACpuThatAnswersTheProbeButFailsItsConnectFailsTheConnection) {
    StartNode(ThreeCpus());
    LoadApps();
    SimFaults faults;
    faults.cpu[1].udMuteAfter = 1;  // answers the probe only
    SimNodeSetFaults(*node_, faults);
    // True here means only that the connect came to its end; whether it succeeded is told by the
    // flag below.
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_FALSE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_TRUE(LogHas("CONNECT: COM 1: no connection, trying again (pass 3 of 3)"));
    // Row 2 belongs to CpuData[1], the CPU at address 18 that fell silent.
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 1, 2), "ERROR");
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 1, 2), UI_RGB_RED);
    EXPECT_TRUE(LogHas("CONNECT: COM 1: cannot connect to Target"));
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    EXPECT_FALSE(UiGetWaitCursor());
}

TEST_F(Connect, UnknownFirmwareSwitchesTheDeviceChecksOff) {
    StartNode(ThreeCpus(999));
    LoadApps();
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_FALSE(PBC_Flags() & PBC_CHECK_ON);
    // Neither a found nor an unknown device is logged: with the checks off, unknown firmware is
    // not reported as a wrong device.
    EXPECT_FALSE(LogHas("CONNECT: Device found:"));
    EXPECT_FALSE(LogHas("CONNECT: Unknown device"));
}

TEST_F(Connect, EscEndsTheSearchWithTheCpusFoundSoFar) {
    StartNode(ThreeCpus());
    LoadApps();
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
    UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
    // Stops at the first connected CPU, so the key arrives before address 18 is probed.
    for (int i = 0; i < 200000 && ubMcConnectedCpuCnt < 1; ++i) {
        Tick();
    }
    UiFirePanelEvent(ShellPanelMain(), EVENT_KEYPRESS, UI_KEY_ESC);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_EQ(ubMcConnectedCpuCnt, 1);
    EXPECT_FALSE(LogHas("CONNECT: COM 1: Node = 17, CPU = 18"));
    // The abort request must be used up by this connect and not linger after it.
    EXPECT_FALSE(ubMcFlag[1] & MCF_ABORT);
}

TEST_F(Connect, ServiceLevelSkipsIndexTwo) {
    StartNode(ThreeCpus(), {"-l9"});
    LoadApps();
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_EQ(ubMcConnectedCpuCnt, 2);
    EXPECT_EQ(CpuData[1].ubCpuAddress, 18);
    EXPECT_FALSE(LogHas("CONNECT: COM 1: Node = 17, CPU = 19"));
    // Only index 2, address 19, is left out although that CPU is there; the search goes on with
    // index 3, 17 + 3 = 20.
    EXPECT_TRUE(LogHas("CONNECT: COM 1: Node = 17, CPU = 20"));
}

TEST_F(Connect, BootInfoAddressFromFunctionOrDefault) {
    SimNodeConfig config = ThreeCpus();
    config.ubCpuCount = 2;
    config.cpu[0].udBootInfoAddr = 0x3000;
    // CPU 0 reports its own address, 0x3000; CPU 1 lacks the function and must fall back to
    // 0x2000. Both names must still be read correctly.
    config.cpu[1].bNoBootInfoFunction = true;
    StartNode(config);
    LoadApps();
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_EQ(CpuData[0].udBootInfoAddr, 0x3000u);
    EXPECT_EQ(CpuData[1].udBootInfoAddr, 0x2000u);
    EXPECT_STREQ(CpuData[0].chCpuName, "ZQ1-M300");
    EXPECT_STREQ(CpuData[1].chCpuName, "ZQ1_N060");
}

TEST_F(Connect, NothingAnsweringEndsWithAConnectionError) {
    SimNodeConfig config = ThreeCpus();
    StartNode(config);
    SimFaults faults;
    // Everything is dropped, so neither the switch nor any bootloader probe gets an answer, and
    // the connect has to end by its own time-outs.
    faults.uwDropPermille = 1000;
    SimNodeSetFaults(*node_, faults);
    ASSERT_TRUE(SimBench::Connect());
    EXPECT_FALSE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_TRUE(LogHas("CONNECT: COM 1: connection error !"));
    EXPECT_TRUE(LogHas("CONNECT: COM 1: cannot connect to Target"));
}

}  // namespace
