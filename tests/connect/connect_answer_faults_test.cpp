// A connect whose answers to function 0x0a (bootloader version) are lost or damaged, on the
// serial line and through the gateway (the simulated gateway on loopback UDP, served at the tick
// counter's time as the benchmark does).

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_gateway.h"
#include "support/sim_bench.h"

namespace {

struct VersionLostCase {
    const char* name;
    bool gateway;
    int cpu;               // the CPU whose answer is lost
    uint8_t afterRequest;  // lost once this CPU has had this request (0: from the start)
};

class ConnectAnswerFaults : public SimBench {
protected:
    // Starts the program with the node behind the gateway; false when no socket could be had.
    bool StartGatewayNode(const SimNodeConfig& config) {
        if (SimGatewayOpen(gateway_, "127.0.0.1", 0) != 0) {
            return false;
        }
        if (!TestStartProgram({"-udpportdest:" + std::to_string(gateway_.uwPort)})) {
            return false;
        }
        node_ = SimNodeCreate(config);
        const int fields[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
        const int octets[4] = {127, 0, 0, 1};
        for (int i = 0; i < 4; ++i) {
            UiSetCtrlInt(ShellPanelMain(), fields[i], octets[i]);
            UiFireCtrlEvent(ShellPanelMain(), fields[i], EVENT_COMMIT);  // the operator's entry
        }
        UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, std::to_string(config.ubNodeNo));
        UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
        return true;
    }
    void StopGateway() {
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 0);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        SimGatewayClose(gateway_);
    }
    void GatewayTick() {
        if (gateway_.socket) {
            SimGatewayPoll(*node_, gateway_, CqTimerGetCurrentTime());
        }
        Tick();
        if (gateway_.socket) {
            SimGatewayPoll(*node_, gateway_, CqTimerGetCurrentTime());
        }
    }
    // Connects; the CPU's next answers to function 0x0a get the faults once it has had the request.
    bool ConnectWithFaults(const VersionLostCase& c, uint32_t lost, uint32_t damaged) {
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, c.gateway ? RING_CONNECT_UDP : 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        bool armed = false;
        for (int i = 0; i < 100'000; ++i) {
            if (!armed) {
                SimNodeDump dump;
                SimNodeGetDump(*node_, dump);
                if (c.afterRequest == 0 || dump.cpu[c.cpu].udRequests[c.afterRequest] > 0) {
                    SimFaults faults;
                    faults.cpu[c.cpu].ubAnswerCode = 0x40;
                    faults.cpu[c.cpu].ubAnswerFunction = 0x0A;
                    faults.cpu[c.cpu].udAnswerLost = lost;
                    faults.cpu[c.cpu].udAnswerDamaged = damaged;
                    SimNodeSetFaults(*node_, faults);
                    armed = true;
                }
            }
            GatewayTick();
            if (!Busy()) {
                TestDrainLineQueue();
                return armed;
            }
        }
        return false;
    }

    void EndCase(bool gateway) {
        if (gateway) {
            StopGateway();
        } else {
            SimBench::TearDown();
        }
        node_.reset();
    }

    SimGateway gateway_;
};

// Where a bootloader is known to be there (the probe after a switch that worked, the version read
// after firmware-load mode), a lost answer is sent again, and the connect takes no second pass.
TEST_F(ConnectAnswerFaults, ALostAnswerIsSentAgainWithoutASecondPass) {
    const VersionLostCase cases[] = {
        {"serial: version read of the first CPU", false, 0, 0x03},
        {"serial: version read of a further CPU", false, 1, 0x03},
        {"gateway: probe after the switch", true, 0, 0},
        {"gateway: version read of the first CPU", true, 0, 0x03},
        {"gateway: version read of a further CPU", true, 1, 0x03},
    };
    for (const VersionLostCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.gateway) {
            ASSERT_TRUE(StartGatewayNode(SimBenchThreeCpuConfig())) << gateway_.error;
        } else {
            StartNode(SimBenchThreeCpuConfig());
        }
        ASSERT_TRUE(ConnectWithFaults(c, 1, 0));
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_EQ(McycleConnectedCpuCount(), 3);
        for (const std::string& line : TestLogLines()) {
            EXPECT_EQ(line.find("trying again"), std::string::npos) << line;
        }
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        // The first CPU: probe and version read; a further one: the search's probe and the read.
        EXPECT_EQ(dump.cpu[c.cpu].udFunctions[0x0A], 3u) << "one of them sent twice";
        EndCase(c.gateway);
    }
}

// A further CPU whose probe answers all came damaged (both sends of the probe and the one more
// probe every connect gives) answered: it is probed again, and found, on a line that lost nothing
// else. An address where nothing answers keeps its one more probe.
TEST_F(ConnectAnswerFaults, ADamagedProbeAnswerGetsTheAddressProbedAgain) {
    for (const bool gateway : {false, true}) {
        SCOPED_TRACE(gateway ? "gateway" : "serial");
        if (gateway) {
            ASSERT_TRUE(StartGatewayNode(SimBenchThreeCpuConfig())) << gateway_.error;
        } else {
            StartNode(SimBenchThreeCpuConfig());
        }
        ASSERT_TRUE(ConnectWithFaults({"", gateway, 1, 0}, 0, 3));
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_EQ(McycleConnectedCpuCount(), 3);
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        EXPECT_EQ(dump.cpu[1].udFunctions[0x0A], 5u) << "three damaged, the fourth probe, the version read";
        EndCase(gateway);
    }
}

}  // namespace
