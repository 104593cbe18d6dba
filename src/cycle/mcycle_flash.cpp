// Flash programming: one pass of FlashData's block list into one CPU, then the target's CRC-32
// over the programmed range compared with the expected value. A block reaches the bootloader's
// buffer by block writing (CPUs with CPU_BLOCK_MODE) or four bytes per request, and is then
// programmed at its address. The log shows a dot per block, 32 to a line.

#include <ctime>
#include <string>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines_flash.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_user_data.h"

namespace {

constexpr uint16_t MC_FLASH_START = 0x0700;        // nothing sent; log the CPU
constexpr uint16_t MC_FLASH_PROGRESS = 0x0707;     // nothing sent; a dot for the block
constexpr uint16_t MC_FLASH_MODE = 0x071A;         // block writing or four-byte writes
constexpr uint16_t MC_FLASH_BLOCK_WRITE = 0x0708;  // run block writing for the block; await its return
constexpr uint16_t MC_FLASH_CLEAR = 0x070A;        // request 0x30: clear the buffer; await the answer
constexpr uint16_t MC_FLASH_WRITE4 = 0x071B;       // request 0x31: four bytes at the offset; await each
constexpr uint16_t MC_FLASH_BEFORE_PROG = 0x070C;  // nothing sent; await the drained serial input
constexpr uint16_t MC_FLASH_PROG = 0x070B;         // request 0x21: program the buffer; await the answer
constexpr uint16_t MC_FLASH_NEXT = 0x070D;         // nothing sent; next block or the end of the pass
constexpr uint16_t MC_FLASH_PASS_END = 0x070E;     // nothing sent; log the pass time
constexpr uint16_t MC_FLASH_CRC = 0x070F;          // run the target checksum over the range; await it
constexpr uint16_t MC_FLASH_CRC_CHECK = 0x0710;    // nothing sent; compare the checksums
constexpr uint16_t MC_FLASH_DONE = 0x0711;         // pass verified
constexpr uint16_t MC_FLASH_FAILED = 0x0713;       // a block or the verification failed
constexpr uint16_t MC_FLASH_ABORTED = 0x0714;      // nothing sent; stopped between blocks on request

constexpr uint16_t MC_FLASH_DOTS_PER_LINE = 32;
constexpr uint8_t MC_FLASH_PROG_REPEATS = 8;  // repetitions of a refused programming request
constexpr uint8_t MC_FLASH_FILL_ROUNDS = 2;   // rounds of tries of a buffer clear or fill
constexpr uint8_t MC_FLASH_BLOCK_ROUNDS = 2;  // rounds of tries of a block write
constexpr uint8_t MC_FLASH_CRC_ASKS = 2;      // times the target is asked for the checksum at most
constexpr uint32_t MC_FLASH_CRC_EXTRA_MS = 12000;
constexpr uint32_t MC_FLASH_CRC_TIMEOUT_MS = 12000;
constexpr uint32_t MC_FLASH_HEADER_SIZE = 8;  // "QX-U" and the checksum: not in the range

uint16_t uwMcFlashOffset;  // in the target's buffer, four-byte writes
uint8_t ubMcFlashProgRetry;
uint8_t ubMcFlashFillRound;       // rounds of tries of this buffer clear or fill that went unanswered
uint8_t ubMcFlashBlockRound;      // rounds of tries of this block write that failed
uint8_t ubMcFlashDraining;        // waiting for a quiet input before programming
uint8_t ubMcFlashCrcAsks;         // times the checksum was asked for in this pass
uint32_t udMcFlashDrainDeadline;  // tick counter: programming goes ahead even if the line talks

uint8_t McycleFlashRetries() {
    return static_cast<uint8_t>(RecSettings().udRetries);
}

bool McycleFlashBlockMode() {
    return (FlashData.udFlashFlags & CPU_BLOCK_MODE) != 0;
}

const BlockDataRecord& McycleFlashBlock() {
    return FlashData.ptrBlockList[FlashData.uwBlockIndex];
}

uint32_t McycleFlashNow() {
    return static_cast<uint32_t>(std::time(nullptr));
}

// The four bytes at the offset; bytes beyond the block's data go out as erased flash.
void McycleFlashTake4(uint8_t* out) {
    const BlockDataRecord& block = McycleFlashBlock();
    for (uint16_t i = 0; i < 4; ++i) {
        const size_t at = static_cast<size_t>(uwMcFlashOffset) + i;
        out[i] = at < block.ubData.size() ? block.ubData[at] : 0xFF;
    }
}

void McycleFlashEndLine() {
    if (FlashData.uwBlockIndex % MC_FLASH_DOTS_PER_LINE != 0) {
        HmiLog("\n");
    }
}

// A buffer clear or fill that ended: whether it goes again. Writing the same bytes to the same
// place of the buffer again does no harm, so one whose tries all went unanswered or came back
// damaged gets a second round before the block fails; a refusal or another answer does not.
bool McycleFlashFillAgain(uint8_t result) {
    if (result == M16_OK || result == M16_WRONG_ANSWER || ubMcFlashFillRound + 1 >= MC_FLASH_FILL_ROUNDS) {
        ubMcFlashFillRound = 0;
        return false;
    }
    ++ubMcFlashFillRound;
    return true;
}

}  // namespace

void McycleFlashStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_FLASH_START:
            FlashData.ubError = 0;
            FlashData.udPassStart = McycleFlashNow();
            M16FlashSetComTimeout(RecSettings().udTime2);
            ubMcFlashProgRetry = 0;
            ubMcFlashFillRound = 0;
            ubMcFlashBlockRound = 0;
            ubMcFlashDraining = 0;
            ubMcFlashCrcAsks = 0;
            HmiLog("FW FLASH: Target CPU = %s\n", FlashData.chCpuName);
            // A pass without blocks has nothing to program and nothing to verify against.
            uwMcycleState = FlashData.uwBlockCount == 0 ||
                                    FlashData.ptrBlockList.size() < FlashData.uwBlockCount ||
                                    FlashData.uwBlockIndex >= FlashData.uwBlockCount
                                ? MC_FLASH_FAILED
                                : MC_FLASH_PROGRESS;
            break;
        case MC_FLASH_PROGRESS:
            // Between blocks only: the last one is programmed, the next not yet announced.
            if (ubMcFlag[1] & MCF_STOP_RUN) {
                uwMcycleState = MC_FLASH_ABORTED;
                break;
            }
            if (FlashData.uwBlockIndex % MC_FLASH_DOTS_PER_LINE == 0) {
                HmiLog("Block %3d: ", FlashData.uwBlockIndex);
            }
            HmiLog(".");
            uwMcycleState = MC_FLASH_MODE;
            break;
        case MC_FLASH_MODE:
            if (McycleFlashBlockMode()) {
                uwMcycleState = MC_FLASH_BLOCK_WRITE;
            } else {
                uwMcFlashOffset = 0;
                uwMcycleState = MC_FLASH_CLEAR;
            }
            break;
        case MC_FLASH_BLOCK_WRITE: {
            const BlockDataRecord& block = McycleFlashBlock();
            BlockData.ubCpuAddress = FlashData.ubCpuAddress;
            BlockData.udTimeoutMs = RecSettings().udTime5;
            BlockData.uwLength = static_cast<uint16_t>(block.udSize);
            BlockData.ubData = block.ubData;
            BlockData.uwBufferOffset = 0;
            BlockData.ubRetries = McycleFlashRetries();
            BlockData.uwTransferLength = FlashData.uwBlockSize;
            McyclePush(MC_FLASH_BEFORE_PROG);
            uwMcycleState = MC_MACHINE_WRITE_BLOCK;
            break;
        }
        case MC_FLASH_CLEAR: {
            const uint8_t result = M16FlashBufferClear(FlashData.ubCpuAddress, McycleFlashRetries());
            if (result != M16_RUNNING && !McycleFlashFillAgain(result)) {
                uwMcycleState = result == M16_OK ? MC_FLASH_WRITE4 : MC_FLASH_FAILED;
            }
            break;
        }
        case MC_FLASH_WRITE4: {
            uint8_t data[4];
            McycleFlashTake4(data);
            const uint8_t result =
                M16FlashBufferWrite(FlashData.ubCpuAddress, static_cast<uint8_t>(uwMcFlashOffset),
                                    static_cast<uint8_t>(uwMcFlashOffset >> 8), data, McycleFlashRetries());
            if (result == M16_OK) {
                ubMcFlashFillRound = 0;
                uwMcFlashOffset = static_cast<uint16_t>(uwMcFlashOffset + 4);
                if (uwMcFlashOffset >= FlashData.uwBlockSize) {
                    uwMcycleState = MC_FLASH_PROG;
                }
            } else if (result != M16_RUNNING && !McycleFlashFillAgain(result)) {
                uwMcycleState = MC_FLASH_FAILED;
            }
            break;
        }
        case MC_FLASH_BEFORE_PROG:
            // BlockData tells only of a block this pass wrote; in four-byte mode it may still hold
            // the connect's failed block test, which must not cost the programming its repeats.
            if (McycleFlashBlockMode() && BlockData.ubError == 1) {
                // Writing the block into the cleared buffer again does no harm: on a noisy line
                // one whose tries all failed gets a second round before the run fails.
                ubMcFlashDraining = 0;
                ++ubMcFlashBlockRound;
                uwMcycleState =
                    ubMcFlashBlockRound < MC_FLASH_BLOCK_ROUNDS ? MC_FLASH_BLOCK_WRITE : MC_FLASH_FAILED;
                break;
            }
            ubMcFlashBlockRound = 0;
            if (ubMcFlashDraining == 0) {
                ubMcFlashDraining = 1;
                udMcFlashDrainDeadline = CqTimerGetCurrentTime() + RecSettings().udTime5;
            }
            // Bounded by the block time-out: a babbling line must not stall the pass for ever.
            if (CqInputBufferEmpty() == 0 || CqTimerGetCurrentTime() > udMcFlashDrainDeadline) {
                ubMcFlashDraining = 0;
                uwMcycleState = MC_FLASH_PROG;
            }
            break;
        case MC_FLASH_PROG: {
            const BlockDataRecord& block = McycleFlashBlock();
            const uint8_t result = M16FlashProg(FlashData.ubCpuAddress, static_cast<uint16_t>(block.udSize),
                                                block.udAddress, McycleFlashRetries());
            if (result == M16_OK) {
                ubMcFlashProgRetry = 0;
                uwMcycleState = MC_FLASH_NEXT;
            } else if (result != M16_RUNNING) {
                if (ubMcFlashProgRetry >= MC_FLASH_PROG_REPEATS) {
                    ubMcFlashProgRetry = 0;
                    uwMcycleState = MC_FLASH_FAILED;
                } else {
                    ++ubMcFlashProgRetry;
                    uwMcycleState = MC_FLASH_BEFORE_PROG;
                }
            }
            break;
        }
        case MC_FLASH_NEXT:
            if (FlashData.uwBlockIndex % MC_FLASH_DOTS_PER_LINE == MC_FLASH_DOTS_PER_LINE - 1) {
                HmiLog("\n");
            }
            ++FlashData.uwBlockIndex;
            FlashData.udBytesSent += FlashData.uwBlockSize;
            uwMcycleState =
                FlashData.uwBlockIndex < FlashData.uwBlockCount ? MC_FLASH_PROGRESS : MC_FLASH_PASS_END;
            break;
        case MC_FLASH_PASS_END:
            FlashData.udPassEnd = McycleFlashNow();
            FlashData.udPassSeconds = FlashData.udPassEnd - FlashData.udPassStart;
            McycleFlashEndLine();
            HmiLog("FW FLASH: %d seconds\n", static_cast<int>(FlashData.udPassSeconds));
            M16FlashSetComTimeout(RecSettings().udTime2 + MC_FLASH_CRC_EXTRA_MS);
            uwMcycleState = MC_FLASH_CRC;
            break;
        case MC_FLASH_CRC: {
            const bool ownRange = (FlashData.udFlashFlags & (FLASH_CRC_BY_TOOL | FLASH_CRC_IN_IMAGE)) != 0;
            CrcData.ubCpuAddress = FlashData.ubCpuAddress;
            CrcData.udAddress =
                ownRange ? FlashData.udCrcAddress : FlashData.udCrcAddress + MC_FLASH_HEADER_SIZE;
            CrcData.udLength = (FlashData.udFlashFlags & FLASH_CRC_IN_IMAGE) ? FlashData.udCrcLength - 4
                                                                             : FlashData.udCrcLength;
            CrcData.udTimeoutMs = MC_FLASH_CRC_TIMEOUT_MS;
            CrcData.ubRetries = McycleFlashRetries();
            ++ubMcFlashCrcAsks;
            McyclePush(MC_FLASH_CRC_CHECK);
            uwMcycleState = MC_MACHINE_CRC;
            break;
        }
        case MC_FLASH_CRC_CHECK: {
            M16FlashSetComTimeout(RecSettings().udTime2);
            FlashData.udTargetCRC32 = CrcData.udCRC32;
            // A checksum that never came is neither shown nor compared: the run ends on the
            // request that went unanswered (flash control says which). One the target refused
            // proves nothing either, and is asked for again as a wrong one is.
            std::string unanswered;
            if (CrcData.ubError == 1 && M16FlashNoValidAnswerWords(unanswered)) {
                HmiLogText("FW FLASH: Target CRC32 not received: " + unanswered + "\n");
                uwMcycleState = MC_FLASH_FAILED;
                break;
            }
            if (CrcData.ubError == 1) {
                HmiLog("FW FLASH: Target CRC32 not computed: the target refused\n");
            } else {
                HmiLog("FW FLASH: Target CRC32 = 0x%08lX\n",
                       static_cast<unsigned long>(FlashData.udTargetCRC32));
            }
            HmiLog("FW FLASH: Header CRC32 = 0x%08lX\n", static_cast<unsigned long>(FlashData.udHeaderCRC32));
            if (CrcData.ubError == 0 && FlashData.udTargetCRC32 == FlashData.udHeaderCRC32) {
                HmiLog("FW FLASH: CRC verification OK\n");
                uwMcycleState = MC_FLASH_DONE;
            } else if (ubMcFlashCrcAsks < MC_FLASH_CRC_ASKS) {
                // The checksum's answers carry neither the CPU nor the range: one taken for
                // another of the checksum's requests (an answer that came late) reads as a wrong
                // checksum. Asking again costs one computation, and an answer that differs from
                // the expected value never passes.
                HmiLog("FW FLASH: checksum not as expected: asking the target again\n");
                M16FlashSetComTimeout(RecSettings().udTime2 + MC_FLASH_CRC_EXTRA_MS);
                uwMcycleState = MC_FLASH_CRC;
            } else {
                HmiLog("FW FLASH: CRC verification ERROR\n");
                McycleRunCpuFailAt(FlashData.ubCpuAddress, "CRC verification");
                uwMcycleState = MC_FLASH_FAILED;
            }
            break;
        }
        case MC_FLASH_DONE:
            if (ubMcFlag1 & MCF_BOOT_IMAGE) {
                McycleSignalQueuePut(MC_SIGNAL_BOOT_UPDATE);
            }
            HmiLog("\n");
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_FLASH_FAILED: {
            FlashData.ubError = 1;
            McycleFlashEndLine();
            // A request that went without a valid answer is said at the run's end, by name; the
            // block transfer did not fail, the line did.
            std::string unanswered;
            if (!M16FlashNoValidAnswerWords(unanswered)) {
                HmiLog("FW FLASH: Block trans ERROR\n");
                HmiLog("\n");
            }
            uwMcycleState = MC_STATE_IDLE;
            break;
        }
        case MC_FLASH_ABORTED:
            FlashData.ubError = 1;
            McycleRunCpuFailAt(FlashData.ubCpuAddress, "aborted by user");
            McycleFlashEndLine();
            HmiLog("FW FLASH: aborted by user\n");
            uwMcycleState = MC_STATE_IDLE;
            break;
        default:
            // A step outside the table: fail rather than hang or report a programmed CPU.
            FlashData.ubError = 1;
            uwMcycleState = MC_STATE_IDLE;
            break;
    }
}
