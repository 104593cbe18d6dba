#pragma once
// Bootloader requests: 8 bytes out, 8 bytes back, one exchange at a time through the command
// queue. Every function is called again with the same arguments on each cycle step until it
// returns something other than M16_RUNNING; none blocks. Out arguments are written only when
// the result is M16_OK.

#include <cstdint>
#include <string>

#include "comqueue/cq_element.h"

// Results.
constexpr uint8_t M16_OK = 0;
constexpr uint8_t M16_READ_ERROR = 1;   // answer not read whole
constexpr uint8_t M16_CHECK_ERROR = 2;  // 16-bit check of the answer wrong
constexpr uint8_t M16_ERROR_3 = 3;
constexpr uint8_t M16_NO_ANSWER = 4;  // no answer after all retries
constexpr uint8_t M16_XOR_ERROR = 6;
constexpr uint8_t M16_RUNNING = 8;
constexpr uint8_t M16_WRONG_ANSWER = 9;  // an answer came with another code

// Request codes.
constexpr uint8_t M16_REQ_NOP = 0x00;
constexpr uint8_t M16_REQ_RESET = 0x01;
constexpr uint8_t M16_REQ_STATUS = 0x02;
constexpr uint8_t M16_REQ_FW_LOAD = 0x03;
constexpr uint8_t M16_REQ_APP_START = 0x04;
constexpr uint8_t M16_REQ_ERASE = 0x20;
constexpr uint8_t M16_REQ_PROG = 0x21;
constexpr uint8_t M16_REQ_READ = 0x22;
constexpr uint8_t M16_REQ_BUFFER_CLEAR = 0x30;
constexpr uint8_t M16_REQ_BUFFER_WRITE = 0x31;
constexpr uint8_t M16_REQ_BUFFER_READ = 0x32;
constexpr uint8_t M16_REQ_BLOCK_ANNOUNCE = 0x33;
constexpr uint8_t M16_REQ_FUNCTION = 0x40;
constexpr uint8_t M16_REQ_GATEWAY_TIMEOUT = 0x70;
constexpr uint8_t M16_REQ_UPDATE_START = 0xF0;
constexpr uint8_t M16_ANSWER_BIT = 0x80;
constexpr uint8_t M16_ANSWER_UPDATE_START = 0x01;

// Functions of the function request (byte 2).
constexpr uint8_t M16_FUNC_CRC_START = 0x00;
constexpr uint8_t M16_FUNC_CRC_PREPARE = 0x02;
constexpr uint8_t M16_FUNC_CRC_LENGTH = 0x06;
constexpr uint8_t M16_FUNC_BOOT_VERSION = 0x0A;
constexpr uint8_t M16_FUNC_BAUD = 0x0B;
constexpr uint8_t M16_FUNC_BLOCK_CRC = 0x0C;
constexpr uint8_t M16_FUNC_BLOCK_TIMES = 0x0D;
constexpr uint8_t M16_FUNC_SDO_TIME = 0x0E;
constexpr uint8_t M16_FUNC_ERASE_SIZE = 0x0F;
constexpr uint8_t M16_FUNC_BLOCK_SIZE = 0x10;
constexpr uint8_t M16_FUNC_APP_VERSION = 0x11;
constexpr uint8_t M16_FUNC_APP_LENGTH = 0x12;
constexpr uint8_t M16_FUNC_APP_CHECKSUM = 0x13;
constexpr uint8_t M16_FUNC_APP_START = 0x14;
constexpr uint8_t M16_FUNC_BOOT_INFO = 0x15;

// The answer time-out of every request, tick-counter ms.
void M16FlashSetComTimeout(uint32_t ms);
uint32_t M16FlashComTimeout();
// Whether a request is out and its answer awaited.
bool M16FlashExchangeWaiting();
// The CPU address (request byte 1) of the last request queued.
uint8_t M16FlashExchangeCpu();
// The queue element of the request whose answer is awaited; nullptr when none is.
const CqDataElement* M16FlashExchangeElement();

// Kinds of requests, for the time a run spends on each.
constexpr uint8_t M16_KIND_CONNECT = 0;   // everything not named below
constexpr uint8_t M16_KIND_ERASE = 1;     // erase size, erase, status
constexpr uint8_t M16_KIND_BLOCK = 2;     // block announcement, block check, programming
constexpr uint8_t M16_KIND_BUFFER = 3;    // buffer clear and fill
constexpr uint8_t M16_KIND_CHECKSUM = 4;  // the target's CRC-32
constexpr uint8_t M16_KIND_COUNT = 5;
uint8_t M16FlashRequestKind(const uint8_t* request);
// Time spent in exchanges (from queueing to the end) by kind since the last reset, ms.
uint32_t M16FlashKindTimeMs(uint8_t kind);
void M16FlashKindTimeReset();

