// Ethernet gateway transport. Each datagram holds one frame: header (tag "QXCAN", type, sender's
// and receiver's IPv4 address as 32-bit numbers with the first octet on top, stored
// little-endian, so the fourth octet comes first; then 1, 1, 0), a CAN message (length, 16-bit
// identifier, 8 data bytes) or a data block, and a CRC-16 over everything before it.

#include "sim/sim_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "sim/sim_state.h"

namespace {

constexpr uint16_t SIM_GW_SDO = 0x0012;
constexpr uint16_t SIM_GW_SDO_ANSWER = 0x0013;
constexpr uint16_t SIM_GW_BLOCK = 0x0014;
constexpr uint16_t SIM_GW_REQUEST = 0x0019;
constexpr uint16_t SIM_GW_REQUEST_ANSWER = 0x001A;

constexpr int SIM_GW_HEADER = 18;
constexpr int SIM_GW_CAN_FRAME = 31;
constexpr int SIM_GW_MAX_BLOCK = 512;
constexpr int SIM_GW_MAX_FRAME = SIM_GW_HEADER + SIM_GW_MAX_BLOCK + 2;
constexpr int SIM_GW_MAX_NODES = 256;  // one per node number

int64_t SimGatewayClockMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

void SimGatewayText(uint32_t ip, char* text, size_t size) {
    in_addr a{};
    a.s_addr = htonl(ip);
    if (inet_ntop(AF_INET, &a, text, static_cast<socklen_t>(size)) == nullptr) {
        text[0] = '\0';
    }
}

void SimGatewayHeader(uint8_t* frame, uint16_t type, uint32_t sender, uint32_t receiver) {
    std::memcpy(frame, "QXCAN", 5);
    RecPutLe16(frame + 5, type);
    RecPutLe32(frame + 7, sender);
    RecPutLe32(frame + 11, receiver);
    frame[15] = 1;
    frame[16] = 1;
    frame[17] = 0;
}

// What the node's port writes through: the gateway, and the node whose faults it draws.
struct SimGatewayPort {
    SimNode* ptrNode;
    SimGateway* ptrGateway;
};

// The node's answer, to the PC that sent the last valid frame. A corruption changes one byte
// after the check is computed, as a damaged line would, so the PC's check of the frame fails.
void SimGatewayWriteMessage(void* context, uint16_t canId, const uint8_t data[8]) {
    SimNode& node = *static_cast<SimGatewayPort*>(context)->ptrNode;
    SimGateway& gateway = *static_cast<SimGatewayPort*>(context)->ptrGateway;
    if (!gateway.bPcKnown) {
        return;
    }
    uint8_t frame[SIM_GW_CAN_FRAME];
    SimGatewayHeader(frame, gateway.uwAnswerType, gateway.udOwnIp, gateway.udPcIp);
    frame[18] = 8;
    RecPutLe16(frame + 19, canId);
    std::memcpy(frame + 21, data, 8);
    RecPutLe16(frame + 29, CRC16calculation(frame, 29));
    if (SimFaultCorrupt(node, frame, SIM_GW_CAN_FRAME)) {
        ++node.udCorrupted;
        ++gateway.udCorrupted;
        SimTraceBytes(node, "GATEWAY>PC", frame, SIM_GW_CAN_FRAME, "corrupted");
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(gateway.udPcIp);
    to.sin_port = htons(gateway.uwPcPort);
    if (sendto(gateway.iSocket, frame, sizeof frame, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(sizeof frame)) {
        ++gateway.udFramesOut;
    }
}

// Why a datagram is not a frame for this gateway, or nullptr when it is. The sender field must
// name the address the datagram came from: answers go back there.
const char* SimGatewayReject(const SimGateway& gateway, const uint8_t* frame, int length, uint32_t fromIp) {
    if (length < SIM_GW_HEADER + 2 || length > SIM_GW_MAX_FRAME) {
        return "length";
    }
    if (std::memcmp(frame, "QXCAN", 5) != 0) {
        return "tag";
    }
    if (CRC16calculation(frame, static_cast<uint32_t>(length - 2)) != RecGetLe16(frame + length - 2)) {
        return "check";
    }
    if (RecGetLe32(frame + 7) != fromIp) {
        return "sender";
    }
    if (RecGetLe32(frame + 11) != gateway.udOwnIp) {
        return "receiver";
    }
    switch (RecGetLe16(frame + 5)) {
        case SIM_GW_SDO:
        case SIM_GW_REQUEST:
            return length == SIM_GW_CAN_FRAME ? nullptr : "length";
        case SIM_GW_BLOCK:
            return nullptr;
        default:
            return "type";
    }
}

// The node whose request identifier a message carries; the first when none does.
int SimGatewayNodeFor(SimNode* const* nodes, int count, uint16_t canId) {
    for (int i = 0; i < count; ++i) {
        if (canId == 0x600u + nodes[i]->config.ubNodeNo) {
            return i;
        }
    }
    return 0;
}

void SimGatewayFrame(SimNode* const* nodes, int count, SimGateway& gateway, const uint8_t* frame, int length,
                     const sockaddr_in& from, uint32_t nowMs) {
    SimNode& first = *nodes[0];
    const char* why = SimGatewayReject(gateway, frame, length, ntohl(from.sin_addr.s_addr));
    if (why != nullptr) {
        ++gateway.udIgnored;
        char text[INET_ADDRSTRLEN];
        SimGatewayText(ntohl(from.sin_addr.s_addr), text, sizeof text);
        SimTraceLine(first, "gateway: datagram of %d bytes from %s:%u ignored (%s)", length, text,
                     ntohs(from.sin_port), why);
        return;
    }
    ++gateway.udFramesIn;
    gateway.bPcKnown = true;
    gateway.udPcIp = ntohl(from.sin_addr.s_addr);
    gateway.uwPcPort = ntohs(from.sin_port);
    const uint16_t type = RecGetLe16(frame + 5);
    if (type == SIM_GW_BLOCK) {
        const int bytes = length - SIM_GW_HEADER - 2;
        if (bytes > 0) {
            SimNodeReceiveBlock(*nodes[gateway.iBlockNode], frame + SIM_GW_HEADER, bytes, nowMs);
        }
        return;
    }
    // The gateway answers in kind: whatever comes back on the bus after an SDO is an SDO answer.
    gateway.uwAnswerType = type == SIM_GW_SDO ? SIM_GW_SDO_ANSWER : SIM_GW_REQUEST_ANSWER;
    const uint16_t canId = RecGetLe16(frame + 19);
    gateway.iBlockNode = SimGatewayNodeFor(nodes, count, canId);
    SimNodeReceiveMessage(*nodes[gateway.iBlockNode], canId, frame + 21, nowMs);
}

}  // namespace

int SimGatewayOpen(SimGateway& gateway, const char* address, uint16_t port) {
    SimGatewayClose(gateway);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_port = htons(port);
    // The gateway's address goes into every frame it sends, so it must be one host's.
    if (inet_pton(AF_INET, address, &own.sin_addr) != 1 || own.sin_addr.s_addr == htonl(INADDR_ANY) ||
        own.sin_addr.s_addr == htonl(INADDR_BROADCAST)) {
        errno = EINVAL;
        return -1;
    }
    gateway.iSocket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (gateway.iSocket < 0) {
        return -1;
    }
    socklen_t size = sizeof own;
    if (bind(gateway.iSocket, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0 ||
        getsockname(gateway.iSocket, reinterpret_cast<sockaddr*>(&own), &size) != 0) {
        const int error = errno;
        SimGatewayClose(gateway);
        errno = error;
        return -1;
    }
    gateway.udOwnIp = ntohl(own.sin_addr.s_addr);
    gateway.uwPort = ntohs(own.sin_port);
    gateway.bPcKnown = false;
    gateway.uwAnswerType = SIM_GW_REQUEST_ANSWER;
    gateway.iBlockNode = 0;
    gateway.iStartMs = SimGatewayClockMs();
    return 0;
}

void SimGatewayClose(SimGateway& gateway) {
    if (gateway.iSocket >= 0) {
        close(gateway.iSocket);
    }
    gateway.iSocket = -1;
}

void SimGatewayPoll(SimNode& node, SimGateway& gateway, uint32_t nowMs) {
    SimNode* nodes[] = {&node};
    SimGatewayPollNodes(nodes, 1, gateway, nowMs);
}

void SimGatewayPollNodes(SimNode* const* nodes, int count, SimGateway& gateway, uint32_t nowMs) {
    SimGatewayPort contexts[SIM_GW_MAX_NODES];
    SimPort ports[SIM_GW_MAX_NODES];
    count = count < SIM_GW_MAX_NODES ? count : SIM_GW_MAX_NODES;
    for (int i = 0; i < count; ++i) {
        contexts[i] = SimGatewayPort{nodes[i], &gateway};
        ports[i].context = &contexts[i];
        ports[i].writeMessage = SimGatewayWriteMessage;
        SimNodeServe(*nodes[i], ports[i], nowMs);
    }
    for (;;) {
        uint8_t frame[SIM_GW_MAX_FRAME + 1];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        // MSG_TRUNC reports a longer datagram's true length, so it is refused rather than cut.
        const ssize_t n = recvfrom(gateway.iSocket, frame, sizeof frame, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) {
            break;
        }
        SimGatewayFrame(nodes, count, gateway, frame, static_cast<int>(n), from, nowMs);
    }
    for (int i = 0; i < count; ++i) {
        SimNodeServe(*nodes[i], ports[i], nowMs);
    }
}

void SimGatewayServeNodes(SimNode* const* nodes, int count, SimGateway& gateway,
                          volatile std::sig_atomic_t* stop) {
    while (*stop == 0) {
        pollfd fd{gateway.iSocket, POLLIN, 0};
        poll(&fd, 1, 1);
        SimGatewayPollNodes(nodes, count, gateway,
                            static_cast<uint32_t>(SimGatewayClockMs() - gateway.iStartMs));
    }
}
