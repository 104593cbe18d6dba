/*
 * Takes one CPU, the row at ptrCpuData, through the bootloader requests that both connect machines
 * need, one step per call. The low byte of uwMcycleState picks the step; a request still waiting
 * leaves the state alone, so the next call polls it again, and a finished one writes its answer to
 * the row and moves on. The caller's machine number is put into each next state, which keeps the
 * run in that machine. The CRC and block test run in machines of their own: a return state is
 * pushed first, and results come back through CrcData and BlockData. McycleConnectStart has to run
 * first, since McycleConnectReadAgain compares against the count it stores.
 */
#include "cycle/mcycle_connect_common.h"

#include <cstring>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"
#include "records/rec_user_data.h"

namespace {

constexpr uint32_t MC_CONNECT_BOOT_INFO_DEFAULT = 0x2000;
// Counted from the information block: with the default block at 0x2000 the name is read at 0x2018
// and 0x201C.
constexpr uint32_t MC_CONNECT_NAME_OFFSET = 0x18;
// Added to udTime2 for the CRC request alone: with udTime2 at 1000 the wait is 13000 ms.
constexpr uint32_t MC_CONNECT_CRC_EXTRA_MS = 12000;
constexpr uint32_t MC_APP_NONE = 0xFFFFFFFF;
constexpr uint8_t MC_CONNECT_TEST_RETRIES = 15;
constexpr uint8_t MC_CONNECT_READ_AGAIN_MAX = 1;

// Keeps the low byte of the setting, so 256 would become 0 retries.
uint8_t McycleConnectRetries() {
    return static_cast<uint8_t>(RecSettings().udRetries);
}

// The OR needs a machine number whose low byte is zero: 0x0200 with step 0x0C gives 0x020C.
void McycleConnectGo(uint16_t machine, uint8_t step) {
    uwMcycleState = static_cast<uint16_t>(machine | step);
}

// Ends a request step: next on success, the error step on failure; stays while it waits.
bool McycleConnectEnded(uint8_t result, uint16_t machine, uint8_t next) {
    if (result == M16_RUNNING) {
        return false;
    }
    // The state has already moved when the caller stores its answer, so a caller may still
    // overrule it, as the application length step does.
    McycleConnectGo(machine, result == M16_OK ? next : MC_CONNECT_ERROR);
    return result == M16_OK;
}

// The four bytes at out count only in the call that returns M16_OK; until then the caller must not
// use them.
uint8_t McycleConnectRead(uint32_t address, uint8_t* out) {
    return M16FlashRead(ptrCpuData->ubCpuAddress, 4, address, out, McycleConnectRetries());
}

}  // namespace

// Needs ptrCpuData set. The log prefix is not touched here, so the caller fills it in itself.
void McycleConnectStart(McycleConnectRun& run) {
    M16FlashSetComTimeout(RecSettings().udTime2);
    run.ubProbeFailures = 0;
    // Late answers counted before this connect are not held against it.
    run.udGivenUpSeen = CqLateGivenUpCount();
    run.ubReadAgain = 0;
    ubMcFlag[1] &= static_cast<uint8_t>(~MCF_CONNECTED);
    ptrCpuData->udCpuFlags &= ~(CPU_CONNECTED | CPU_BLOCK_MODE | CPU_BAUD_RAISED);
    // The application counts as invalid until its computed CRC matches the one in its header.
    ptrCpuData->udCpuFlags |= CPU_APP_INVALID;
    HmiLog("\n");
}

// The four bytes in run.ubData are both request and answer, so a step must take its answer out
// before the next one overwrites it. Retries of 0xFF stands for the setting; 0 really means no
// retry.
uint8_t McycleConnectFunc(McycleConnectRun& run, uint8_t function, uint8_t value, uint8_t retries) {
    return M16FlashFuncReq(ptrCpuData->ubCpuAddress, function, value, run.ubData,
                           retries == 0xFF ? McycleConnectRetries() : retries);
}

