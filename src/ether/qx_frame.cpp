/*
 * Packs CAN messages and data blocks into gateway datagrams and unpacks the answers. Writers build
 * a frame on the stack, close it with a CRC-16 and hand it to the socket layer; the reader polls
 * that layer and passes full-size datagrams to the frame check, which fills the caller's message.
 * Both directions use the two addresses stored by the socket startup, so startup has to come
 * before sending or reading.
 */
#include "ether/qx_frame.h"

#include <cstring>

#include "ether/udp_internal.h"
#include "ether/udp_socket.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"

namespace {

// Holds the last frame whose CRC matched, even one then refused for its tag, addresses or type. It
// is shared, so the check must not run on two threads at once.
uint8_t EtherMsgIn[QX_CAN_FRAME_LEN];

// Layout: tag in bytes 0 to 4, type in 5 and 6, local address in 7 to 10, gateway address in 11 to
// 14, fixed values in 15 to 17.
void QxBuildHeader(uint8_t* frame, uint16_t type) {
    std::memcpy(frame, "QXCAN", 5);
    RecPutLe16(frame + 5, type);
    std::memcpy(frame + 7, ubUdpEthSrcIp, 4);
    std::memcpy(frame + 11, ubUdpEthDestIp, 4);
    frame[15] = 1;
    frame[16] = 1;
    frame[17] = 0;
}

uint8_t QxSendCan(uint16_t type, uint16_t identifier, const uint8_t data[8]) {
    uint8_t frame[QX_CAN_FRAME_LEN];
    QxBuildCanFrame(frame, type, identifier, data);
    return UdpSend(frame, QX_CAN_FRAME_LEN);
}

}  // namespace

int QxEtherInitSocket(const char* gateway, const UdpPortsRecord& ports, std::vector<std::string>& log) {
    return UdpStartup(gateway, ports, log);
}

int QxBuildCanFrame(uint8_t* frame, uint16_t type, uint16_t identifier, const uint8_t data[8]) {
    QxBuildHeader(frame, type);
    frame[18] = 8;
    RecPutLe16(frame + 19, identifier);
    std::memcpy(frame + 21, data, 8);
    // The CRC covers bytes 0 to 28 (18 header, 1 length, 2 identifier, 8 data), so it is computed
    // after all of them are set.
    const uint16_t crc = CRC16calculation(frame, 29);
    RecPutLe16(frame + 29, crc);
    return QX_CAN_FRAME_LEN;
}

int QxBuildBlockFrame(uint8_t* frame, int capacity, const uint8_t* data, uint16_t length) {
    // The sum is an int and cannot wrap: 512 data bytes give 532, and 65535 give 65555, refused
    // before anything is written.
    const int total = QX_HEADER_LEN + length + 2;
    if (length > QX_MAX_BLOCK || total > capacity) {
        return -1;
    }
    QxBuildHeader(frame, QX_TYPE_BLOCK);
    std::memcpy(frame + QX_HEADER_LEN, data, length);
    const uint16_t crc = CRC16calculation(frame, static_cast<uint32_t>(QX_HEADER_LEN + length));
    RecPutLe16(frame + QX_HEADER_LEN + length, crc);
    return total;
}

uint8_t QxCheckCanFrame(const uint8_t* frame, bool sdoAnswer, CqCanMsgRecord& message) {
    if (CRC16calculation(frame, 29) != RecGetLe16(frame + 29)) {
        return QX_READ_CRC_ERROR;
    }
    std::memcpy(EtherMsgIn, frame, QX_CAN_FRAME_LEN);
    const uint16_t expected = sdoAnswer ? QX_TYPE_SDO_ANSWER : QX_TYPE_REQUEST_ANSWER;
    // An answer has the addresses swapped: the gateway's at 7, the local one at 11. Octets lie
    // last first, so a little-endian read gives the number with the first octet on top.
    if (std::memcmp(EtherMsgIn, "QXCAN", 5) != 0 || RecGetLe32(EtherMsgIn + 7) != udUdpEthDestIp_DWORD ||
        RecGetLe32(EtherMsgIn + 11) != udUdpEthSrcIp_DWORD || RecGetLe16(EtherMsgIn + 5) != expected) {
        return QX_READ_ERROR;
    }
    message.udCanId = RecGetLe16(EtherMsgIn + 19);
    message.ubCanLen = EtherMsgIn[18] & 0x0F;
    std::memcpy(message.ubCanData, EtherMsgIn + 21, 8);
    return QX_READ_OK;
}

uint8_t QxEtherWriteSDOCanData(uint16_t identifier, const uint8_t data[8]) {
    return QxSendCan(QX_TYPE_SDO, identifier, data);
}

uint8_t QxEtherWriteCRC16Data(uint16_t identifier, const uint8_t data[8]) {
    return QxSendCan(QX_TYPE_REQUEST, identifier, data);
}

// A frame has room for 512 data bytes; a longer block fails here instead of overrunning it.
uint8_t QxEtherWriteBlockData(const uint8_t* data, uint16_t length) {
    uint8_t frame[QX_HEADER_LEN + QX_MAX_BLOCK + 2];
    const int frameLength = QxBuildBlockFrame(frame, sizeof(frame), data, length);
    if (frameLength < 0) {
        return 1;
    }
    return UdpSend(frame, static_cast<uint16_t>(frameLength));
}

// Looks at up to QX_READS_PER_STEP datagrams and stops at the first good answer. Datagrams from
// anyone but the gateway or of another size are dropped by the socket layer before any check;
// a damaged or foreign answer is dropped here and never reaches the queue, whose element then
// times out and is sent again.
uint8_t QxEtherReadCRC16Data(bool sdoAnswer, CqCanMsgRecord& message) {
    if (!UdpIsOpen()) {
        return QX_READ_ERROR;
    }
    // The last datagram looked at decides the result: a CRC error followed by a dropped datagram
    // ends as QX_READ_NOTHING.
    uint8_t result = QX_READ_NOTHING;
    for (int i = 0; i < QX_READS_PER_STEP && UdpPending(); ++i) {
        uint8_t frame[QX_CAN_FRAME_LEN];
        uint16_t received = 0;
        if (UdpReceive(frame, received, QX_CAN_FRAME_LEN) != 0) {
            result = QX_READ_ERROR;
        } else if (received < QX_CAN_FRAME_LEN) {
            result = QX_READ_NOTHING;
        } else {
            result = QxCheckCanFrame(frame, sdoAnswer, message);
            if (result == QX_READ_OK) {
                return QX_READ_OK;
            }
        }
    }
    return result;
}
