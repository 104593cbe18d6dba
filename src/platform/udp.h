#pragma once
// Datagram socket services for the Ethernet gateway: one IPv4 UDP socket at a time.

#include <cstdint>
#include <string>
#include <vector>

// The host's own IPv4 addresses in dotted form, in the order the system lists its interfaces.
// Returns false when they cannot be listed.
bool PlatformUdpLocalAddresses(std::vector<std::string>& addresses);

// Reads an IPv4 address in dotted decimal: four numbers 0..255, nothing else. The system's own
// parsers take more: Winsock reads "127.0.0" as 127.0.0.0 and "10.1" as 10.0.0.1, and an octet
// over 255 goes in modulo 256 elsewhere. address gets the first octet in its top byte.
bool PlatformUdpParseIpv4(const std::string& text, uint32_t& address);

// Results of the socket operations: 0 = done, otherwise an error code.
constexpr int PLATFORM_UDP_ADDRESS_IN_USE = 10048;

std::string PlatformUdpHostName();

int PlatformUdpOpen();
// Binds to address:port (port 0 = chosen by the system). PLATFORM_UDP_ADDRESS_IN_USE when taken.
int PlatformUdpBind(const std::string& address, uint16_t port);
int PlatformUdpSend(const std::string& address, uint16_t port, const uint8_t* data, int length);
// Size of the next waiting datagram, -1 when none waits.
int PlatformUdpPendingSize();
// Reads the next datagram; returns its length, -1 on failure. The sender is reported through
// senderAddress and senderPort, so the caller can drop datagrams that are not from its peer.
int PlatformUdpRead(uint8_t* buffer, int capacity, std::string& senderAddress, uint16_t& senderPort);
void PlatformUdpClose();