// Round-trip estimates of the quick requests (buffer clear and fill, block announcement and
// check, programming, the checksum's range start and preparation), per request and CPU, from
// answers to requests sent once. The first send of such a request waits the estimate (smoothed
// + 4 × variation, at least 80 ms, at most the time-out); without one, the checksum's start and
// preparation wait the slowest answer at once since the connect, a quarter more and 20 ms (at
// least 80 ms); repeats wait the whole time-out. Forgotten at every connect.
void M16FlashRttReset();
void M16FlashRttSample(const uint8_t* request, uint32_t ms);
// Wait of a request's first send; 0 = the whole time-out.
uint32_t M16FlashFirstTryMs(const uint8_t* request);
// After a request that timed out was answered (answeredMs after its last send), how long after
// its last send another answer of it may still come: the estimate for a quick request (its data
// are checked by the block check or the CRC-32); for the checksum's requests the time the last
// send's answer took, a quarter more and 20 ms; else the whole time-out.
uint32_t M16FlashSettleMs(const uint8_t* request, uint32_t timeoutMs, uint32_t answeredMs);
// The slowest answer since the connect to a request sent once that the target answers without
// work of its own (reads, buffer requests, the function requests but the checksum and the line
// speed): how long answers can be held up on the line. Forgotten with the estimates.
uint32_t M16FlashSlowestAnswerMs();
// A first-send wait for every request from now on, instead of the estimates; 0 = back to them.
void M16FlashSetFirstTryMs(uint32_t ms);
// Requests that timed out at least once, then answered: late answers of the same code are
// waited out before the next request goes (by the exchange); how many such waits so far.
uint32_t M16FlashSettleCount();

// A request as a sentence names it: "the target checksum request", "the programming request".
const char* M16FlashRequestName(const uint8_t* request);
// How the last exchange that ended went.
constexpr uint8_t M16_END_NONE = 0;             // no exchange has ended yet
constexpr uint8_t M16_END_ANSWERED = 1;         // a valid answer came, whatever it said
constexpr uint8_t M16_END_NO_VALID_ANSWER = 2;  // every try went unanswered or was answered damaged
constexpr uint8_t M16_END_GIVEN_UP = 3;         // its element was taken out of the queue under it
struct M16FlashOutcomeRecord {
    uint8_t ubRequest[8];
    uint8_t ubEnd;       // M16_END_...
    uint8_t ubSends;     // the request's sends
    uint32_t udDamaged;  // answers that came damaged while it was out, on either channel
};
const M16FlashOutcomeRecord& M16FlashLastOutcome();
// When the last exchange ended without a valid answer: "no answer to the target checksum request"
// or "no valid answer to the programming request, 6 damaged"; false (words untouched) otherwise.
bool M16FlashNoValidAnswerWords(std::string& words);

// The one exchange: queues the request (node and port from the settings in use), then reports
// M16_RUNNING until the element is done (answer copied, M16_OK) or failed (failure code).
uint8_t M16FlashDataExchange(const uint8_t* request, uint8_t* answer, uint8_t retries, uint32_t timeoutMs);
// Forgets the exchange in flight (state 0, its element taken out of the queue), the function
// request's wrong-answer count and the wait for late answers after it; for the places that clear
// the queue with CqComQueueInit, and to give up a request whose answer is no longer wanted.
void M16FlashDataExchangeReset();
// Forgets what the requests learnt of the line (round trips, slowest answers, waits for late
// answers) and the exchange in flight: a connect starts as the first one did.
void M16FlashStartAfresh();

uint8_t M16FlashModeNop(uint8_t retries);
uint8_t M16FlashModeReset(uint8_t cpu, uint8_t retries);
uint8_t M16FlashModeStatus(uint8_t cpu, uint32_t& status, uint8_t retries);
uint8_t M16FlashModeFWload(uint8_t cpu, uint8_t mode, uint8_t retries);
// Any answer counts as success: the CPU leaves its bootloader.
uint8_t M16FlashModeAppStart(uint32_t address, uint8_t cpu, uint8_t retries);
uint8_t M16FlashFlashErase(uint8_t cpu, uint32_t address, uint8_t retries);
uint8_t M16FlashProg(uint8_t cpu, uint16_t length, uint32_t address, uint8_t retries);
// Copies min(count, 4) answer bytes to out.
uint8_t M16FlashRead(uint8_t cpu, uint8_t count, uint32_t address, uint8_t* out, uint8_t retries);
uint8_t M16FlashBufferClear(uint8_t cpu, uint8_t retries);
uint8_t M16FlashBufferWrite(uint8_t cpu, uint8_t offsetLow, uint8_t offsetHigh, const uint8_t* data4,
                            uint8_t retries);
// 1 to 4 data bytes; a larger count sends only 4.
uint8_t M16FlashBufferWriteM16(uint8_t cpu, uint8_t offsetLow, uint8_t count, const uint8_t* data,
                               uint8_t retries);
uint8_t M16FlashBufferRead(uint8_t cpu, uint8_t offsetLow, uint8_t count, uint8_t* out, uint8_t retries);
// Function request: the bytes of data4 that the function takes as its argument go out in bytes
// 4-7 (the others as 0), and data4 receives the answer's bytes 4-7. A wrong
// answer code is retried until it has been seen `retries` times, then M16_WRONG_ANSWER.
uint8_t M16FlashFuncReq(uint8_t cpu, uint8_t function, uint8_t parameter, uint8_t* data4, uint8_t retries);
// a = answer byte 5, b = answer byte 4.
uint8_t M16FlashGetVersion(uint8_t cpu, uint16_t& a, uint16_t& b, uint8_t retries);
uint8_t M16FlashSetGatewayTimeout(uint8_t firstByte, uint16_t time, uint8_t retries);
uint8_t M16FlashUpdateStart(uint8_t cpu, uint8_t retries);
