#pragma once
// Serial-port services. Ports are numbered 1..8 (COM1 = 1). A port number is mapped to a
// device: a serial device of this machine (USB adapters, real ports, pseudo-terminals; on Windows
// any COM port, COM1..COM256) or an in-process link whose far end is the simulated node.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_link.h"

constexpr int SER_PORT_COUNT = 8;

// Opens the port at the rate, 8 data bits, no parity, 1 stop bit; flushes the output, then the
// input queue. 0 = opened, any other value = failure.
int SerOpenCom(int port, int baud);
// Why the last SerOpenCom of the port failed, naming the device ("no such device /dev/ttyUSB3",
// permission denied with the hint to join the dialout group on a second line, busy); empty
// after a good open.
std::string SerOpenError(int port);
void SerCloseCom(int port);
bool SerIsOpen(int port);
// Queues bytes for sending; returns the count queued, negative on failure.
int SerComWrt(int port, const uint8_t* data, int count);
// Reads up to count bytes; waits at most the port's read time-out for them. Returns the count.
int SerComRd(int port, uint8_t* buffer, int count);
int SerGetInQLen(int port);
int SerGetOutQLen(int port);
void SerFlushInQ(int port);
void SerFlushOutQ(int port);
void SerSetComTime(int port, double seconds);

// Device names behind the port numbers: the device set with SerSetPortDevice, else the one named
// by the environment variable TESSARON_COM<n>, else the system's own: on Linux the n-th device of
// SerListDevices, on Windows the port COMn when there is one.
void SerSetPortDevice(int port, const std::string& device);
std::string SerGetPortDevice(int port);
// The serial devices the system reports, in the order of SerOrderDevices.
std::vector<std::string> SerListDevices();

// A device as the system reports it: its path and, for a USB adapter, its name under
// /dev/serial/by-id (maker, model, serial number; empty when it has none).
struct SerDeviceEntry {
    std::string location;
    std::string byIdName;
};
// A stable order, whatever order the system enumerated the devices in: first the ports without
// a by-id name (built-in ports) by path, then the adapters by their by-id name; names are
// compared with their numbers as numbers (ttyS2 before ttyS10). Returns the paths.
std::vector<std::string> SerOrderDevices(std::vector<SerDeviceEntry> devices);
// Puts an in-process link behind the port (the port uses end 0); null removes it.
void SerAttachLink(int port, SerLink* link);
