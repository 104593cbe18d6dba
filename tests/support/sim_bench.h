#pragma once
// The program started headless with the simulated node behind COM1 on an in-process serial
// line, clocked by the program's tick counter. Header-only, shared by the end-to-end tests.

#include <gtest/gtest.h>

#include <string>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "sim/sim_node.h"
#include "support/headless_program.h"
#include "uart/uart.h"
#include "ui/ui.h"

// A three-CPU node 17 whose names identify a catalogue device ("KVU7-M-OPAL-XS").
inline SimNodeConfig SimBenchThreeCpuConfig() {
    SimNodeConfig config = SimDefaultConfig(3);
    config.ubNodeNo = 17;
    SimCpuSetName(config.cpu[0], "ZQ1-M300");
    SimCpuSetName(config.cpu[1], "ZQ1_N060");
    SimCpuSetName(config.cpu[2], "VY5_M060");
    config.cpu[0].ubIndex = 0;
    config.cpu[1].ubIndex = 1;
    config.cpu[2].ubIndex = 2;
    return config;
}

class SimBench : public ::testing::Test {
protected:
    void StartNode(const SimNodeConfig& config, const std::vector<std::string>& options = {}) {
        ASSERT_TRUE(TestStartProgram(options));
        SerLinkInit(link_, CqTimerGetCurrentTime);
        node_ = SimNodeCreate(config);
        SimNodeAttachLink(*node_, link_);
        SerAttachLink(1, &link_);
        UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, std::to_string(config.ubNodeNo));
        UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);  // the operator's entry
    }
    void TearDown() override {
        if (node_) {
            UartCloseCom(1);
            SerAttachLink(1, nullptr);
            SimNodeDetachLink(*node_, link_);
        }
        if (HasFailure() && node_) {
            std::printf("--- log ---\n%s--- node ---\n%s\n", TestLogText().c_str(), SimDump().c_str());
        }
    }

    // One main-timer tick and one text-timer tick, as the program's timers deliver them.
    static void Tick() {
        McycleTick();
        HmiGetQueue();
    }
    static bool Busy() { return !McycleIsIdle() || UiGetWaitCursor(); }
    // Ticks until the cycle rests; false when it did not within the limit.
    static bool RunUntilIdle(int maxTicks = 2'000'000) {
        Tick();
        for (int i = 0; i < maxTicks; ++i) {
            if (!Busy()) {
                TestDrainLineQueue();
                return true;
            }
            Tick();
        }
        return false;
    }
    // Chooses COM1 on the connection ring and runs the connect.
    static bool Connect() {
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        return RunUntilIdle();
    }
    std::string SimDump() const {
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        return SimNodeDumpText(dump);
    }
    bool LogHas(const std::string& line) const {
        const auto lines = TestLogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    SerLink link_;
    SimNodePtr node_;
};
