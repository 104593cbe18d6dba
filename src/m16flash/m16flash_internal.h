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
// The exchange in flight, if any, ends here: its element out of the queue, the state idle.
void M16FlashExchangeGiveUp();
// The exchange that ended: its request, how it ended (M16_END_...), its sends, damaged answers.
void M16FlashOutcomeNote(const uint8_t* request, uint8_t end, uint8_t sends, uint32_t damaged);
