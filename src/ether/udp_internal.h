#pragma once
// Both ends' addresses of the gateway connection, for the frames of the ether module only.

#include <cstdint>

extern uint8_t ubUdpEthDestIp[4];  // element 0 = rightmost octet
extern uint8_t ubUdpEthSrcIp[4];
extern uint32_t udUdpEthDestIp_DWORD;
extern uint32_t udUdpEthSrcIp_DWORD;
