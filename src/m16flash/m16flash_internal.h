#pragma once
// The bootloader requests' own state, for their files and their tests.

#include <cstdint>

#include "m16flash/m16flash.h"

constexpr int M16_BUFFER_SIZE = 20;

extern uint8_t ubM16FlashTXbuffer[M16_BUFFER_SIZE];
extern uint8_t ubM16FlashRXbuffer[M16_BUFFER_SIZE];
extern uint8_t ubM16FlashDataExchangeState;  // 0 idle, 1 waiting for the answer
extern uint8_t ubM16FlashDataExchangeHandle;
extern uint32_t udM16FlashComTimeoutMs;

void M16FlashKindTimeAdd(const uint8_t* request, uint32_t ms);
void M16FlashSettleReset();
