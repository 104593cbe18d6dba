// How long requests take. For the requests whose answer needs no lengthy work of the target
// (buffer clear and fill, block announcement, block check, programming a buffer, the checksum's
// range start and preparation), a round-trip estimate per request and CPU as TCP keeps it: a
// smoothed time and its variation, from the answers to requests sent once only (an answer to a
// repeated request could belong to either send). The first send of such a request waits the
// estimate plus four times the variation, never less than a floor; every repeat waits the whole
// time-out. And, for the benchmarks and the run's figures, the time spent in requests by kind.

#include <algorithm>
#include <cstdlib>

#include "m16flash/m16flash.h"

namespace {

constexpr uint32_t M16_FIRST_TRY_MIN_MS = 80;
constexpr int M16_RTT_SLOTS = 32;
constexpr uint32_t M16_SLACK_MS = 20;

struct M16FlashRtt {
    uint32_t udKey;
    int32_t slSrtt8;  // smoothed round trip × 8, ms
    int32_t slVar4;   // its mean deviation × 4, ms
    bool bUsed;
};

M16FlashRtt rtt[M16_RTT_SLOTS];
uint32_t udM16FlashKindMs[M16_KIND_COUNT];
uint32_t udM16FlashFirstTryOverrideMs = 0;
uint32_t udM16FlashSlowestMs = 0;  // the slowest answer to a request the target answers at once

bool M16FlashQuickRequest(const uint8_t* request) {
    switch (request[0]) {
        case M16_REQ_BUFFER_CLEAR:
        case M16_REQ_BUFFER_WRITE:
        case M16_REQ_BLOCK_ANNOUNCE:
        case M16_REQ_PROG:
            return true;
        case M16_REQ_FUNCTION:
            // The checksum's range start and preparation only take note; the range's length
            // starts the target's work and keeps its long wait.
            return request[2] == M16_FUNC_BLOCK_CRC || request[2] == M16_FUNC_CRC_START ||
                   request[2] == M16_FUNC_CRC_PREPARE;
        default:
            return false;
    }
}

uint32_t M16FlashRttKey(const uint8_t* request) {
    return request[0] | (static_cast<uint32_t>(request[0] == M16_REQ_FUNCTION ? request[2] : 0) << 8) |
           (static_cast<uint32_t>(request[1]) << 16);
}

M16FlashRtt* M16FlashRttFind(const uint8_t* request, bool make) {
    const uint32_t key = M16FlashRttKey(request);
    for (M16FlashRtt& slot : rtt) {
        if (slot.bUsed && slot.udKey == key) {
            return &slot;
        }
    }
    if (!make) {
        return nullptr;
    }
    for (M16FlashRtt& slot : rtt) {
        if (!slot.bUsed) {
            slot = {key, 0, 0, false};
            return &slot;
        }
    }
    return nullptr;
}

// Requests the target answers without work of its own (no erase, programming, checksum, reset,
// status while it may be busy, change of mode or line speed): an answer that took long was held up on its
// way.
bool M16FlashAnsweredAtOnce(const uint8_t* request) {
    switch (request[0]) {
        case M16_REQ_NOP:
        case M16_REQ_READ:
        case M16_REQ_BUFFER_CLEAR:
        case M16_REQ_BUFFER_WRITE:
        case M16_REQ_BUFFER_READ:
        case M16_REQ_BLOCK_ANNOUNCE:
            return true;
        case M16_REQ_FUNCTION:
            return request[2] != M16_FUNC_CRC_LENGTH && request[2] != M16_FUNC_BAUD;
        default:
            return false;
    }
}

// The checksum's requests: its answer is compared with the image's checksum, so an answer
// taken for the wrong request can fail the check but never pass it.
bool M16FlashChecksumRequest(const uint8_t* request) {
    return request[0] == M16_REQ_FUNCTION &&
           (request[2] == M16_FUNC_CRC_START || request[2] == M16_FUNC_CRC_PREPARE ||
            request[2] == M16_FUNC_CRC_LENGTH);
}

// A time an answer took, a quarter more and a margin: how long its twin may still come.
uint32_t M16FlashWithSlack(uint32_t ms) {
    return ms + ms / 4 + M16_SLACK_MS;
}

// The estimate, never less than twice the smoothed round trip and 20 ms (a fast line's floor:
// the round trip holds the telegrams' time on the line), nor than 80 ms where that is less.
uint32_t M16FlashRto(const M16FlashRtt& slot) {
    const uint32_t srtt = static_cast<uint32_t>(slot.slSrtt8 / 8);
    const uint32_t floor = std::min(2 * srtt + M16_SLACK_MS, M16_FIRST_TRY_MIN_MS);
    const int32_t rto = slot.slSrtt8 / 8 + slot.slVar4;
    return rto > static_cast<int32_t>(floor) ? static_cast<uint32_t>(rto) : floor;
}

}  // namespace

