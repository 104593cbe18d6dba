// The two checks against their published values, and the SDO payload the queue builds.

#include <gtest/gtest.h>

#include <cstring>

#include "comqueue/cq_element.h"
#include "comqueue/cq_test_line.h"
#include "records/rec_crc.h"

namespace {

// Checks run over the nine ASCII digits, the customary check input for CRCs, and SDO writes are
// compared byte by byte with what lands in cqDataQueue. That queue is global, so each queue test
// calls CqComQueueInit first and can then rely on slots filling from handle 0.
const uint8_t kDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(CqCrc, PublishedCheckValues) {
    EXPECT_EQ(CRC16calculation(kDigits, 9), 0x31C3);
    EXPECT_EQ(CRC32calculation(kDigits, 9, 0), 0x89A1897Fu);
    EXPECT_EQ(CRC32calculationS(kDigits, 9), 0x89A1897Fu);
    // The third argument is the register's start value: all ones gives another result than the
    // zero start above.
    EXPECT_EQ(CRC32calculation(kDigits, 9, 0xFFFFFFFFu), 0x0376E6E7u);
}

TEST(CqCrc, ThirtyTwoBitCheckContinuesOverPieces) {
    // No final inversion is applied, so the result for "12345" can be passed back as the start
    // value for "6789".
    const uint32_t first = CRC32calculation(kDigits, 5, 0);
    EXPECT_EQ(first, 0xFA8A0CDBu);
    EXPECT_EQ(CRC32calculation(kDigits + 5, 4, first), 0x89A1897Fu);
}

TEST(CqCrc, EmptyNullAndSingleBytes) {
    const uint8_t zero = 0x00;
    const uint8_t ff = 0xFF;
    EXPECT_EQ(CRC16calculation(kDigits, 0), 0);
    EXPECT_EQ(CRC16calculation(nullptr, 9), 0);
    // With nothing to process the start value comes back unchanged, so an empty piece does not
    // disturb a running check.
    EXPECT_EQ(CRC32calculation(nullptr, 9, 0x1234u), 0x1234u);
    EXPECT_EQ(CRC32calculation(kDigits, 0, 0x1234u), 0x1234u);
    EXPECT_EQ(CRC16calculation(&zero, 1), 0);
    EXPECT_EQ(CRC32calculationS(&zero, 1), 0u);
    EXPECT_EQ(CRC16calculation(&ff, 1), 0x1EF0);
    EXPECT_EQ(CRC32calculationS(&ff, 1), 0xB1F740B4u);
}

// The check byte of the SDO telegrams in formats 0 and 2: the XOR of the bytes.
TEST(CqCrc, XorCheck) {
    // The low digits 1 to 9 XOR to 1 and the nine 0x30 parts leave 0x30, hence 0x31.
    EXPECT_EQ(XORcalculation(kDigits, 9), 0x31);
    EXPECT_EQ(XORcalculation(kDigits, 2), 0x03);
    EXPECT_EQ(XORcalculation(kDigits, 0), 0);
    EXPECT_EQ(XORcalculation(nullptr, 9), 0);
}

struct SdoPayloadCase {
    uint8_t specifier;
    uint32_t value;
    uint8_t result;
    Bytes payload;
};

TEST(CqElement, SdoPayloadPerSpecifier) {
    const SdoPayloadCase cases[] = {
        {0x23, 0x12345678, CQ_OK, {0x23, 0x00, 0x20, 0x01, 0x78, 0x56, 0x34, 0x12}},
        {0x27, 0x12345678, CQ_OK, {0x27, 0x00, 0x20, 0x01, 0x78, 0x56, 0x34, 0x00}},
        {0x2B, 0x12345678, CQ_OK, {0x2B, 0x00, 0x20, 0x01, 0x78, 0x56, 0x00, 0x00}},
        {0x2F, 0x12345678, CQ_OK, {0x2F, 0x00, 0x20, 0x01, 0x78, 0x00, 0x00, 0x00}},
        {0x40, 0x12345678, CQ_OK, {0x40, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00}},
        // An unknown specifier is queued all the same, with the bytes the source held.
        {0x22, 0x12345678, CQ_BAD_SPECIFIER, {0x22, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const SdoPayloadCase& c : cases) {
        SCOPED_TRACE(c.specifier);
        CqComQueueInit();
        // Slot 0 is expected even for the refused specifier, so 99 shows that the handle was
        // really written.
        uint8_t handle = 99;
        EXPECT_EQ(CqWriteSDO(c.value, 0x2000, 5, 1, c.specifier, handle, 0, CQ_KIND_SDO, 500, 2, 1),
                  c.result);
        ASSERT_EQ(handle, 0);
        // Index 0x2000 and the value go low byte first; 0x27 keeps three value bytes, 0x2B two,
        // 0x2F one, and unused ones are zero.
        EXPECT_EQ(Bytes(cqDataQueue[0].ubTxData, cqDataQueue[0].ubTxData + 8), c.payload);
        EXPECT_EQ(cqDataQueue[0].uwTxLen, 10);
        EXPECT_EQ(cqDataQueue[0].ubStatus, CQ_STATUS_QUEUED);
    }
}

TEST(CqElement, FullQueueKeepsHandleAndFreedSlotIsReused) {
    CqComQueueInit();
    CqDataElement source{};
    source.ubKind = CQ_KIND_REQUEST;
    uint8_t handle = 0;
    for (int i = 0; i < CQ_QUEUE_SIZE; ++i) {
        ASSERT_EQ(CqElementCreate(source, handle), CQ_OK);
    }
    handle = 42;
    EXPECT_EQ(CqElementCreate(source, handle), CQ_QUEUE_FULL);
    EXPECT_EQ(handle, 42);
    // Slot 3 is now the only free one, so the next create must return it.
    ASSERT_EQ(CqElementPurge(3), CQ_OK);
    EXPECT_EQ(CqElementCreate(source, handle), CQ_OK);
    EXPECT_EQ(handle, 3);
    uint8_t status = 77;
    EXPECT_EQ(CqElementStatus(10, status), CQ_BAD_HANDLE);
    // A refused handle leaves the output untouched, so the return code must be checked before
    // status is used.
    EXPECT_EQ(status, 77);
}

}  // namespace
