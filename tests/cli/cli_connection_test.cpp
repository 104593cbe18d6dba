// What tessaron-cli says of and checks in a connection, against the in-process node: the
// transfer line, --require-block-mode and --expect-device.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_exit.h"
#include "cli_link.h"
#include "records/rec_user_data.h"
#include "shell/shell_command_layer.h"
#include "support/flash_bench.h"

namespace {

// The three-CPU node, running firmware P0281-03: the catalogue's KVU7-M-OPAL-XS.
class CliConnection : public SimBench {
protected:
    void ConnectNode(const SimFaults& faults = {}, uint8_t optionsOff = 0) {
        StartNode(SimBenchThreeCpuConfig());
        for (int cpu = 0; cpu < 3; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, 281, 3));
        }
        SimNodeSetFaults(*node_, faults);
        RecSettingsSetOptions(static_cast<uint8_t>(RecSettings().ubOptions & ~optionsOff));
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    }
};

TEST_F(CliConnection, TransferLineSaysWhatTheConnectGot) {
    ConnectNode();
    EXPECT_EQ(CliTransferLine(), "Transfer: block mode, 38400 Bd");
}

TEST_F(CliConnection, TransferLineSaysWhatFellBack) {
    SimFaults faults;
    faults.cpu[0].bRejectSpeed = true;
    faults.cpu[1].bRejectSpeed = true;
    faults.cpu[2].bRejectSpeed = true;
    ConnectNode(faults, OPT_BLOCK_TEST);
    EXPECT_EQ(CliTransferLine(), "Transfer: four-byte mode (block mode off), 9600 Bd (fell back from 38400)");
}

TEST_F(CliConnection, RequiredBlockModeAndExpectedDevice) {
    ConnectNode({}, OPT_BLOCK_TEST);
    const struct {
        bool requireBlockMode;
        const char* device;
        bool noDeviceCheck;
        int exitClass;
    } cases[] = {
        {false, "", false, CLI_EXIT_OK},
        {true, "", false, CLI_EXIT_NO_CONNECTION},
        {false, "KVU7-M-OPAL-XS", false, CLI_EXIT_OK},
        {false, "kvu7-m-opal-xs", false, CLI_EXIT_OK},
        {false, "KVU7-N-OPAL-XS", false, CLI_EXIT_FAILED},
        {false, "KVU7-N-OPAL-XS", true, CLI_EXIT_OK},  // without the catalogue check no device is named
    };
    for (const auto& c : cases) {
        CliOptions options;
        options.requireBlockMode = c.requireBlockMode;
        options.expectDevice = c.device;
        options.noDeviceCheck = c.noDeviceCheck;
        EXPECT_EQ(CliExitClass(CliCheckConnection(options).cause), c.exitClass)
            << c.requireBlockMode << " " << c.device;
    }
}

// A blank node names no device at the connect; its CPU names and places decide.
TEST_F(CliConnection, ExpectedDeviceOnABlankNodeGoesByItsCpus) {
    StartNode(SimBenchThreeCpuConfig());
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    const struct {
        const char* device;
        int exitClass;
    } cases[] = {
        {"KVU7-M-OPAL-XS", CLI_EXIT_OK},
        {"zq1-w-n-xs", CLI_EXIT_OK},
        {"KVU7-M-OPAL", CLI_EXIT_FAILED},  // other CPU names
        {"ZQ1-W-M-XS", CLI_EXIT_FAILED},   // two CPUs
    };
    for (const auto& c : cases) {
        CliOptions options;
        options.expectDevice = c.device;
        const CliOutcome outcome = CliCheckConnection(options);
        EXPECT_EQ(CliExitClass(outcome.cause), c.exitClass) << c.device << ": " << outcome.reason;
    }
}

