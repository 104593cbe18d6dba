// Target checksum: the CPU's bootloader computes the CRC-32 of a memory range (CrcData).

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_machines.h"
#include "cycle/mcycle_records.h"
#include "m16flash/m16flash.h"
#include "records/rec_bytes.h"

namespace {

constexpr uint16_t MC_CRC_START = 0x0500;    // function 0x00: range start; await the answer
constexpr uint16_t MC_CRC_PREPARE = 0x0501;  // function 0x02: prepare; await the answer
constexpr uint16_t MC_CRC_LENGTH = 0x0502;   // function 0x06: range length; the answer holds the CRC-32
constexpr uint16_t MC_CRC_DONE = 0x0504;     // value valid
constexpr uint16_t MC_CRC_FAILED = 0x0505;   // a request failed

uint8_t mcCrcData[4];

// Runs one function request; the state moves to next or to the failure step when it has ended.
void McycleCrcRequest(uint8_t function, uint16_t next) {
    const uint8_t result = M16FlashFuncReq(CrcData.ubCpuAddress, function, 0, mcCrcData, CrcData.ubRetries);
    if (result == M16_RUNNING) {
        return;
    }
    uwMcycleState = result == M16_OK ? next : MC_CRC_FAILED;
}

}  // namespace

void McycleCrcStateMachine(uint16_t) {
    switch (uwMcycleState) {
        case MC_CRC_START:
            // Repeated on every call while the request waits; the values do not change.
            CrcData.ubError = 0;
            CrcData.udCRC32 = 0;
            M16FlashSetComTimeout(CrcData.udTimeoutMs);
            RecPutLe32(mcCrcData, CrcData.udAddress);
            McycleCrcRequest(M16_FUNC_CRC_START, MC_CRC_PREPARE);
            if (uwMcycleState == MC_CRC_PREPARE) {
                RecPutLe32(mcCrcData, 0);
            }
            break;
        case MC_CRC_PREPARE:
            McycleCrcRequest(M16_FUNC_CRC_PREPARE, MC_CRC_LENGTH);
            if (uwMcycleState == MC_CRC_LENGTH) {
                RecPutLe32(mcCrcData, CrcData.udLength);
            }
            break;
        case MC_CRC_LENGTH:
            McycleCrcRequest(M16_FUNC_CRC_LENGTH, MC_CRC_DONE);
            if (uwMcycleState == MC_CRC_DONE) {
                CrcData.udCRC32 = RecGetLe32(mcCrcData);
            }
            break;
        case MC_CRC_DONE:
            uwMcycleState = MC_STATE_IDLE;
            break;
        case MC_CRC_FAILED:
            CrcData.ubError = 1;
            CrcData.udCRC32 = 0;
            uwMcycleState = MC_STATE_IDLE;
            break;
        default:
            // A step outside the table: end with an error rather than hang.
            CrcData.ubError = 1;
            uwMcycleState = MC_STATE_IDLE;
            break;
    }
}
