// The node behind the in-process serial line: it is end 1, served whenever the PC side touches
// the link, on the link's clock, so a test that drives the tick counter drives the node too.

#include "platform/serial_link.h"
#include "sim/sim_state.h"

namespace {

int SimLinkRead(void* context, uint8_t* buffer, int count) {
    return SerLinkRead(*static_cast<SerLink*>(context), 1, buffer, count);
}

void SimLinkWrite(void* context, const uint8_t* data, int count) {
    SerLinkWrite(*static_cast<SerLink*>(context), 1, data, count);
}

void SimLinkSetBaud(void* context, uint32_t baud) {
    SerLinkSetBaud(*static_cast<SerLink*>(context), 1, baud);
}

void SimLinkService(SerLink& link, void* context) {
    SimPort port;
    port.context = &link;
    port.read = SimLinkRead;
    port.write = SimLinkWrite;
    port.setBaud = SimLinkSetBaud;
    SimNodeServe(*static_cast<SimNode*>(context), port, link.clockMs != nullptr ? link.clockMs() : 0);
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
