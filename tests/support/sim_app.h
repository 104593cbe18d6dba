#pragma once
// Puts an application into a simulated CPU's memory: "QX-U", the CRC-32 of the bytes after the
// first eight (offset 4), their count (offset 8), revision and firmware number (offsets 12, 14).

#include <cstdint>
#include <vector>

#include "records/rec_crc.h"
#include "sim/sim_node.h"

inline std::vector<uint8_t> SimAppBytes(uint16_t firmware, uint16_t revision, uint32_t length = 1024) {
    std::vector<uint8_t> app(8 + length);
    for (uint32_t i = 0; i < app.size(); ++i) {
        app[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    app[0] = 'Q';
    app[1] = 'X';
    app[2] = '-';
    app[3] = 'U';
    for (int i = 0; i < 4; ++i) {
        app[8 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    app[12] = static_cast<uint8_t>(revision);
    app[13] = static_cast<uint8_t>(revision >> 8);
    app[14] = static_cast<uint8_t>(firmware);
    app[15] = static_cast<uint8_t>(firmware >> 8);
    const uint32_t crc = CRC32calculationS(app.data() + 8, length);
    for (int i = 0; i < 4; ++i) {
        app[4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return app;
}

inline bool SimLoadApp(SimNode& node, int cpu, uint32_t start, uint16_t firmware, uint16_t revision) {
    const std::vector<uint8_t> app = SimAppBytes(firmware, revision);
    return SimCpuWriteMemory(node, cpu, start, app.data(), static_cast<uint32_t>(app.size()));
}
