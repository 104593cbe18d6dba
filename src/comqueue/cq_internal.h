#pragma once
// The queue's own state, for its files and its tests.

#include <cstdint>

#include "comqueue/cq_element.h"
#include "records/rec_can_msg.h"

extern CqDataElement cqDataQueue[CQ_QUEUE_SIZE];
extern CqCanMsgRecord CqCanMsg;  // the telegram the receiver read last

extern uint32_t udCqTimerCnt;  // milliseconds: +2 per main-timer tick, or by the clock (McycleClockSet)
extern uint8_t ubCqDataChannel;
extern uint16_t uwBlockSendCnt;  // gateway's drained-output pacing; never reset after start

// Late answers (cq_late.cpp). A request that ended with sends that timed out leaves its answer
// code open: answers of it may still arrive.
void CqLateReset();
void CqLateOpen(const CqDataElement& element);
// Tells the queue's trace sink a line (no line end), when one is set.
void CqTraceLine(const char* line);
// True when the telegram is dropped: an answer to an earlier request while waiting is the
// request of another answer code, or any answer while no request of its node waits.
bool CqLateDrop(const CqCanMsgRecord& message, const CqDataElement* waiting);
