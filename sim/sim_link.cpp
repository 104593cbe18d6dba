// The node behind the in-process serial line: it is end 1, served whenever the PC side touches
// the link, on the link's clock, so a test that drives the tick counter drives the node too.
// Each pass catches up event by event: every byte is taken at the time it arrived and every
// answer leaves at the time it fell due, between the PC's ticks.

#include "platform/serial_link.h"
#include "sim/sim_state.h"

namespace {

struct SimLinkEnd {
    SerLink* link;
    SimNode* node;
};

int SimLinkRead(void* context, uint8_t* buffer, int count) {
    return SerLinkRead(*static_cast<SimLinkEnd*>(context)->link, 1, buffer, count);
}

// Answers go out at the node's time, which lags the line's clock while the node catches up.
void SimLinkWrite(void* context, const uint8_t* data, int count) {
    const SimLinkEnd& end = *static_cast<SimLinkEnd*>(context);
    const uint64_t atUs = static_cast<uint64_t>(end.node->udNowMs) * 1000u + end.node->uwNowUs;
    SerLinkWriteAt(*end.link, 1, data, count, end.link->clockMs != nullptr ? atUs : 0);
}

void SimLinkSetBaud(void* context, uint32_t baud) {
    SerLinkSetBaud(*static_cast<SimLinkEnd*>(context)->link, 1, baud);
}

bool SimLinkArrival(void* context, uint64_t* readyUs) {
    return SerLinkNextArrival(*static_cast<SimLinkEnd*>(context)->link, 1, *readyUs);
}

void SimLinkService(SerLink& link, void* context) {
    SimLinkEnd end{&link, static_cast<SimNode*>(context)};
    SimPort port;
    port.context = &end;
    port.read = SimLinkRead;
    port.write = SimLinkWrite;
    port.setBaud = SimLinkSetBaud;
    port.arrivalUs = SimLinkArrival;
    SimNodeServe(*end.node, port, link.clockMs != nullptr ? link.clockMs() : 0);
}

}  // namespace

void SimNodeAttachLink(SimNode& node, SerLink& link) {
    node.bInstant = link.clockMs == nullptr;
    link.farEndService = SimLinkService;
    link.farEndContext = &node;
    SerLinkSetBaud(link, 1, node.udLineBaud);
}

void SimNodeDetachLink(SimNode& node, SerLink& link) {
    if (link.farEndContext == &node) {
        link.farEndService = nullptr;
        link.farEndContext = nullptr;
    }
}
