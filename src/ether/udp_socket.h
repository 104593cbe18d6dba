#pragma once
// The one datagram socket of a gateway connection: the local address on the gateway's network,
// the gateway's address, send and a receive that never blocks.

#include <cstdint>
#include <string>
#include <vector>

constexpr int UDP_MAX_LOCAL_ADDRESSES = 10;
// UdpBind's result for an index past the listed addresses (no library error has this value).
constexpr int16_t UDP_BAD_INDEX = -2;

// The ports as the command line gives them; the socket uses their low 16 bits.
struct UdpPortsRecord {
    uint32_t udSource;       // local port, 0 = chosen by the system
    uint32_t udDestination;  // the gateway's port
};

// Both startups fill log with the lines for the log window, in order; the caller logs them.
// 0 = ready; 1 = no local address on the gateway's network; other = error of the failed step.
// The gateway's address (dotted) is taken first, whatever the result.
int16_t UdpStartup(const char* gateway, const UdpPortsRecord& ports, std::vector<std::string>& log);
// The same with the local addresses given (the host's own are taken by UdpStartup).
int16_t UdpStartupWith(const char* gateway, const UdpPortsRecord& ports,
                       const std::vector<std::string>& localAddresses, std::vector<std::string>& log);
// Lists (in log) up to ten local addresses and picks the first that starts with the gateway's
// network prefix, a loopback address only for a gateway on loopback; -1 (and the error line)
// when none does.
int UdpChooseLocalAddress(const char* prefix, const std::vector<std::string>& localAddresses,
                          std::vector<std::string>& log);
// How many local addresses the last choice listed.
int UdpLocalAddressCount();
// Binds a listed local address to the source port of the last startup.
int16_t UdpBind(uint8_t index);
uint8_t UdpSend(const uint8_t* buffer, uint16_t length);
// Takes at most one datagram off the socket. 0 = no error: received = its length when it came
// from the gateway's address and port with exactly the wanted size, else 0 (nothing waited, or
// the datagram was dropped unchecked). 1 = the read failed, or the gateway sent a datagram longer
// than wanted (dropped).
uint8_t UdpReceive(uint8_t* buffer, uint16_t& received, uint16_t wanted);
// A datagram waits on the socket.
bool UdpPending();
void UdpShutdown();
bool UdpIsOpen();

// The gateway's address: dotted, its network prefix (first two octets with their dots) and as one
// number (first octet on top).
const char* UdpGatewayAddress();
const char* UdpGatewayPrefix();
uint32_t UdpGatewayNumber();

// Both ends' addresses without a socket, for building and checking frames (tests).
void UdpSetAddresses(const char* local, const char* gateway);