// An answer that comes after its wait was given up may follow one that was taken for a later
// request of its code (answers carry neither the CPU nor the request's arguments): the name,
// addresses and versions read may each be another request's answer. Read again, from the
// version on, where every answer owed so far is awaited or given up first.
bool McycleConnectReadAgain(McycleConnectRun& run, uint16_t machine) {
    const uint32_t givenUp = CqLateGivenUpCount();
    if (givenUp == run.udGivenUpSeen) {
        return false;
    }
    // Moves the mark forward, so the second reading is judged only by answers that come late from
    // now on.
    run.udGivenUpSeen = givenUp;
    // The first time ubReadAgain is 0 and the CPU is read again; the second time it is 1 and the
    // connect ends in the error step.
    if (run.ubReadAgain >= MC_CONNECT_READ_AGAIN_MAX) {
        HmiLog("%sanswers came late again: what the target said is in doubt\n", run.chPrefix);
        McycleConnectGo(machine, MC_CONNECT_ERROR);
        return true;
    }
    ++run.ubReadAgain;
    HmiLog("%sanswers came late: reading the target again\n", run.chPrefix);
    // Both results have to be earned again by the new reading. CPU_BAUD_RAISED stays, because the
    // line is not reopened here.
    ptrCpuData->udCpuFlags &= ~CPU_BLOCK_MODE;
    ptrCpuData->udCpuFlags |= CPU_APP_INVALID;
    McycleConnectGo(machine, MC_CONNECT_BOOT_VERSION);
    return true;
}

// Only the bytes go; ubError stays readable, and the serial machine checks it after this call.
void McycleConnectBlockTestEnded() {
    BlockData.ubData.clear();
    BlockData.ubData.shrink_to_fit();
}

