#pragma once
// The line a simulated node serves in real time: a pseudo-terminal it makes, whose other end a
// serial program opens as if it were a serial device (not on Windows), or a serial device that
// exists (on Windows a COM port, one end of a null-modem pair).

#include <cstdint>
#include <memory>
#include <string>

struct PlatformNodeLine;  // the system's handles of one line
struct PlatformNodeLineFree {
    void operator()(PlatformNodeLine* line) const;
};
using PlatformNodeLinePtr = std::unique_ptr<PlatformNodeLine, PlatformNodeLineFree>;

// A raw pseudo-terminal at 9600 Bd 8N1; devicePath is the end a serial program opens. Null and the
// reason in error when none can be made (always on Windows).
PlatformNodeLinePtr PlatformNodeLineMakePty(std::string& devicePath, std::string& error);
// Opens a serial device ("/dev/ttyS0", "COM5") raw at 9600 Bd 8N1; null and the reason when it
// cannot be opened.
PlatformNodeLinePtr PlatformNodeLineOpenDevice(const std::string& name, std::string& error);
// What has arrived, at most count bytes, without waiting; 0 when nothing.
int PlatformNodeLineRead(PlatformNodeLine& line, uint8_t* buffer, int count);
// False when the line refused the bytes. Bytes beyond what the line buffers are lost, as on an
// open line nobody reads.
bool PlatformNodeLineWrite(PlatformNodeLine& line, const uint8_t* data, int count);
// Waits at most ms for input.
void PlatformNodeLineWait(PlatformNodeLine& line, int ms);
// The node's line speed: set on a device; a pseudo-terminal has none of its own.
void PlatformNodeLineSetBaud(PlatformNodeLine& line, uint32_t baud);
// The rate the client set on a pseudo-terminal (9600, 19200, 38400), 0 when unknown or another.
uint32_t PlatformNodeLineClientBaud(PlatformNodeLine& line);
