// A connect whose answers are lost, damaged or late: the bootloader version's (function 0x0a)
// lost or damaged, the block time limits' (function 0x0d) later than the wait for it. On the
// serial line and through the gateway (the simulated gateway on loopback UDP, served at the tick
// counter's time as the benchmark does).

#include <gtest/gtest.h>

#include <string>

#include "cycle/mcycle_internal.h"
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
        SimCpuFaults fault;
        fault.ubAnswerCode = 0x40;
        fault.ubAnswerFunction = 0x0A;
        fault.udAnswerLost = lost;
        fault.udAnswerDamaged = damaged;
        return ConnectArmed(c.gateway, c.cpu, c.afterRequest, fault);
    }
    // Connects; the CPU gets the fault once it has had the request (0: from the start).
    bool ConnectArmed(bool gateway, int cpu, uint8_t afterRequest, const SimCpuFaults& fault) {
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, gateway ? RING_CONNECT_UDP : 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        bool armed = false;
        for (int i = 0; i < 100'000; ++i) {
            if (!armed) {
                SimNodeDump dump;
                SimNodeGetDump(*node_, dump);
                if (afterRequest == 0 || dump.cpu[cpu].udRequests[afterRequest] > 0) {
                    SimFaults faults;
                    faults.cpu[cpu] = fault;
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
    void StartCase(bool gateway) {
        if (gateway) {
            ASSERT_TRUE(StartGatewayNode(SimBenchThreeCpuConfig())) << gateway_.error;
        } else {
            StartNode(SimBenchThreeCpuConfig());
        }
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
        ASSERT_NO_FATAL_FAILURE(StartCase(c.gateway));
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
        ASSERT_NO_FATAL_FAILURE(StartCase(gateway));
        ASSERT_TRUE(ConnectWithFaults({"", gateway, 1, 0}, 0, 3));
        EXPECT_TRUE(McycleIsConnected()) << TestLogText();
        EXPECT_EQ(McycleConnectedCpuCount(), 3);
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        EXPECT_EQ(dump.cpu[1].udFunctions[0x0A], 5u) << "three damaged, the fourth probe, the version read";
        EndCase(gateway);
    }
}

// The answer to the block time limits (function 0x0d) of the second CPU comes so late that the
// wait for it after its repeat was given up: it arrives while a later function request of the
// connect waits, at one step or another, and would be taken for its answer (the start address,
// the information block's address, ...), every later answer of the code one request behind. The
// connect sees the given-up answer come and reads the CPU again: names and addresses are right.
TEST_F(ConnectAnswerFaults, AnAnswerLaterThanItsWaitNeverGivesAnotherRequestsData) {
    for (const bool gateway : {false, true}) {
        for (const uint32_t lateMs : {420u, 450u, 480u, 510u, 560u, 700u, 1500u}) {
            SCOPED_TRACE(std::string(gateway ? "gateway" : "serial") + ", late " + std::to_string(lateMs) +
                         " ms");
            ASSERT_NO_FATAL_FAILURE(StartCase(gateway));
            SimCpuFaults fault;
            fault.ubAnswerCode = 0x40;
            fault.ubAnswerFunction = 0x0D;
            fault.udAnswerLate = 1;
            fault.udAnswerLateMs = lateMs;
            ASSERT_TRUE(ConnectArmed(gateway, 1, 0x03, fault));
            EXPECT_TRUE(McycleIsConnected()) << TestLogText();
            ASSERT_EQ(McycleConnectedCpuCount(), 3);
            const char* names[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};
            for (int i = 0; i < 3; ++i) {
                EXPECT_STREQ(CpuData[i].chCpuName, names[i]);
                EXPECT_EQ(CpuData[i].udAppStart, SimBenchThreeCpuConfig().cpu[i].udAppStart);
            }
            EndCase(gateway);
        }
    }
}

// The late answer comes again while the CPU is read again, later than the hold it has learnt:
// what the CPU said stays in doubt, so its connect fails and the connect's next pass reads it
// whole. (How late it must come for that differs with the transport's round trip.)
TEST_F(ConnectAnswerFaults, ALateAnswerDuringTheReadingAgainCostsThePass) {
    const struct {
        bool gateway;
        uint32_t againMs;
    } cases[] = {{false, 900}, {true, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gateway ? "gateway" : "serial");
        ASSERT_NO_FATAL_FAILURE(StartCase(c.gateway));
        const std::string prefix = c.gateway ? "CONNECT UDP: " : "CONNECT: COM 1: ";
        SimFaults faults;
        faults.cpu[1].ubAnswerCode = 0x40;
        faults.cpu[1].ubAnswerFunction = 0x0D;
        faults.cpu[1].udAnswerLate = 1;
        faults.cpu[1].udAnswerLateMs = 450;
        SimNodeSetFaults(*node_, faults);
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, c.gateway ? RING_CONNECT_UDP : 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        bool again = false;
        for (int i = 0; i < 100'000 && (i == 0 || Busy()); ++i) {
            if (!again && LogHas(prefix + "answers came late: reading the target again")) {
                faults.cpu[1].udAnswerLate = 2;  // the reading again's own request comes later still
                faults.cpu[1].udAnswerLateMs = c.againMs;
                SimNodeSetFaults(*node_, faults);
                again = true;
            }
            GatewayTick();
        }
        TestDrainLineQueue();
        EXPECT_TRUE(again) << TestLogText();
        EXPECT_TRUE(LogHas(prefix + "answers came late again: what the target said is in doubt"));
        EXPECT_TRUE(LogHas(prefix + "no connection, trying again (pass 2 of 3)"));
        EXPECT_TRUE(McycleIsConnected());
        ASSERT_EQ(McycleConnectedCpuCount(), 3);
        EXPECT_STREQ(CpuData[1].chCpuName, "ZQ1_N060");
        EXPECT_EQ(CpuData[1].udAppStart, SimBenchThreeCpuConfig().cpu[1].udAppStart);
        EndCase(c.gateway);
    }
}

}  // namespace
