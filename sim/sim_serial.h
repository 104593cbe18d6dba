#pragma once
// The simulated node behind a pseudo-terminal, whose other end a serial program opens as if it
// were a COM port, or behind a serial device (a COM port on Windows, where no pseudo-terminal
// can be made). The node's clock is real time.

#include <csignal>
#include <cstdint>
#include <string>

#include "platform/node_line.h"

struct SimNode;

struct SimSerial {
    PlatformNodeLinePtr line;
    std::string slavePath;     // the pseudo-terminal's end for the client, or the device's name
    std::string error;         // why the last open failed
    bool bStrictBaud = false;  // bytes pass garbled while the client's line rate differs from the node's
    uint32_t udNodeBaud = 9600;
    int64_t iStartMs = 0;  // the node's clock counts from the opening
};

// 0 = opened (slavePath set), -1 = failed (error tells why).
int SimSerialOpenPty(SimSerial& serial);
// The same on a serial device that exists ("/dev/ttyS0", "COM5").
int SimSerialOpenDevice(SimSerial& serial, const std::string& device);
void SimSerialClose(SimSerial& serial);
// Serves the node until *stop becomes non-zero; may be called again to go on.
void SimSerialServe(SimNode& node, SimSerial& serial, volatile std::sig_atomic_t* stop);
