#pragma once
// Gateway frames: one CAN message or one data block per UDP datagram, an 18-byte header
// tagged "QXCAN" with both ends' addresses, and a CRC-16 at the end.

#include <cstdint>
#include <string>
#include <vector>

#include "ether/udp_socket.h"
#include "records/rec_can_msg.h"

constexpr uint16_t QX_TYPE_SDO = 0x0012;
constexpr uint16_t QX_TYPE_SDO_ANSWER = 0x0013;
constexpr uint16_t QX_TYPE_BLOCK = 0x0014;
constexpr uint16_t QX_TYPE_REQUEST = 0x0019;
constexpr uint16_t QX_TYPE_REQUEST_ANSWER = 0x001A;

constexpr int QX_HEADER_LEN = 18;
constexpr int QX_CAN_FRAME_LEN = 31;
constexpr int QX_MAX_BLOCK = 512;
// Datagrams looked at per read step (one main-timer tick of 2 ms). The gateway sends at most one
// answer per request and the queue waits for one at a time, so a good answer never needs more
// than one read; the rest is for junk. Each look costs one system call and, for junk, no check
// and no copy: 64 stay well inside a tick on any PC, and clear a flood of 32000 datagrams a
// second outright, so the answer behind it is taken in the same tick. A faster flood fills the
// system's buffer, which then drops datagrams, the answer among them: that is a lost answer,
// and the request is sent again.
constexpr int QX_READS_PER_STEP = 64;

// Reader results.
constexpr uint8_t QX_READ_OK = 0;
constexpr uint8_t QX_READ_ERROR = 1;
constexpr uint8_t QX_READ_NOTHING = 2;
constexpr uint8_t QX_READ_CRC_ERROR = 5;

// Opens the UDP connection to the gateway; 0 = ready. log gets the lines for the log window.
int QxEtherInitSocket(const char* gateway, const UdpPortsRecord& ports, std::vector<std::string>& log);
// Writers, called on the gateway channel only: 0 = sent; 1 = sending failed or (blocks) too long.
uint8_t QxEtherWriteSDOCanData(uint16_t identifier, const uint8_t data[8]);
uint8_t QxEtherWriteCRC16Data(uint16_t identifier, const uint8_t data[8]);
uint8_t QxEtherWriteBlockData(const uint8_t* data, uint16_t length);
// sdoAnswer: an SDO answer is awaited (the application talks), else a bootloader answer.
// 0 = a good answer from the gateway is in message; 2 = none; 1 or 5 = the last datagram looked at
// was wrong or damaged (dropped), or the socket is closed. Never delivers anything but a checked
// frame of 31 bytes.
uint8_t QxEtherReadCRC16Data(bool sdoAnswer, CqCanMsgRecord& message);

// Frame building and checking without the socket, for the writers, the reader and the tests.
int QxBuildCanFrame(uint8_t* frame, uint16_t type, uint16_t identifier, const uint8_t data[8]);
int QxBuildBlockFrame(uint8_t* frame, int capacity, const uint8_t* data, uint16_t length);
uint8_t QxCheckCanFrame(const uint8_t* frame, bool sdoAnswer, CqCanMsgRecord& message);
