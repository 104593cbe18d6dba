#include "comqueue/cq_element.h"

#include <cstring>

#include "comqueue/cq_internal.h"
#include "records/rec_bytes.h"

CqDataElement cqDataQueue[CQ_QUEUE_SIZE];
CqCanMsgRecord CqCanMsg;

namespace {

CqDataElement cqDataStore;  // staging element of CqWriteSDO
CmSwitchBootCmd cbCmSwitchBoot[CM_SWITCH_BOOT_SIZE];
uint8_t ubCmCommandAnz;

void CqClearElement(CqDataElement& element) {
    element.ubSdoCmd = 0;
    element.uwSdoIndex = 0;
    element.ubSdoSubIndex = 0;
    element.udSdoData = 0;
    element.ubKind = CQ_KIND_EMPTY;
    element.ubStatus = CQ_STATUS_FREE;
    element.udCanId = 0;
    element.ubNode = 0;
    element.ubRetryCnt = 0;
    element.udDeadline = 0;
    element.uwRxCode = 0;
    element.udFirstTimeoutMs = 0;
    element.ubSendCnt = 0;
    element.ubTimeoutCnt = 0;
    element.udSentAt = 0;
    element.udFirstSentAt = 0;
    element.udAnsweredAt = 0;
    std::memset(element.ubTxData, 0, 8);
    std::memset(element.ubRxData, 0, 8);
}

// Expedited SDO payload: specifier, index (low byte first), sub-index, four data bytes.
uint8_t CqBuildSdoPayload(CqDataElement& element) {
    uint8_t* tx = element.ubTxData;
    tx[0] = element.ubSdoCmd;
    RecPutLe16(tx + 1, element.uwSdoIndex);
    tx[3] = element.ubSdoSubIndex;
    int dataBytes;
    switch (element.ubSdoCmd) {
        case 0x23:
            dataBytes = 4;
            break;
        case 0x27:
            dataBytes = 3;
            break;
        case 0x2B:
            dataBytes = 2;
            break;
        case 0x2F:
            dataBytes = 1;
            break;
        case 0x40:
            return CQ_OK;
        default:
            return CQ_BAD_SPECIFIER;
    }
    for (int i = 0; i < 4; ++i) {
        tx[4 + i] = i < dataBytes ? static_cast<uint8_t>(element.udSdoData >> (8 * i)) : 0;
    }
    return CQ_OK;
}

}  // namespace

void CqComQueueInit() {
    for (CqDataElement& element : cqDataQueue) {
        CqClearElement(element);
    }
    CqClearElement(cqDataStore);
    CqLateReset();
}

void CommandInit() {
    cbCmSwitchBoot[0] = {0x000000A0, 0x2000, 0, 0x2B, 2};
    cbCmSwitchBoot[1] = {0x000A0000, 0x2100, 0, 0x23, 0};
    cbCmSwitchBoot[2] = {0x000A0000, 0x2000, 0, 0x23, 0};
    cbCmSwitchBoot[3] = {0x000A0000, 0x2000, 0, 0x23, 1};
    ubCmCommandAnz = 4;
}

uint8_t CqElementCreate(const CqDataElement& source, uint8_t& handle) {
    int slot = 0;
    while (slot < CQ_QUEUE_SIZE && cqDataQueue[slot].ubStatus != CQ_STATUS_FREE) {
        ++slot;
    }
    if (slot == CQ_QUEUE_SIZE) {
        return CQ_QUEUE_FULL;
    }
    CqDataElement& element = cqDataQueue[slot];
    element = source;
    element.ubStatus = CQ_STATUS_QUEUED;
    element.ubRetryCnt = 0;
    element.ubSendCnt = 0;
    element.ubTimeoutCnt = 0;
    element.udSentAt = 0;
    element.udFirstSentAt = 0;
    element.udAnsweredAt = 0;
    handle = static_cast<uint8_t>(slot);

    uint8_t result = CQ_OK;
    switch (element.ubKind) {
        case CQ_KIND_REQUEST:
            element.uwTxLen = 10;
            break;
        case CQ_KIND_SDO:
            result = CqBuildSdoPayload(element);
            element.uwTxLen = 10;
            break;
        default:
            break;
    }
    return result;
}

uint8_t CqElementStatus(uint8_t handle, uint8_t& status) {
    if (handle >= CQ_QUEUE_SIZE) {
        return CQ_BAD_HANDLE;
    }
    status = cqDataQueue[handle].ubStatus;
    return CQ_OK;
}

uint8_t CqElementPurge(uint8_t handle) {
    if (handle >= CQ_QUEUE_SIZE) {
        return CQ_BAD_HANDLE;
    }
    cqDataQueue[handle].ubStatus = CQ_STATUS_FREE;
    cqDataQueue[handle].ubKind = CQ_KIND_EMPTY;
    return CQ_OK;
}

uint8_t CqElementRead(CqDataElement& destination, uint8_t handle) {
    if (handle >= CQ_QUEUE_SIZE) {
        return CQ_BAD_HANDLE;
    }
    destination = cqDataQueue[handle];
    return CQ_OK;
}

const CqDataElement* CqElementPeek(uint8_t handle) {
    return handle < CQ_QUEUE_SIZE ? &cqDataQueue[handle] : nullptr;
}

const CmSwitchBootCmd& CqSwitchBootCommand(int i) {
    return cbCmSwitchBoot[i % CM_SWITCH_BOOT_SIZE];
}

uint8_t CqSwitchBootCommandCount() {
    return ubCmCommandAnz;
}

uint8_t CqWriteSDO(uint32_t data, uint16_t index, uint8_t node, uint8_t subIndex, uint8_t specifier,
                   uint8_t& handle, uint8_t telFormat, uint8_t kind, uint32_t timeoutMs, uint8_t retries,
                   uint16_t comPort) {
    cqDataStore.udSdoData = data;
    cqDataStore.uwSdoIndex = index;
    cqDataStore.ubNode = node;
    cqDataStore.ubSdoSubIndex = subIndex;
    cqDataStore.ubSdoCmd = specifier;
    cqDataStore.ubTelFormat = telFormat;
    cqDataStore.ubKind = kind;
    cqDataStore.udTimeoutMs = timeoutMs;
    cqDataStore.ubMaxRetries = retries;
    cqDataStore.uwComPort = comPort;
    return CqElementCreate(cqDataStore, handle);
}
