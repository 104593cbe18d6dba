#pragma once
// A simulated node behind COM 1 over the in-process line, for the benchmarks that run a whole
// connect or flash: attached on construction, the port closed and everything detached at the end.

#include "comqueue/cq_handler.h"
#include "platform/serial.h"
#include "sim/sim_node.h"
#include "uart/uart.h"

class SimLineOnCom1 {
public:
    explicit SimLineOnCom1(SimNode& node) : node_(node) {
        SerLinkInit(link_, CqTimerGetCurrentTime);
        SimNodeAttachLink(node_, link_);
        SerAttachLink(1, &link_);
    }
    ~SimLineOnCom1() {
        UartCloseCom(1);
        SerAttachLink(1, nullptr);
        SimNodeDetachLink(node_, link_);
    }
    SimLineOnCom1(const SimLineOnCom1&) = delete;
    SimLineOnCom1& operator=(const SimLineOnCom1&) = delete;

private:
    SimNode& node_;
    SerLink link_;
};
