/*
 * Drives a simulated node from the PC end of a serial link on a clock that moves only when the
 * code moves it. The constructor joins node and link. Exchange and Sdo then drop stale input, send
 * one telegram and let Collect advance the clock until the answer is complete or the time is up.
 * All harnesses share one clock, and constructing one sets it back to 1000, so they have to be
 * used one after the other.
 */
#include "sim_harness.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "records/rec_crc.h"

namespace {

uint32_t gTestClockMs = 0;

// Handed to SerLinkInit as a plain function without context, which is why the time it reads lives
// at file level.
uint32_t TestClock() {
    return gTestClockMs;
}

}  // namespace

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened before the shift because a value of 0x80 or more moved up 24 bits
    // does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The argument order is not the byte order: b2 and b3 go in front of arg, which is stored low byte
// first. Request(0x21, 0, 0x4000, 0x00, 0x01) gives 21 00 00 01 00 40 00 00.
Payload Request(uint8_t code, uint8_t cpu, uint32_t arg, uint8_t b2, uint8_t b3) {
    return {code,
            cpu,
            b2,
            b3,
            static_cast<uint8_t>(arg),
            static_cast<uint8_t>(arg >> 8),
            static_cast<uint8_t>(arg >> 16),
            static_cast<uint8_t>(arg >> 24)};
}

Payload Function(uint8_t cpu, uint8_t function, uint32_t arg, uint8_t param) {
    return Request(0x40, cpu, arg, function, param);
}

Bytes Tail(const Payload& answer) {
    return Bytes(answer.begin() + 4, answer.end());
}

// Needs a size of at least 16: the header fills bytes 0 to 15, and the length is size - 8, which
// would wrap below 8.
Bytes AppImage(uint32_t size, uint16_t revision, uint16_t number) {
    Bytes image(size);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    std::memcpy(image.data(), "QX-U", 4);
    const uint32_t length = size - 8;
    for (int i = 0; i < 4; ++i) {
        image[8 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    image[12] = static_cast<uint8_t>(revision);
    image[13] = static_cast<uint8_t>(revision >> 8);
    image[14] = static_cast<uint8_t>(number);
    image[15] = static_cast<uint8_t>(number >> 8);
    // Comes after length, revision and number, since the checksum covers them. Its own place,
    // bytes 4 to 7, lies outside the range and can be filled last.
    const uint32_t crc = CRC32calculation(image.data() + 8, length, 0);
    for (int i = 0; i < 4; ++i) {
        image[4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return image;
}

SimHarness::SimHarness(const SimNodeConfig& config) : ubNode(config.ubNodeNo), node_(SimNodeCreate(config)) {
    gTestClockMs = 1000;
    SerLinkInit(link, TestClock);
    SerLinkSetBaud(link, 0, config.udStartBaud);
    SimNodeAttachLink(*node_, link);
    SerLinkInQLen(link, 0);
}

SimHarness::~SimHarness() {
    // Done in the body, while node and link both still exist; the members are destroyed only
    // afterwards.
    SimNodeDetachLink(*node_, link);
}

uint32_t SimHarness::Now() const {
    return gTestClockMs;
}

// Moves in whole steps of 2, so an odd time is rounded up: Step(3) advances the clock by 4.
void SimHarness::Step(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 2) {
        gTestClockMs += 2;
        SerLinkInQLen(link, 0);
    }
}

void SimHarness::SetPcBaud(uint32_t baud) {
    SerLinkSetBaud(link, 0, baud);
}

void SimHarness::Send(const Bytes& bytes) {
    SerLinkWrite(link, 0, bytes.data(), static_cast<int>(bytes.size()));
}

Bytes SimHarness::Collect(size_t count, uint32_t ms) {
    Bytes out;
    for (uint32_t t = 0; t <= ms && out.size() < count; t += 2) {
        uint8_t b[1100];
        // Asks for no more than is still missing, so bytes beyond count stay in the link for the
        // next read.
        const int want = static_cast<int>(std::min(count - out.size(), sizeof b));
        const int n = SerLinkRead(link, 0, b, want);
        out.insert(out.end(), b, b + n);
        if (out.size() < count) {
            Step(2);
        }
    }
    return out;
}

// The telegram is 12 bytes: identifier low byte first, 8 payload bytes, 2 check bytes. For node 1
// the request goes out as 0x601 and the answer must carry 0x581. The identifier stays that of
// ubNode even when payload byte 1 addresses a further CPU.
std::optional<Payload> SimHarness::Exchange(const Payload& request, uint32_t timeoutMs) {
    SerLinkFlushIn(link, 0);
    Send(DataTelegram(static_cast<uint16_t>(0x600 + ubNode), request));
    const Bytes in = Collect(12, timeoutMs);
    if (in.size() != 12 || Le16(in.data()) != 0x580 + ubNode) {
        return std::nullopt;
    }
    if (!DataTelegramCheckOk(in)) {
        return std::nullopt;
    }
    Payload answer;
    std::copy(in.begin() + 2, in.begin() + 10, answer.begin());
    return answer;
}

std::optional<Payload> SimHarness::Sdo(int format, const Payload& payload, uint32_t timeoutMs) {
    SerLinkFlushIn(link, 0);
    const uint16_t id = static_cast<uint16_t>(0x600 + ubNode);
    Send(SdoTelegram(format, id, payload));
    const size_t length = format == 1 ? 13 : format == 2 ? 9 : 11;
    const Bytes in = Collect(length, timeoutMs);
    if (in.size() != length) {
        return std::nullopt;
    }
    Payload answer{};
    const int offset = format == 1 ? 3 : format == 2 ? 0 : 2;
    std::copy(in.begin() + offset, in.begin() + offset + 8, answer.begin());
    // Encoding the extracted payload again and comparing the whole telegram checks everything the
    // format puts around the payload, without a decoder for each format.
    if (SdoTelegram(format, static_cast<uint16_t>(0x580 + ubNode), answer) != in) {
        return std::nullopt;
    }
    return answer;
}

SimNodeDump SimHarness::Dump() {
    auto dump = std::make_unique<SimNodeDump>();
    SimNodeGetDump(*node_, *dump);
    return *dump;
}
