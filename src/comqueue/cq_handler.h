#pragma once
// The queue handler: sends queued elements on the active channel, watches answer time-outs,
// retries, settles elements, and delivers received telegrams to the element that waits.

#include <cstdint>

#include "comqueue/cq_element.h"

constexpr uint8_t CQ_CHANNEL_NONE = 0;
constexpr uint8_t CQ_CHANNEL_SERIAL = 1;
constexpr uint8_t CQ_CHANNEL_UDP = 3;

// Identifiers: 0x600 + node towards the target, 0x580 + node back from it.
constexpr uint32_t CQ_CAN_ID_REQUEST = 0x600;
constexpr uint32_t CQ_CAN_ID_ANSWER = 0x580;

// Read time-out handed to the serial data-telegram receiver, in ms.
constexpr uint16_t CQ_SERIAL_READ_TIMEOUT_MS = 500;

// The queue's clock in milliseconds: +2 per main-timer tick, or by the clock (McycleClockSet).
uint32_t CqTimerGetCurrentTime();
void CqTimerAdvance(uint32_t ms);
// The channel the queue sends and receives on: CQ_CHANNEL_NONE, _SERIAL or _UDP.
uint8_t CqDataChannel();
void CqSetDataChannel(uint8_t channel);
// Running total of re-sent requests and SDOs (after a time-out or a damaged answer) since
// program start; wraps around, so users take differences.
uint32_t CqRetryCount();
// Running total of requests and SDOs handed to the channel, first sends and repeats; wraps.
uint32_t CqSendCount();
// Answers that came damaged (failed their check) since program start, on either channel; wraps.
uint32_t CqDamagedCount();
// Answers dropped since program start because they answered an earlier request (a late answer
// or the duplicate of one already taken) or came while nothing of their node waited; wraps.
uint32_t CqLateAnswerCount();
// Of those, the ones with this answer code.
uint32_t CqLateAnswerCountOf(uint8_t code);
// Answers of this code still owed: one for each send of a request awaiting it that timed out
// (since the queue was cleared), less those that came and were dropped; and the last send of a
// request that owes them (tick counter). Answers carry no CPU: the count is per code over all CPUs.
uint32_t CqLateOwed(uint8_t code);
uint32_t CqLateOwedLastSend(uint8_t code);
// The longest time, since the queue was cleared, from the first send of the requests that owed
// an answer to that answer's coming (an upper bound of its lateness); 0 = none came yet.
uint32_t CqLateLongestMs();
// Whether an answer of this code was dropped since the queue was cleared, and when the last one
// was (tick counter).
bool CqLateLastDrop(uint8_t code, uint32_t& at);
// The answers of this code owed now are no longer expected.
void CqLateForget(uint8_t code);
// Answers that came after the wait for them was given up, since program start; wraps. Such an
// answer may have been preceded by one taken for a later request of its code: what requests of
// that code brought since the give-up is in doubt.
uint32_t CqLateGivenUpCount();
// Where the queue tells of what it drops and of what it sends again, and why (one line each, no
// line end); nullptr: nowhere.
void CqSetTraceSink(void (*sink)(const char* line));
// What the serial receiver expects: an application SDO answer of format 0, 1 or 2, or else a data
// telegram.
constexpr uint8_t CQ_RX_DATA_TELEGRAM = 0xFF;

// Receives at most one telegram on the active channel and delivers it; always 0. rxFormat and
// blockPending steer the serial receiver (while a block is pending its input is thrown away).
uint8_t CqReadData(uint8_t rxFormat, bool blockPending);
// One pass over the queue: send, time out, retry, settle.
void CqHandler();
// 0 = handed to the channel, non-zero = sending failed.
uint8_t CqSendData(const CqDataElement& element);
// 0 = output drained, 1 = not yet.
uint8_t CqOutputBufferEmpty();
// Gives a received telegram to the lowest slot of its node that waits for an answer.
void CqSetRecvData(CqCanMsgRecord message, uint8_t code);
// Throws away what waits in the input; 0 = input empty now, 1 = not empty.
uint8_t CqInputBufferEmpty();