// A failed connect still gets a summary: what failed, the CPUs found so far, the transfer line.
TEST_F(CliConnection, FailedConnectSaysWhatFailedAndWhatWasFound) {
    StartNode(SimBenchThreeCpuConfig());
    ShellConnectChoice choice{};
    choice.ring = 1;
    choice.ubNodeNo = 17;
    choice.expectedCpus = {0, 18, 20};
    ShellCmdConnect(choice);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_FALSE(McycleIsConnected()) << TestLogText();

    CliOptions options;
    options.port = "sim";
    const CliOutcome failure = CliConnectFailure(options);
    EXPECT_EQ(CliExitClass(failure.cause), CLI_EXIT_NO_CONNECTION);
    ::testing::internal::CaptureStdout();
    CliPrintConnectFailure(failure);
    const std::string summary = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(summary.find("no connection: CPU 20 did not answer"), std::string::npos) << summary;
    EXPECT_NE(summary.find("CPUs found: 0 (ZQ1-M300), 18 (ZQ1_N060)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Transfer: block mode, 38400 Bd"), std::string::npos) << summary;
}

CliOptions OptionsFor(const std::string& device, const std::vector<uint8_t>& cpus) {
    CliOptions options;
    options.port = "sim";
    options.node = "17";
    options.expectDevice = device;
    options.cpus = cpus;
    return options;
}

// Every connect failure names its CPU: a CPU that answered its probe and then went silent (with
// the request it left unanswered), a listed CPU that did not answer (named by the device
// expected), and a node the recovery could not bring back, whose advice stays.
TEST_F(CliConnection, EveryConnectFailureNamesItsCpu) {
    struct Case {
        const char* name;
        int cpus;           // CPUs the node has
        bool applications;  // they run P0281-03 (else blank, waiting in their bootloaders)
        int silentAfter;    // CPU 18 answers this many requests, then none; 0: it answers all
        std::vector<uint8_t> expected;
        const char* device;  // --expect-device
        const char* reason;
    };
    const Case cases[] = {
        // The first CPU's firmware is that of two devices, which name CPU 18 differently.
        {"answered the probe only",
         3,
         true,
         1,
         {},
         "",
         "no connection: CPU 18: no answer to the bootloader version request: line or node dead?"},
        {"answered the probe only, device expected",
         3,
         true,
         1,
         {0, 18, 19},
         "KVU7-M-OPAL-XS",
         "no connection: CPU 18 (ZQ1_N060): no answer to the bootloader version request: line or node "
         "dead?"},
        {"listed, blank node",
         2,
         false,
         0,
         {0, 18, 19},
         "KVU7-M-OPAL-XS",
         "no connection: CPU 19 (VY5_M060) runs its application: reset or power-cycle the node, then connect "
         "again"},
        {"listed, no device named",
         2,
         false,
         0,
         {0, 18, 19},
         "",
         "no connection: CPU 19 runs its application: reset or power-cycle the node, then connect again"},
        {"listed, running node",
         2,
         true,
         0,
         {0, 18, 19},
         "KVU7-M-OPAL-XS",
         "no connection: CPU 19 (VY5_M060) did not answer"},
    };
    for (const Case& c : cases) {
        SimNodeConfig config = SimBenchThreeCpuConfig();
        config.ubCpuCount = static_cast<uint8_t>(c.cpus);
        config.bStartInBoot = !c.applications;
        StartNode(config);
        for (int cpu = 0; cpu < c.cpus && c.applications; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, 281, 3));
        }
        SimFaults faults;
        if (c.silentAfter != 0) {
            faults.cpu[1].udMuteAfter = static_cast<uint32_t>(c.silentAfter);
        }
        SimNodeSetFaults(*node_, faults);
        ShellConnectChoice choice{};
        choice.ring = 1;
        choice.ubNodeNo = 17;
        choice.expectedCpus = c.expected;
        ShellCmdConnect(choice);
        ASSERT_TRUE(RunUntilIdle());
        ASSERT_FALSE(McycleIsConnected()) << c.name << "\n" << TestLogText();
        const CliOutcome failure = CliConnectFailure(OptionsFor(c.device, c.expected));
        EXPECT_EQ(failure.reason, c.reason) << c.name << "\n" << TestLogText();
        EXPECT_EQ(CliExitClass(failure.cause), CLI_EXIT_NO_CONNECTION) << c.name;
        TearDown();
        node_.reset();
    }
}

}  // namespace
