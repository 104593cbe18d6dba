#pragma once
// The one datagram socket of a gateway connection: the local address on the gateway's network,
// the gateway's address, send and a receive that never blocks.

#include <cstdint>
#include <string>
#include <vector>

constexpr int UDP_MAX_LOCAL_ADDRESSES = 10;
// UdpBind's result for an index past the listed addresses (no library error has this value).
constexpr int16_t UDP_BAD_INDEX = -2;

extern char ubIpAddr[20][16];
extern uint8_t ubIpAddrCounter;
extern char chUdpEthCompIpAdress[16];
extern char chUdpEthDestIpAdress[16];
extern char chUdpEthSrcIpAdress[16];
extern uint8_t ubUdpEthDestIp[4];  // element 0 = rightmost octet
extern uint8_t ubUdpEthSrcIp[4];
extern uint32_t udUdpEthDestIp_DWORD;
extern uint32_t udUdpEthSrcIp_DWORD;

// 0 = ready; 1 = no local address on the gateway's network; other = error of the failed step.
int16_t UdpStartup(const char* gateway);
// The same with the local addresses given (the host's own are taken by UdpStartup).
int16_t UdpStartupWith(const char* gateway, const std::vector<std::string>& localAddresses);
// Lists and logs up to ten local addresses and picks the first that starts with the gateway's
// network prefix (chUdpEthCompIpAdress), a loopback address only for a gateway on loopback;
// -1 (and the error line) when none does.
int UdpChooseLocalAddress(const std::vector<std::string>& localAddresses);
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
