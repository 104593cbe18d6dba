#pragma once
// The program started headless with the simulated node behind the gateway on loopback UDP, served
// at the tick counter's time, so a run through the gateway is driven tick by tick like one on the
// in-process serial line. Header-only, shared by the tests.

#include <string>

#include "comqueue/cq_handler.h"
#include "sim/sim_gateway.h"
#include "sim/sim_node.h"
#include "support/headless_program.h"

// Opens the gateway, starts the program with its port, makes the node and enters the gateway's
// address and the node number as the operator does; error tells why when it fails.
inline bool GatewayBenchStart(SimGateway& gateway, SimNodePtr& node, const SimNodeConfig& config) {
    if (SimGatewayOpen(gateway, "127.0.0.1", 0) != 0) {
        return false;
    }
    if (!TestStartProgram({"-udpportdest:" + std::to_string(gateway.uwPort)})) {
        gateway.error = "the program did not start";
        return false;
    }
    node = SimNodeCreate(config);
    const int fields[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
    const int octets[4] = {127, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        UiSetCtrlInt(ShellPanelMain(), fields[i], octets[i]);
        UiFireCtrlEvent(ShellPanelMain(), fields[i], EVENT_COMMIT);
    }
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, std::to_string(config.ubNodeNo));
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    return true;
}

// The node's side of the gateway at the tick counter's time; nothing while it is closed.
inline void GatewayBenchPoll(SimGateway& gateway, SimNode* node) {
    if (gateway.socket && node != nullptr) {
        SimGatewayPoll(*node, gateway, CqTimerGetCurrentTime());
    }
}
