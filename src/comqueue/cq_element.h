#pragma once
// The command queue: ten elements, each one exchange with the target (a bootloader request,
// a block of data or an application SDO), and the switch-to-bootloader command table.

#include <cstdint>

#include "records/rec_can_msg.h"

constexpr int CQ_QUEUE_SIZE = 10;
constexpr int CQ_DATA_SIZE = 1024;

// Element kinds.
constexpr uint8_t CQ_KIND_EMPTY = 0;
constexpr uint8_t CQ_KIND_REQUEST = 1;
constexpr uint8_t CQ_KIND_BLOCK = 2;
constexpr uint8_t CQ_KIND_SDO = 16;

// Element status.
constexpr uint8_t CQ_STATUS_FREE = 0;
constexpr uint8_t CQ_STATUS_QUEUED = 1;
constexpr uint8_t CQ_STATUS_SENT = 2;
constexpr uint8_t CQ_STATUS_DELIVERED = 3;
constexpr uint8_t CQ_STATUS_DONE = 4;
constexpr uint8_t CQ_STATUS_BLOCK_SENT = 5;
constexpr uint8_t CQ_STATUS_FAILED = 6;

// Results of the element operations.
constexpr uint8_t CQ_OK = 0;
constexpr uint8_t CQ_QUEUE_FULL = 1;
constexpr uint8_t CQ_BAD_SPECIFIER = 2;
constexpr uint8_t CQ_BAD_HANDLE = 3;

struct CqDataElement {
    uint8_t ubSdoCmd;
    uint16_t uwSdoIndex;
    uint8_t ubSdoSubIndex;
    uint32_t udSdoData;
    uint8_t ubTxData[CQ_DATA_SIZE];
    uint8_t ubRxData[CQ_DATA_SIZE];
    uint16_t uwTxLen;  // 10 for requests and SDOs (identifier + 8 bytes), block length for blocks
    uint8_t ubKind;
    uint8_t ubStatus;
    uint8_t ubRxError;  // receiver's result for the delivered answer, 0 = good
    uint8_t ubMaxRetries;
    uint8_t ubRetryCnt;
    uint32_t udTimeoutMs;
    uint32_t udCanId;  // copy for a writer: 0x600 + node; stored element: the answer's identifier
    uint8_t ubNode;
    uint32_t udDeadline;  // tick-counter value after which the wait has timed out, 0 = none
    uint8_t ubTelFormat;  // serial SDO telegram format 0, 1 or 2
    uint16_t uwComPort;
    // Requests only. The answer code awaited, as code | CQ_RX_CODE_SET; 0 takes any answer.
    uint16_t uwRxCode;
    uint32_t udFirstTimeoutMs;  // wait of the first send; 0 = udTimeoutMs. Every later send waits udTimeoutMs
    uint8_t ubSendCnt;          // sends so far, kept when the element ends
    uint8_t ubTimeoutCnt;       // sends that timed out, kept when the element ends
    uint32_t udSentAt;          // tick counter at the last send
    uint32_t udFirstSentAt;     // tick counter at the first send
    uint32_t udAnsweredAt;      // tick counter when the answer was delivered
};

constexpr uint16_t CQ_RX_CODE_SET = 0x100;

struct CmSwitchBootCmd {
    uint32_t udCmdData;
    uint16_t uwCmdIndex;
    uint8_t ubCmdSubIndex;
    uint8_t ubCmdSpecifier;
    uint8_t ubCmdVariant;  // serial SDO telegram format of the command and its answer
};

constexpr int CM_SWITCH_BOOT_SIZE = 10;

void CqComQueueInit();
void CommandInit();
uint8_t CqElementCreate(const CqDataElement& source, uint8_t& handle);
uint8_t CqElementStatus(uint8_t handle, uint8_t& status);
uint8_t CqElementPurge(uint8_t handle);
uint8_t CqElementRead(CqDataElement& destination, uint8_t handle);
// The element of a slot as it stands, to look at; nullptr for a handle outside the queue.
const CqDataElement* CqElementPeek(uint8_t handle);
// Row i of the switch-to-bootloader command table (taken modulo its size), and how many rows
// are in use.
const CmSwitchBootCmd& CqSwitchBootCommand(int i);
uint8_t CqSwitchBootCommandCount();
uint8_t CqWriteSDO(uint32_t data, uint16_t index, uint8_t node, uint8_t subIndex, uint8_t specifier,
                   uint8_t& handle, uint8_t telFormat, uint8_t kind, uint32_t timeoutMs, uint8_t retries,
                   uint16_t comPort);
