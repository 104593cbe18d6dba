#pragma once
// The connect machines and the sub-machines they share with flash programming.

#include <cstdint>

void McycleSwitchBootLoaderStateMachine(uint16_t signal);  // 0x08: application to bootloader
void McycleCrcStateMachine(uint16_t signal);               // 0x05: target computes a CRC-32
void McycleWriteBlockStateMachine(uint16_t signal);        // 0x06: one block into the target's buffer
void McycleConnectComStateMachine(uint16_t signal);        // 0x02: one CPU over the serial line
void McycleConnectUdpStateMachine(uint16_t signal);        // 0x0F: one CPU through the gateway
void McycleConnectControlStateMachine(uint16_t signal);    // 0x03: the whole node