uint8_t M16FlashRequestKind(const uint8_t* request) {
    switch (request[0]) {
        case M16_REQ_ERASE:
        case M16_REQ_STATUS:
            return M16_KIND_ERASE;
        case M16_REQ_BLOCK_ANNOUNCE:
        case M16_REQ_PROG:
            return M16_KIND_BLOCK;
        case M16_REQ_BUFFER_CLEAR:
        case M16_REQ_BUFFER_WRITE:
            return M16_KIND_BUFFER;
        case M16_REQ_FUNCTION:
            switch (request[2]) {
                case M16_FUNC_ERASE_SIZE:
                    return M16_KIND_ERASE;
                case M16_FUNC_BLOCK_CRC:
                    return M16_KIND_BLOCK;
                case M16_FUNC_CRC_START:
                case M16_FUNC_CRC_PREPARE:
                case M16_FUNC_CRC_LENGTH:
                    return M16_KIND_CHECKSUM;
                default:
                    return M16_KIND_CONNECT;
            }
        default:
            return M16_KIND_CONNECT;
    }
}

void M16FlashRttReset() {
    for (M16FlashRtt& slot : rtt) {
        slot.bUsed = false;
    }
    udM16FlashSlowestMs = 0;
}

void M16FlashRttSample(const uint8_t* request, uint32_t ms) {
    if (M16FlashAnsweredAtOnce(request) && ms > udM16FlashSlowestMs) {
        udM16FlashSlowestMs = ms;
    }
    if (!M16FlashQuickRequest(request)) {
        return;
    }
    M16FlashRtt* slot = M16FlashRttFind(request, true);
    if (slot == nullptr) {
        return;
    }
    const int32_t r = static_cast<int32_t>(ms);
    if (!slot->bUsed) {
        slot->slSrtt8 = r * 8;
        slot->slVar4 = r * 2;
        slot->bUsed = true;
        return;
    }
    const int32_t delta = r - slot->slSrtt8 / 8;
    slot->slSrtt8 += delta;
    slot->slVar4 += std::abs(delta) - slot->slVar4 / 4;
}

uint32_t M16FlashFirstTryMs(const uint8_t* request) {
    if (udM16FlashFirstTryOverrideMs != 0) {
        return udM16FlashFirstTryOverrideMs;
    }
    if (!M16FlashQuickRequest(request)) {
        return 0;
    }
    const M16FlashRtt* slot = M16FlashRttFind(request, false);
    if (slot != nullptr) {
        return M16FlashRto(*slot);
    }
    // The checksum's range start and preparation go once per checksum: without an estimate of
    // their own, the slowest answer the target gave at once since the connect.
    if (M16FlashChecksumRequest(request) && udM16FlashSlowestMs != 0) {
        return std::max(M16FlashWithSlack(udM16FlashSlowestMs), M16_FIRST_TRY_MIN_MS);
    }
    return 0;
}

uint32_t M16FlashSettleMs(const uint8_t* request, uint32_t timeoutMs, uint32_t answeredMs) {
    const M16FlashRtt* slot = M16FlashQuickRequest(request) ? M16FlashRttFind(request, false) : nullptr;
    if (slot != nullptr) {
        return M16FlashRto(*slot);
    }
    if (M16FlashChecksumRequest(request)) {
        return std::min(M16FlashWithSlack(answeredMs), timeoutMs);
    }
    return timeoutMs;
}

uint32_t M16FlashSlowestAnswerMs() {
    return udM16FlashSlowestMs;
}

void M16FlashSetFirstTryMs(uint32_t ms) {
    udM16FlashFirstTryOverrideMs = ms;
}

void M16FlashKindTimeAdd(const uint8_t* request, uint32_t ms) {
    udM16FlashKindMs[M16FlashRequestKind(request)] += ms;
}

uint32_t M16FlashKindTimeMs(uint8_t kind) {
    return kind < M16_KIND_COUNT ? udM16FlashKindMs[kind] : 0;
}

void M16FlashKindTimeReset() {
    for (uint32_t& ms : udM16FlashKindMs) {
        ms = 0;
    }
}
