// Ethernet gateway transport. Each datagram holds one frame: header (tag "QXCAN", type, sender's
// and receiver's IPv4 address as 32-bit numbers with the first octet on top, stored
// little-endian, so the fourth octet comes first; then 1, 1, 0), a CAN message (length, 16-bit
// identifier, 8 data bytes) or a data block, and a CRC-16 over everything before it.

#include "sim/sim_gateway.h"

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/udp.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "sim/sim_state.h"

// The gateway's socket, non-blocking: every read and write returns at once. The context runs only
// while SimGatewayWait waits.
struct SimGatewaySocket {
    asio::io_context io;
    asio::ip::udp::socket socket{io};
};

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
    const asio::ip::udp::endpoint to(asio::ip::address_v4(gateway.udPcIp), gateway.uwPcPort);
    std::error_code error;
    if (gateway.socket->socket.send_to(asio::buffer(frame, sizeof frame), to, 0, error) == sizeof frame &&
        !error) {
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
                     const asio::ip::udp::endpoint& from, uint32_t nowMs) {
    SimNode& first = *nodes[0];
    const uint32_t fromIp = from.address().is_v4() ? from.address().to_v4().to_uint() : 0;
    const char* why = SimGatewayReject(gateway, frame, length, fromIp);
    if (why != nullptr) {
        ++gateway.udIgnored;
        SimTraceLine(first, "gateway: datagram of %d bytes from %s:%u ignored (%s)", length,
                     from.address().to_string().c_str(), from.port(), why);
        return;
    }
    ++gateway.udFramesIn;
    gateway.bPcKnown = true;
    gateway.udPcIp = fromIp;
    gateway.uwPcPort = from.port();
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
    gateway.error.clear();
    // The gateway's address goes into every frame it sends, so it must be one host's.
    uint32_t number = 0;
    const bool parsed = PlatformUdpParseIpv4(address, number);
    const asio::ip::address_v4 ip(number);
    if (!parsed || ip.is_unspecified() || ip == asio::ip::address_v4::broadcast()) {
        gateway.error = "not one IPv4 host address";
        return -1;
    }
    auto socket = std::make_shared<SimGatewaySocket>();
    std::error_code error;
    socket->socket.open(asio::ip::udp::v4(), error);
    if (!error) {
        socket->socket.non_blocking(true, error);
    }
    if (!error) {
        socket->socket.bind(asio::ip::udp::endpoint(ip, port), error);
    }
    asio::ip::udp::endpoint own;
    if (!error) {
        own = socket->socket.local_endpoint(error);
    }
    if (error) {
        gateway.error = error == asio::error::address_in_use ? "address already in use" : error.message();
        return -1;
    }
    gateway.socket = std::move(socket);
    gateway.udOwnIp = own.address().to_v4().to_uint();
    gateway.uwPort = own.port();
    gateway.bPcKnown = false;
    gateway.uwAnswerType = SIM_GW_REQUEST_ANSWER;
    gateway.iBlockNode = 0;
    gateway.iStartMs = SimGatewayClockMs();
    return 0;
}

void SimGatewayClose(SimGateway& gateway) {
    gateway.socket.reset();
}

bool SimGatewayWait(SimGateway& gateway, int timeoutMs) {
    if (!gateway.socket) {
        return false;
    }
    SimGatewaySocket& socket = *gateway.socket;
    bool ready = false;
    socket.socket.async_wait(asio::socket_base::wait_read,
                             [&ready](const std::error_code& error) { ready = !error; });
    socket.io.restart();
    socket.io.run_for(std::chrono::milliseconds(timeoutMs));
    if (!socket.io.stopped()) {
        // Time is up: the wait is cancelled and its handler runs before ready goes out of scope.
        std::error_code ignored;
        socket.socket.cancel(ignored);
        socket.io.restart();
        socket.io.run();
    }
    return ready;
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
    while (gateway.socket) {
        // One byte more than the longest frame: a longer datagram arrives cut (Linux) or with an
        // error of its own (Windows), and either way is refused for its length.
        uint8_t frame[SIM_GW_MAX_FRAME + 1];
        asio::ip::udp::endpoint from;
        std::error_code error;
        size_t n = gateway.socket->socket.receive_from(asio::buffer(frame), from, 0, error);
        if (error == asio::error::message_size) {
            n = sizeof frame;
        } else if (error == asio::error::connection_reset || error == asio::error::connection_refused) {
            continue;  // Windows: an ICMP "port unreachable" for an earlier answer, no datagram
        } else if (error) {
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
        SimGatewayWait(gateway, 1);
        SimGatewayPollNodes(nodes, count, gateway,
                            static_cast<uint32_t>(SimGatewayClockMs() - gateway.iStartMs));
    }
}
