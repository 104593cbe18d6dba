#pragma once
// The one datagram socket of a gateway connection: the local address on the gateway's network,
// the gateway's address, send and a receive that never blocks.

#include <cstdint>
#include <string>
#include <vector>

constexpr int UDP_MAX_LOCAL_ADDRESSES = 10;

extern char ubIpAddr[20][16];
extern uint8_t ubIpAddrCounter;
extern char chUdpEthCompIpAdress[16];
extern char chUdpEthDestIpAdress[16];
extern char chUdpEthSrcIpAdress[16];
extern uint8_t ubUdpEthDestIp[4];   // element 0 = rightmost octet
extern uint8_t ubUdpEthSrcIp[4];
extern uint32_t udUdpEthDestIp_DWORD;
extern uint32_t udUdpEthSrcIp_DWORD;

// 0 = ready; 1 = no local address on the gateway's network; other = error of the failed step.
int16_t UdpStartup(const char* gateway);
// The same with the local addresses given (the host's own are taken by UdpStartup).
int16_t UdpStartupWith(const char* gateway, const std::vector<std::string>& localAddresses);
// Lists and logs up to ten local addresses and picks the first whose line shows the gateway's
// network prefix (chUdpEthCompIpAdress); -1 (and the error line) when none does.
int UdpChooseLocalAddress(const std::vector<std::string>& localAddresses);
int16_t UdpBind(uint8_t index);
uint8_t UdpSend(const uint8_t* buffer, uint16_t length);
// 0 = no error (received 0 when no whole datagram of the wanted size waits); 1 = error.
uint8_t UdpReceive(uint8_t* buffer, uint16_t& received, uint16_t wanted);
void UdpShutdown();
bool UdpIsOpen();
