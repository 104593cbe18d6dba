/*
 * Simulates the line without moving anything in the background: a write stamps each byte with the
 * time it will have arrived, and later calls compare the stamps with the clock. Each direction is
 * one queue, filled at the back by its sender and emptied from the front by the other end. Stamps
 * never decrease along a queue, so a scan can stop at the first byte still on its way.
 */
#include "platform/serial_link.h"

namespace {

uint64_t SerLinkNowUs(const SerLink& link) {
    // Widened before multiplying, because 5,000,000 ms is already more microseconds than 32 bits
    // hold.
    return link.clockMs ? static_cast<uint64_t>(link.clockMs()) * 1000u : 0u;
}

bool SerLinkArrived(const SerLink& link, const SerLinkByte& byte) {
    return link.clockMs == nullptr || byte.uqReadyUs <= SerLinkNowUs(link);
}

// A receiver sampling at the wrong rate sees neither the start bit nor the data where they are;
// any fixed scrambling that changes every value serves to make such bytes useless.
uint8_t SerLinkGarble(uint8_t value) {
    return static_cast<uint8_t>((value ^ 0xA5u) + 0x3Bu);
}

void SerLinkServiceFarEnd(SerLink& link, int end) {
    // End 1 is left out so that a service working on its own end does not call itself again.
    if ((end & 1) == 0 && link.farEndService != nullptr) {
        link.farEndService(link, link.farEndContext);
    }
}

}  // namespace

// Leaves farEndService and farEndContext as they were.
void SerLinkInit(SerLink& link, uint32_t (*clockMs)()) {
    link.dir[0] = {};
    link.dir[1] = {};
    link.udBaud[0] = link.udBaud[1] = 9600;
    link.clockMs = clockMs;
}

void SerLinkSetBaud(SerLink& link, int end, uint32_t baud) {
    link.udBaud[end & 1] = baud;
}

int SerLinkWrite(SerLink& link, int end, const uint8_t* data, int count) {
    SerLinkServiceFarEnd(link, end);
    return SerLinkWriteAt(link, end, data, count, SerLinkNowUs(link));
}

int SerLinkWriteAt(SerLink& link, int end, const uint8_t* data, int count, uint64_t startUs) {
    SerLinkDirection& dir = link.dir[end & 1];
    const uint32_t baud = link.udBaud[end & 1] ? link.udBaud[end & 1] : 9600;
    // Ten bits per byte, rounded down: 1041 us at 9600.
    const uint64_t byteUs = 10'000'000ull / baud;
    uint64_t t = startUs;
    // A busy line delays the new bytes: at 9600, two bytes written at 0 arrive at 1041 and 2082,
    // and a third written at 1500 arrives at 3123.
    if (dir.uqLineFreeUs > t) {
        t = dir.uqLineFreeUs;
    }
    for (int i = 0; i < count; ++i) {
        t += byteUs;
        dir.bytes.push_back(SerLinkByte{data[i], baud, t});
    }
    dir.uqLineFreeUs = t;
    return count;
}

int SerLinkRead(SerLink& link, int end, uint8_t* buffer, int count) {
    SerLinkServiceFarEnd(link, end);
    SerLinkDirection& dir = link.dir[(end & 1) ^ 1];
    // The reader's rate now is compared with the sender's rate at the write, so changing it
    // garbles bytes still unread.
    const uint32_t ownBaud = link.udBaud[end & 1];
    int n = 0;
    while (n < count && !dir.bytes.empty() && SerLinkArrived(link, dir.bytes.front())) {
        const SerLinkByte& byte = dir.bytes.front();
        buffer[n++] = byte.udBaud == ownBaud ? byte.ubValue : SerLinkGarble(byte.ubValue);
        dir.bytes.pop_front();
    }
    return n;
}

bool SerLinkNextArrival(const SerLink& link, int end, uint64_t& readyUs) {
    const SerLinkDirection& dir = link.dir[(end & 1) ^ 1];
    if (dir.bytes.empty() || !SerLinkArrived(link, dir.bytes.front())) {
        return false;
    }
    readyUs = dir.bytes.front().uqReadyUs;
    return true;
}

int SerLinkInQLen(SerLink& link, int end) {
    SerLinkServiceFarEnd(link, end);
    const SerLinkDirection& dir = link.dir[(end & 1) ^ 1];
    int n = 0;
    for (const SerLinkByte& byte : dir.bytes) {
        if (!SerLinkArrived(link, byte)) {
            break;
        }
        ++n;
    }
    return n;
}

int SerLinkOutQLen(SerLink& link, int end) {
    SerLinkServiceFarEnd(link, end);
    const SerLinkDirection& dir = link.dir[end & 1];
    // Arrived but unread bytes do not count: five in the queue with two arrived give 3.
    return static_cast<int>(dir.bytes.size()) - SerLinkInQLen(link, (end & 1) ^ 1);
}

void SerLinkFlushIn(SerLink& link, int end) {
    SerLinkServiceFarEnd(link, end);
    SerLinkDirection& dir = link.dir[(end & 1) ^ 1];
    while (!dir.bytes.empty() && SerLinkArrived(link, dir.bytes.front())) {
        dir.bytes.pop_front();
    }
}

void SerLinkFlushOut(SerLink& link, int end) {
    SerLinkDirection& dir = link.dir[end & 1];
    // Takes the newest bytes first and stops at one that has arrived, which belongs to the
    // receiver.
    while (!dir.bytes.empty() && !SerLinkArrived(link, dir.bytes.back())) {
        dir.bytes.pop_back();
    }
    // Gives back the line time of the removed bytes, or the next write would wait for them.
    dir.uqLineFreeUs = dir.bytes.empty() ? 0 : dir.bytes.back().uqReadyUs;
}
