#pragma once
// The queue handler: sends queued elements on the active channel, watches answer time-outs,
// retries, settles elements, and delivers received telegrams to the element that waits.

#include <cstdint>

constexpr uint8_t CQ_CHANNEL_NONE = 0;
constexpr uint8_t CQ_CHANNEL_SERIAL = 1;
constexpr uint8_t CQ_CHANNEL_UDP = 3;

extern uint32_t udCqTimerCnt;     // nominal milliseconds, +2 per main-timer tick
extern uint8_t ubCqDataChannel;

uint32_t CqTimerGetCurrentTime();
uint8_t CqReadData();
void CqHandler();
