// Block writing: one block into the receive buffer of a CPU's bootloader in a single raw
// transfer, proved by comparing the CRC-16 the target computes over its buffer with our own.
// The whole transfer is repeated until it succeeds or BlockData.ubRetries is used up.

#include <cstring>
#include <vector>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines.h"
#include "cycle/mcycle_records.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "records/rec_user_data.h"

CqDataElement cqMcCanData;  // staging element of block data

namespace {

constexpr uint16_t MC_BLOCK_CLEAR = 0x0600;       // request 0x30: clear the target's buffer
constexpr uint16_t MC_BLOCK_SEND_WAIT = 0x0602;   // await the raw transfer's drained output
constexpr uint16_t MC_BLOCK_LOCAL_CRC = 0x0603;   // our CRC-16 over the 0xFF-filled block
constexpr uint16_t MC_BLOCK_TARGET_CRC = 0x0604;  // function 0x0c: the target's CRC-16 of its buffer
constexpr uint16_t MC_BLOCK_DONE = 0x0605;        // block confirmed
constexpr uint16_t MC_BLOCK_REPEAT = 0x0606;      // repeat from the clear, or give up
constexpr uint16_t MC_BLOCK_ANNOUNCE = 0x0609;    // request 0x33: announce offset and length; await 0xB3

constexpr uint8_t MC_BLOCK_ANNOUNCE_ANSWER = 0xB3;

uint16_t uwMcBlockCrc16;
uint8_t ubMcBlockRequest[8];
uint8_t ubMcBlockAnswer[8];
uint8_t ubMcBlockFunc[4];
uint8_t ubMcBlockDraining;        // the repeat waits for a quiet input
uint32_t udMcBlockDrainDeadline;  // tick counter: the repeat goes ahead even if the line still talks

uint8_t McycleBlockRetries() {
    return static_cast<uint8_t>(RecSettings().udRetries);
}

// The element carries at most CQ_DATA_SIZE bytes; a block that does not fit cannot be sent, nor
// one of no bytes (a block size of 0 read from the target).
bool McycleBlockFits() {
    return BlockData.uwTransferLength > 0 && BlockData.uwTransferLength <= CQ_DATA_SIZE &&
           BlockData.uwLength <= BlockData.uwTransferLength && BlockData.uwLength <= BlockData.ubData.size();
}

void McycleBlockQueue() {
    std::memset(cqMcCanData.ubTxData, 0xFF, BlockData.uwTransferLength);
    std::memcpy(cqMcCanData.ubTxData, BlockData.ubData.data(), BlockData.uwLength);
    cqMcCanData.ubKind = CQ_KIND_BLOCK;
    cqMcCanData.uwTxLen = BlockData.uwLength;
    cqMcCanData.udTimeoutMs = BlockData.udTimeoutMs;
    cqMcCanData.uwComPort = RecSettings().uwComPort;
    cqMcCanData.ubNode = RecSettings().ubNodeNo;
    cqMcCanData.ubMaxRetries = 0;
}

}  // namespace

void McycleWriteBlockStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_BLOCK_CLEAR: {
            BlockData.ubError = 0;
            ubMcBlockDraining = 0;
            if (!McycleBlockFits()) {
                BlockData.ubError = 1;
                uwMcycleState = MC_STATE_IDLE;
                break;
            }
            const uint8_t result = M16FlashBufferClear(BlockData.ubCpuAddress, McycleBlockRetries());
            if (result != M16_RUNNING) {
                uwMcycleState = result == M16_OK ? MC_BLOCK_ANNOUNCE : MC_BLOCK_REPEAT;
            }
            break;
        }
        case MC_BLOCK_ANNOUNCE: {
            ubMcBlockRequest[0] = M16_REQ_BLOCK_ANNOUNCE;
            ubMcBlockRequest[1] = BlockData.ubCpuAddress;
            RecPutLe16(ubMcBlockRequest + 2, BlockData.uwBufferOffset);
            RecPutLe16(ubMcBlockRequest + 4, BlockData.uwLength);
            ubMcBlockRequest[6] = 0;
            ubMcBlockRequest[7] = 0;
            const uint8_t result =
                M16FlashDataExchange(ubMcBlockRequest, ubMcBlockAnswer, 0, M16FlashComTimeout());
            if (result == M16_RUNNING) {
                break;
            }
            if (result != M16_OK || ubMcBlockAnswer[0] != MC_BLOCK_ANNOUNCE_ANSWER) {
                uwMcycleState = MC_BLOCK_REPEAT;
                break;
            }
            McycleBlockQueue();
            if (CqElementCreate(cqMcCanData, ubMcCanHandle) != CQ_OK) {
                uwMcycleState = MC_BLOCK_REPEAT;
                break;
            }
            ubMcFlag[0] |= MCF_BLOCK_PENDING;
            uwMcycleState = MC_BLOCK_SEND_WAIT;
            break;
        }
        case MC_BLOCK_SEND_WAIT: {
            uint8_t status = CQ_STATUS_FREE;
            CqElementStatus(ubMcCanHandle, status);
            if (status == CQ_STATUS_BLOCK_SENT) {
                ubMcFlag[0] &= static_cast<uint8_t>(~MCF_BLOCK_PENDING);
                CqElementPurge(ubMcCanHandle);
                uwMcycleState = MC_BLOCK_LOCAL_CRC;
            } else if (status == CQ_STATUS_FAILED || status == CQ_STATUS_FREE) {
                ubMcFlag[0] &= static_cast<uint8_t>(~MCF_BLOCK_PENDING);
                CqDataElement failed;
                CqElementRead(failed, ubMcCanHandle);
                CqElementPurge(ubMcCanHandle);
                uwMcycleState = MC_BLOCK_REPEAT;
            }
            break;
        }
        case MC_BLOCK_LOCAL_CRC: {
            ubMcFlag[0] &= static_cast<uint8_t>(~MCF_BLOCK_PENDING);
            std::vector<uint8_t> copy(BlockData.uwTransferLength, 0xFF);
            std::memcpy(copy.data(), BlockData.ubData.data(), BlockData.uwLength);
            uwMcBlockCrc16 = CRC16calculation(copy.data(), BlockData.uwTransferLength);
            ubMcBlockFunc[0] = 0;
            ubMcBlockFunc[1] = static_cast<uint8_t>(BlockData.uwTransferLength >> 8);
            ubMcBlockFunc[2] = 0;
            ubMcBlockFunc[3] = 0;
            uwMcycleState = MC_BLOCK_TARGET_CRC;
            break;
        }
        case MC_BLOCK_TARGET_CRC: {
            M16FlashSetComTimeout(RecSettings().udTime2 + 1000);
            const uint8_t result = M16FlashFuncReq(BlockData.ubCpuAddress, M16_FUNC_BLOCK_CRC, 0,
                                                   ubMcBlockFunc, McycleBlockRetries());
            if (result == M16_RUNNING) {
                break;
            }
            if (result != M16_OK) {
                uwMcycleState = MC_BLOCK_REPEAT;
                break;
            }
            M16FlashSetComTimeout(RecSettings().udTime2);
            const uint16_t target = static_cast<uint16_t>(ubMcBlockFunc[0] + 256 * ubMcBlockFunc[1]);
            uwMcycleState = target == uwMcBlockCrc16 ? MC_BLOCK_DONE : MC_BLOCK_REPEAT;
            break;
        }
        case MC_BLOCK_DONE:
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_BLOCK_REPEAT: {
            if (BlockData.ubRetries == 0) {
                ubMcBlockDraining = 0;
                BlockData.ubError = 1;
                uwMcycleState = MC_STATE_IDLE;
                break;
            }
            const uint32_t now = CqTimerGetCurrentTime();
            if (ubMcBlockDraining == 0) {
                ubMcBlockDraining = 1;
                udMcBlockDrainDeadline = now + BlockData.udTimeoutMs;
            }
            // A line that never falls quiet (a babbling device) must not hold the repeat for ever:
            // after the block's time-out it goes ahead, and the receivers sort out what comes.
            if (CqInputBufferEmpty() == 0 || now > udMcBlockDrainDeadline) {
                ubMcBlockDraining = 0;
                --BlockData.ubRetries;
                uwMcycleState = MC_BLOCK_CLEAR;
            }
            break;
        }
        default:
            ubMcFlag[0] &= static_cast<uint8_t>(~MCF_BLOCK_PENDING);
            BlockData.ubError = 1;
            uwMcycleState = MC_STATE_IDLE;
            break;
    }
}
