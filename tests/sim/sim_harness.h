#pragma once
// The PC end of the in-process line, driven by hand: the clock advances 2 ms per step like the
// tick counter, and nothing ever sleeps.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/serial_link.h"
#include "sim/sim_node.h"
#include "support/telegrams.h"

using Payload = std::array<uint8_t, 8>;

uint32_t Le32(const uint8_t* p);
uint16_t Le16(const uint8_t* p);
Payload Request(uint8_t code, uint8_t cpu, uint32_t arg = 0, uint8_t b2 = 0, uint8_t b3 = 0);
Payload Function(uint8_t cpu, uint8_t function, uint32_t arg = 0, uint8_t param = 0);
Bytes Tail(const Payload& answer);  // answer bytes 4-7
// An application of `size` bytes with a valid header: "QX-U", the checksum over the bytes after
// the first 8, their count, revision, firmware number.
Bytes AppImage(uint32_t size, uint16_t revision, uint16_t number);

class SimHarness {
public:
    explicit SimHarness(const SimNodeConfig& config);
    ~SimHarness();
    SimNode& Node() { return *node_; }
    uint32_t Now() const;
    void Step(uint32_t ms);  // advance the clock, touching the link every 2 ms
    void SetPcBaud(uint32_t baud);
    void Send(const Bytes& bytes);
    // Collects bytes until count have arrived or ms have passed.
    Bytes Collect(size_t count, uint32_t ms);
    // One bootloader request: the answer's 8 bytes, or nothing within the time-out.
    std::optional<Payload> Exchange(const Payload& request, uint32_t timeoutMs = 300);
    // One SDO in the given format: the answer's payload, or nothing within the time-out.
    std::optional<Payload> Sdo(int format, const Payload& payload, uint32_t timeoutMs = 300);
    SimNodeDump Dump();

    uint8_t ubNode;
    SerLink link;

private:
    SimNodePtr node_;
};
