// What each request is called in a sentence, and how the last exchange ended: with a valid answer
// (whatever it said), or without one after all its tries (unanswered, or answered only damaged),
// so that a run that ends for lack of answers can say which request went unanswered.

#include <cstdio>
#include <string>

#include "m16flash/m16flash_internal.h"

namespace {

// One row per request; a function request (0x40) by its function, -1 = any other.
struct M16FlashRequestRow {
    uint8_t ubCode;
    int16_t swFunction;
    const char* name;
};

constexpr M16FlashRequestRow M16_REQUEST_NAMES[] = {
    {M16_REQ_NOP, -1, "the no-operation request"},
    {M16_REQ_RESET, -1, "the reset request"},
    {M16_REQ_STATUS, -1, "the status request"},
    {M16_REQ_FW_LOAD, -1, "the firmware-load request"},
    {M16_REQ_APP_START, -1, "the application start request"},
    {M16_REQ_ERASE, -1, "the erase request"},
    {M16_REQ_PROG, -1, "the programming request"},
    {M16_REQ_READ, -1, "the memory read request"},
    {M16_REQ_BUFFER_CLEAR, -1, "the buffer clear request"},
    {M16_REQ_BUFFER_WRITE, -1, "the buffer write request"},
    {M16_REQ_BUFFER_READ, -1, "the buffer read request"},
    {M16_REQ_BLOCK_ANNOUNCE, -1, "the block announcement"},
    {M16_REQ_GATEWAY_TIMEOUT, -1, "the gateway time-out request"},
    {M16_REQ_UPDATE_START, -1, "the update start request"},
    {M16_REQ_FUNCTION, M16_FUNC_CRC_START, "the target checksum request"},
    {M16_REQ_FUNCTION, M16_FUNC_CRC_PREPARE, "the target checksum request"},
    {M16_REQ_FUNCTION, M16_FUNC_CRC_LENGTH, "the target checksum request"},
    {M16_REQ_FUNCTION, M16_FUNC_BOOT_VERSION, "the bootloader version request"},
    {M16_REQ_FUNCTION, M16_FUNC_BAUD, "the line speed request"},
    {M16_REQ_FUNCTION, M16_FUNC_BLOCK_CRC, "the block check request"},
    {M16_REQ_FUNCTION, M16_FUNC_BLOCK_TIMES, "the block time limits request"},
    {M16_REQ_FUNCTION, M16_FUNC_SDO_TIME, "the request time limit request"},
    {M16_REQ_FUNCTION, M16_FUNC_ERASE_SIZE, "the erase size request"},
    {M16_REQ_FUNCTION, M16_FUNC_BLOCK_SIZE, "the block size request"},
    {M16_REQ_FUNCTION, M16_FUNC_APP_VERSION, "the version request"},
    {M16_REQ_FUNCTION, M16_FUNC_APP_LENGTH, "the application length request"},
    {M16_REQ_FUNCTION, M16_FUNC_APP_CHECKSUM, "the header checksum request"},
    {M16_REQ_FUNCTION, M16_FUNC_APP_START, "the application address request"},
    {M16_REQ_FUNCTION, M16_FUNC_BOOT_INFO, "the bootloader information request"},
    {M16_REQ_FUNCTION, -1, "a function request"},
};

M16FlashOutcomeRecord m16FlashOutcome{};

}  // namespace

const char* M16FlashRequestName(const uint8_t* request) {
    for (const M16FlashRequestRow& row : M16_REQUEST_NAMES) {
        if (row.ubCode == request[0] && (row.swFunction < 0 || row.swFunction == request[2])) {
            return row.name;
        }
    }
    return "a request";
}

void M16FlashOutcomeNote(const uint8_t* request, uint8_t end, uint8_t sends, uint32_t damaged) {
    for (int i = 0; i < 8; ++i) {
        m16FlashOutcome.ubRequest[i] = request[i];
    }
    m16FlashOutcome.ubEnd = end;
    m16FlashOutcome.ubSends = sends;
    m16FlashOutcome.udDamaged = damaged;
}

const M16FlashOutcomeRecord& M16FlashLastOutcome() {
    return m16FlashOutcome;
}

bool M16FlashNoValidAnswerWords(std::string& words) {
    const M16FlashOutcomeRecord& last = m16FlashOutcome;
    if (last.ubEnd != M16_END_NO_VALID_ANSWER) {
        return false;
    }
    words = std::string(last.udDamaged == 0 ? "no answer to " : "no valid answer to ") +
            M16FlashRequestName(last.ubRequest);
    if (last.udDamaged != 0) {
        words += ", " + std::to_string(last.udDamaged) + " damaged";
    }
    return true;
}