bool McycleConnectSharedStep(McycleConnectRun& run, uint16_t machine) {
    CpuDataRecord& cpu = *ptrCpuData;
    const char* prefix = run.chPrefix;
    uint8_t word[4];
    // Dropping the high byte lets 0x020C and 0x0F0C reach the same case.
    switch (static_cast<uint8_t>(uwMcycleState)) {
        case MC_CONNECT_BLOCK_TIMES:  // function 0x0d: the target's block time limits
            // Filled on every call, also while the request waits, because the buffer is shared
            // with the answers. Only the low 16 bits of each time are sent.
            RecPutLe16(run.ubData, static_cast<uint16_t>(RecSettings().udTime4));
            RecPutLe16(run.ubData + 2, static_cast<uint16_t>(RecSettings().udTime5));
            McycleConnectEnded(McycleConnectFunc(run, M16_FUNC_BLOCK_TIMES), machine, MC_CONNECT_SDO_TIME);
            return true;
        case MC_CONNECT_SDO_TIME:  // function 0x0e: the target's request time limit
            RecPutLe16(run.ubData, static_cast<uint16_t>(RecSettings().udTime1));
            RecPutLe16(run.ubData + 2, 0);
            McycleConnectEnded(McycleConnectFunc(run, M16_FUNC_SDO_TIME), machine,
                               cpu.ubCpuAddress != 0 ? MC_CONNECT_BLOCK_TIMES_CPU0 : MC_CONNECT_APP_START);
            return true;
        case MC_CONNECT_BLOCK_TIMES_CPU0: {  // function 0x0d again, to the first CPU, which relays
            RecPutLe16(run.ubData, static_cast<uint16_t>(RecSettings().udTime4));
            RecPutLe16(run.ubData + 2, static_cast<uint16_t>(RecSettings().udTime5));
            // Calls M16FlashFuncReq directly because McycleConnectFunc would address the row's
            // CPU, not CPU 0.
            const uint8_t result =
                M16FlashFuncReq(0, M16_FUNC_BLOCK_TIMES, 0, run.ubData, McycleConnectRetries());
            McycleConnectEnded(result, machine, MC_CONNECT_APP_START);
            return true;
        }
        case MC_CONNECT_APP_START:  // function 0x14: application start address
            if (McycleConnectEnded(McycleConnectFunc(run, M16_FUNC_APP_START), machine,
                                   MC_CONNECT_BOOT_INFO)) {
                cpu.udAppStart = RecGetLe32(run.ubData);
            }
            return true;
        case MC_CONNECT_BOOT_INFO: {  // function 0x15: bootloader information block; 0x2000 without it
            const uint8_t result = McycleConnectFunc(run, M16_FUNC_BOOT_INFO);
            if (result == M16_RUNNING) {
                return true;
            }
            // Any failure, even no answer, selects the default, so this step cannot end the
            // connect.
            cpu.udBootInfoAddr = result == M16_OK ? RecGetLe32(run.ubData) : MC_CONNECT_BOOT_INFO_DEFAULT;
            McycleConnectGo(machine, MC_CONNECT_NAME_LOW);
            return true;
        }
        case MC_CONNECT_NAME_LOW:  // read the first four characters of the CPU name
            if (McycleConnectEnded(McycleConnectRead(cpu.udBootInfoAddr + MC_CONNECT_NAME_OFFSET, word),
                                   machine, MC_CONNECT_NAME_HIGH)) {
                std::memcpy(cpu.chCpuName, word, 4);
            }
            return true;
        case MC_CONNECT_NAME_HIGH:  // read characters five to eight
            if (McycleConnectEnded(McycleConnectRead(cpu.udBootInfoAddr + MC_CONNECT_NAME_OFFSET + 4, word),
                                   machine, MC_CONNECT_MAGIC)) {
                std::memcpy(cpu.chCpuName + 4, word, 4);
                // The eight characters arrive without a terminator; the log line below needs it,
                // and chCpuName must hold nine bytes.
                cpu.chCpuName[8] = '\0';
                HmiLog("%sTarget CPU         = %s\n", prefix, cpu.chCpuName);
                HmiLog("%sTarget bootloader  = P%04d-%02d\n", prefix, cpu.uwBootloaderMajor,
                       cpu.uwBootloaderMinor);
            }
            return true;
        case MC_CONNECT_MAGIC: {  // read the application's first word: "QX-U" when one is there
            const uint8_t result = McycleConnectRead(cpu.udAppStart, word);
            if (result == M16_RUNNING) {
                return true;
            }
            if (result != M16_OK) {
                McycleConnectGo(machine, MC_CONNECT_ERROR);
            } else if (std::memcmp(word, "QX-U", 4) == 0) {
                McycleConnectGo(machine, MC_CONNECT_APP_VERSION);
            } else {
                HmiLog("%sNo current target application\n", prefix);
                // Skips version, length and CRC: those fields of the row keep what they held, and
                // CPU_APP_INVALID stays set.
                McycleConnectGo(machine, MC_CONNECT_BLOCK_SIZE);
            }
            return true;
        }
        case MC_CONNECT_APP_VERSION:  // function 0x11: application firmware number and revision
            if (McycleConnectEnded(McycleConnectFunc(run, M16_FUNC_APP_VERSION), machine,
                                   MC_CONNECT_APP_LENGTH)) {
                // The revision comes first: bytes 05 00 0C 00 give minor 5 and major 12, logged as
                // P0012-05.
                cpu.uwFirmwareMajor = RecGetLe16(run.ubData + 2);
                cpu.uwFirmwareMinor = RecGetLe16(run.ubData);
            }
            return true;
        case MC_CONNECT_APP_LENGTH:  // function 0x12: application length; all ones = none
            if (McycleConnectEnded(McycleConnectFunc(run, M16_FUNC_APP_LENGTH), machine, MC_CONNECT_CRC)) {
                cpu.udAppSize = RecGetLe32(run.ubData);
                if (cpu.udAppSize == MC_APP_NONE) {
                    HmiLog("%sNo current target application\n", prefix);
                    // Overrules the move to the CRC step made above, which would otherwise run
                    // over a length of 0xFFFFFFFF.
                    McycleConnectGo(machine, MC_CONNECT_BLOCK_SIZE);
                }
            }
            return true;
        case MC_CONNECT_CRC:  // the target computes the application's CRC-32
            CrcData.ubCpuAddress = cpu.ubCpuAddress;
            // The CRC range begins 8 bytes past the start address, so the magic word is not part
            // of it.
            CrcData.udAddress = cpu.udAppStart + 8;
            CrcData.udLength = cpu.udAppSize;
            CrcData.udTimeoutMs = RecSettings().udTime2 + MC_CONNECT_CRC_EXTRA_MS;
            CrcData.ubRetries = McycleConnectRetries();
            // Pushed before the state changes, so that the CRC machine has a step to return to.
            McyclePush(static_cast<uint16_t>(machine | MC_CONNECT_CRC_DONE));
            uwMcycleState = MC_MACHINE_CRC;
            return true;
        case MC_CONNECT_CRC_DONE:
            if (CrcData.ubError == 1) {
                HmiLog("%scan't calculate CRC ! \n", prefix);
                McycleConnectGo(machine, MC_CONNECT_ERROR);
                return true;
            }
            // Later requests wait the ordinary time again, not the extended one of the CRC.
            M16FlashSetComTimeout(RecSettings().udTime2);
            cpu.udAppCRC32 = CrcData.udCRC32;
            HmiLog("%sTarget CRC32       = 0x%08lX\n", prefix, static_cast<unsigned long>(cpu.udAppCRC32));
            McycleConnectGo(machine, MC_CONNECT_HEADER_CRC);
            return true;
        case MC_CONNECT_HEADER_CRC: {  // function 0x13: the checksum the application header holds
            // Success leads to the block size step whether or not the checksums agree: a corrupt
            // application does not stop the connect, it only leaves CPU_APP_INVALID set.
            if (!McycleConnectEnded(McycleConnectFunc(run, M16_FUNC_APP_CHECKSUM), machine,
                                    MC_CONNECT_BLOCK_SIZE)) {
                return true;
            }
            const uint32_t header = RecGetLe32(run.ubData);
            HmiLog("%sHeader CRC32       = 0x%08lX\n", prefix, static_cast<unsigned long>(header));
            if (header != cpu.udAppCRC32) {
                HmiLog("%sFirmware corrupt !\n", prefix);
            } else {
                cpu.udCpuFlags &= ~CPU_APP_INVALID;
                HmiLog("%sTarget application = P%04d-%02d\n", prefix, cpu.uwFirmwareMajor,
                       cpu.uwFirmwareMinor);
            }
            return true;
        }
        case MC_CONNECT_BLOCK_TEST:  // one test block of the CPU's block size: 0, 1, 2, ...
            // Starts from a fresh record so that no error of an earlier test remains. The block
            // size must have been read by now, as it sets the buffer's length.
            BlockData = BlockDataRecord{};
            BlockData.ubData.resize(cpu.uwBlockSize);
            for (uint16_t i = 0; i < cpu.uwBlockSize; ++i) {
                // The pattern wraps at 256: byte 255 is 0xFF and byte 256 is 0 again.
                BlockData.ubData[i] = static_cast<uint8_t>(i);
            }
            BlockData.ubCpuAddress = cpu.ubCpuAddress;
            BlockData.udTimeoutMs = RecSettings().udTime5;
            BlockData.uwLength = cpu.uwBlockSize;
            BlockData.uwTransferLength = cpu.uwBlockSize;
            BlockData.uwBufferOffset = 0;
            BlockData.ubRetries = MC_CONNECT_TEST_RETRIES;
            // Returns to low byte 0x20, which is not a shared step: the calling machine must
            // handle it, as the serial one does with 0x0220.
            McyclePush(static_cast<uint16_t>(machine | (MC_CONNECT_BLOCK_TEST + 1)));
            uwMcycleState = MC_MACHINE_WRITE_BLOCK;
            return true;
        default:
            // The state is left unchanged, and the caller decides; the serial machine goes to its
            // error step.
            return false;
    }
}
