#pragma once
// What differs between the systems for serial ports: which devices there are, which device a port
// number means when none is named for it, opening a device for this program alone, and the
// driver's own queues. One implementation per system (posix/, win32/); the port operations on
// top of it are the same everywhere.

#include <asio/serial_port.hpp>
#include <string>
#include <vector>

#include "platform/serial.h"

// The serial devices the system reports, in no particular order.
std::vector<SerDeviceEntry> SerSystemDevices();
// The device behind a port number when none is named for it, given the devices in their order.
// Linux: the n-th device. Windows: the port COMn itself, when the system has it.
std::string SerSystemPortDevice(int port, const std::vector<std::string>& ordered);
// Opens the device for this program alone. On failure the port stays closed and why says so for
// the operator ("no such device /dev/ttyUSB3", permission denied with the way out, busy).
bool SerSystemOpen(asio::serial_port& port, const std::string& device, std::string& why);
void SerSystemClose(asio::serial_port& port);
// Bytes the driver holds that are not out on the line yet.
int SerSystemDriverOutQLen(asio::serial_port& port);
// Throws away what the driver holds: the bytes received, or those not sent yet.
void SerSystemPurge(asio::serial_port& port, bool input, bool output);
