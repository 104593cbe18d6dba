#pragma once
// Serial-port services. Ports are numbered 1..8 (COM1 = 1). A port number is mapped to a
// device: a serial device found on this machine (USB adapters, real ports, pseudo-terminals,
// through Qt Serial Port) or an in-process link whose far end is the simulated node.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_link.h"

constexpr int SER_PORT_COUNT = 8;

// Opens the port at the rate, 8 data bits, no parity, 1 stop bit; flushes the output, then the
// input queue. 0 = opened, any other value = failure.
int SerOpenCom(int port, int baud);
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
// by the environment variable TESSARON_COM<n>, else the n-th device the system reports, sorted.
void SerSetPortDevice(int port, const std::string& device);
std::string SerGetPortDevice(int port);
std::vector<std::string> SerListDevices();
// Puts an in-process link behind the port (the port uses end 0); null removes it.
void SerAttachLink(int port, SerLink* link);
