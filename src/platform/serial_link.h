#pragma once
// An in-process serial line with two ends: end 0 is the PC side, end 1 the far side (the
// simulated node). Each end has its own line rate. A byte takes ten bit times on the line,
// counted on the clock given at creation (the program's tick counter), and a byte that arrives
// at an end set to another rate than the sender's is read as garbage, as on a real line.

#include <cstdint>
#include <deque>

struct SerLinkByte {
    uint8_t ubValue;
    uint32_t udBaud;     // sender's rate when the byte was written
    uint64_t uqReadyUs;  // clock time at which the byte has fully arrived
};

struct SerLinkDirection {
    std::deque<SerLinkByte> bytes;
    uint64_t uqLineFreeUs = 0;  // when the sender's line is idle again
};

struct SerLink {
    uint32_t (*clockMs)() = nullptr;  // millisecond clock; null = every byte arrives at once
    uint32_t udBaud[2] = {9600, 9600};
    SerLinkDirection dir[2];  // dir[e] carries the bytes written by end e
    // Called before every operation of end 0, so an in-process far end (the simulated node)
    // takes in what has arrived and answers, in step with the PC side's reads.
    void (*farEndService)(SerLink& link, void* context) = nullptr;
    void* farEndContext = nullptr;
};

void SerLinkInit(SerLink& link, uint32_t (*clockMs)());
void SerLinkSetBaud(SerLink& link, int end, uint32_t baud);
// Queues bytes for sending; returns the count queued.
int SerLinkWrite(SerLink& link, int end, const uint8_t* data, int count);
// The same, with the first byte going out at startUs on the clock (or when the line is free)
// instead of now: for a far end that is served after the moment it acted.
int SerLinkWriteAt(SerLink& link, int end, const uint8_t* data, int count, uint64_t startUs);
// When the next byte to be read at end arrived (microseconds on the clock); false when none has.
bool SerLinkNextArrival(const SerLink& link, int end, uint64_t& readyUs);
// Reads up to count bytes that have arrived at end; returns the count read.
int SerLinkRead(SerLink& link, int end, uint8_t* buffer, int count);
// Bytes that have arrived at end and are not read yet.
int SerLinkInQLen(SerLink& link, int end);
// Bytes written by end that have not fully arrived at the other end.
int SerLinkOutQLen(SerLink& link, int end);
void SerLinkFlushIn(SerLink& link, int end);
void SerLinkFlushOut(SerLink& link, int end);
