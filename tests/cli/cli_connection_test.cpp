// What tessaron-cli says of and checks in a connection, against the in-process node: the
// transfer line, --require-block-mode and --expect-device.

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
