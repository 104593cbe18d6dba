// The gateway's datagram socket through Asio, non-blocking: a read that finds nothing returns at
// once. The next datagram is taken off the socket whole when its size is asked for and held until
// it is read, so its size is exact on every system (a zero-length datagram included).

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/host_name.hpp>
#include <asio/ip/udp.hpp>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/udp.h"

namespace {

constexpr size_t PLATFORM_UDP_MAX_DATAGRAM = 65536;
// Receive errors skipped per query: on Windows an ICMP "port unreachable" for an earlier send
// comes back as an error of the next receive, and is no datagram.
constexpr int PLATFORM_UDP_SKIP_LIMIT = 16;

struct PlatformUdpState {
    asio::io_context io;  // never run: every call is synchronous on a non-blocking socket
    asio::ip::udp::socket socket{io};
    std::vector<uint8_t> held;  // the next datagram, when holding
    bool holding = false;
    asio::ip::udp::endpoint heldFrom;
};

std::unique_ptr<PlatformUdpState> platformUdp;

bool PlatformUdpEndpoint(const std::string& address, uint16_t port, asio::ip::udp::endpoint& endpoint) {
    uint32_t ip = 0;
    if (!PlatformUdpParseIpv4(address, ip)) {
        return false;
    }
    endpoint = asio::ip::udp::endpoint(asio::ip::address_v4(ip), port);
    return true;
}

bool PlatformUdpTake(PlatformUdpState& udp) {
    if (udp.holding) {
        return true;
    }
    udp.held.resize(PLATFORM_UDP_MAX_DATAGRAM);
    for (int i = 0; i < PLATFORM_UDP_SKIP_LIMIT; ++i) {
        std::error_code error;
        const size_t n = udp.socket.receive_from(asio::buffer(udp.held), udp.heldFrom, 0, error);
        if (!error) {
            udp.held.resize(n);
            udp.holding = true;
            return true;
        }
        if (error != asio::error::connection_reset && error != asio::error::connection_refused) {
            return false;  // would block (nothing waits), or the socket is not bound
        }
    }
    return false;
}

}  // namespace

int PlatformUdpOpen() {
    platformUdp = std::make_unique<PlatformUdpState>();
    std::error_code error;
    platformUdp->socket.open(asio::ip::udp::v4(), error);
    if (!error) {
        platformUdp->socket.non_blocking(true, error);
    }
    if (error) {
        platformUdp.reset();
        return -1;
    }
    return 0;
}

int PlatformUdpBind(const std::string& address, uint16_t port) {
    asio::ip::udp::endpoint endpoint;
    if (!platformUdp || !PlatformUdpEndpoint(address, port, endpoint)) {
        return -1;
    }
    std::error_code error;
    platformUdp->socket.bind(endpoint, error);
    if (!error) {
        return 0;
    }
    return error == asio::error::address_in_use ? PLATFORM_UDP_ADDRESS_IN_USE
           : error.value() != 0                 ? error.value()
                                                : -1;
}

int PlatformUdpSend(const std::string& address, uint16_t port, const uint8_t* data, int length) {
    asio::ip::udp::endpoint endpoint;
    if (!platformUdp || length < 0 || !PlatformUdpEndpoint(address, port, endpoint)) {
        return -1;
    }
    std::error_code error;
    const size_t sent =
        platformUdp->socket.send_to(asio::buffer(data, static_cast<size_t>(length)), endpoint, 0, error);
    return !error && sent == static_cast<size_t>(length) ? 0 : -1;
}

int PlatformUdpPendingSize() {
    if (!platformUdp || !PlatformUdpTake(*platformUdp)) {
        return -1;
    }
    return static_cast<int>(platformUdp->held.size());
}

// A datagram longer than the buffer is cut to it; the rest is lost, as with any datagram socket.
int PlatformUdpRead(uint8_t* buffer, int capacity, std::string& senderAddress, uint16_t& senderPort) {
    if (!platformUdp || capacity < 0 || !PlatformUdpTake(*platformUdp)) {
        return -1;
    }
    PlatformUdpState& udp = *platformUdp;
    const size_t n =
        udp.held.size() < static_cast<size_t>(capacity) ? udp.held.size() : static_cast<size_t>(capacity);
    if (n > 0) {
        std::memcpy(buffer, udp.held.data(), n);
    }
    const asio::ip::address from = udp.heldFrom.address();
    senderAddress = from.is_v4() ? from.to_v4().to_string() : from.to_string();
    senderPort = udp.heldFrom.port();
    udp.holding = false;
    return static_cast<int>(n);
}

void PlatformUdpClose() {
    platformUdp.reset();
}

std::string PlatformUdpHostName() {
    std::error_code error;
    std::string name = asio::ip::host_name(error);
    return error ? std::string{} : name;
}
