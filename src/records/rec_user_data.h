#pragma once
// The operator's communication settings and the choices of the current connection.

#include <cstdint>

struct UserDataRecord {
    uint8_t ubNodeNo;           // node number of the target's first CPU
    uint16_t uwComPort;         // serial port 1..8, 0 = none
    uint8_t ubDataChannel;      // 1 = serial line, 3 = UDP through the gateway
    uint32_t udTime1;           // ms, target: SDO request complete after its first byte
    uint32_t udTime2;           // ms, PC: first answer byte after an SDO request
    uint32_t udTime3;           // ms, PC: SDO acknowledge complete after its first byte (shown only)
    uint32_t udTime4;           // ms, target: first block byte after a block acknowledge
    uint32_t udTime5;           // ms, target: block complete after its first byte
    uint32_t udSdoTimeout;      // ms, answer time-out of the application SDO writes
    uint32_t udRetries;         // repetitions of a telegram after an error
    uint8_t ubOptions;          // OPT_* bits
    uint32_t udDeviceCheck;     // 1 = device catalogue checks on
    uint32_t udEraseTimeoutMs;  // ms, answer time-out of each try of an erase; 0 = the default
    uint8_t ubGatewayIp[4];     // the Ethernet gateway's IPv4 address, first octet first
};

// A real erase may take minutes; a line whose targets erase fast can shorten the wait.
constexpr uint32_t USER_ERASE_TIMEOUT_MS = 200000;

constexpr uint8_t OPT_BAUD_38400 = 0x01;
constexpr uint8_t OPT_BAUD_9600 = 0x02;
constexpr uint8_t OPT_BAUD_19200 = 0x04;
constexpr uint8_t OPT_CHANNEL_OPEN = 0x08;
constexpr uint8_t OPT_BLOCK_TEST = 0x10;
constexpr uint8_t OPT_BAUD_MASK = OPT_BAUD_38400 | OPT_BAUD_9600 | OPT_BAUD_19200;

constexpr uint8_t DATA_CHANNEL_SERIAL = 1;
constexpr uint8_t DATA_CHANNEL_UDP = 3;

// The settings in use. The settings panel and the command-line front end change them as a whole;
// the connect and the machines that reopen the line change the connection's fields.
const UserDataRecord& RecSettings();
void RecSettingsSet(const UserDataRecord& settings);
void RecSettingsSetNodeNo(uint8_t nodeNo);  // 0 = none chosen (refused at connect)
void RecSettingsSetGatewayIp(const uint8_t (&ip)[4]);
void RecSettingsSetComPort(uint16_t comPort);
void RecSettingsSetDataChannel(uint8_t channel);
void RecSettingsSetOptions(uint8_t options);
void RecSettingsSetChannelOpen(bool open);  // sets or clears OPT_CHANNEL_OPEN
