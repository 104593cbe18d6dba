// Line faults drawn from one seeded generator, so that the same seed and the same telegrams
// give the same faults. The generator is only drawn when a fault is switched on.

#include "sim/sim_state.h"

namespace {

// xorshift32: small, fast and the same on every platform.
uint32_t SimFaultNext(SimNode& node) {
    uint32_t x = node.udRng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    node.udRng = x;
    return x;
}

bool SimFaultHit(SimNode& node, uint16_t permille) {
    return permille != 0 && SimFaultNext(node) % 1000u < permille;
}

}  // namespace

void SimFaultSeed(SimNode& node, uint32_t seed) {
    // Spread the seed so that neighbouring seeds start far apart; xorshift must not start at 0.
    uint32_t x = seed * 0x9E3779B9u + 0x7F4A7C15u;
    x ^= x >> 16;
    node.udRng = x != 0 ? x : 0x2545F491u;
}

bool SimFaultDrop(SimNode& node) {
    return SimFaultHit(node, node.faults.uwDropPermille);
}

bool SimFaultCorrupt(SimNode& node, uint8_t* bytes, int count) {
    const bool forced = node.bSendDamaged;
    node.bSendDamaged = false;
    if (count <= 0 || (!forced && !SimFaultHit(node, node.faults.uwCorruptPermille))) {
        return false;
    }
    const uint32_t r = SimFaultNext(node);
    bytes[r % static_cast<uint32_t>(count)] ^= static_cast<uint8_t>(1u + (r >> 8) % 255u);
    return true;
}

bool SimFaultLate(SimNode& node) {
    return SimFaultHit(node, static_cast<uint16_t>(node.faults.ubLatePercent * 10u));
}

void SimFaultAnswerSent(SimNode& node) {
    ++node.udAnswersOut;
    if (node.faults.udLineMuteAfter == 0 || node.bLineMuteDone ||
        node.udAnswersOut < node.faults.udLineMuteAfter) {
        return;
    }
    node.bLineMuteDone = true;
    node.bLineMuted = true;
    node.udLineMuteEndMs = node.udNowMs + node.faults.udLineMuteMs;
    if (node.faults.udLineMuteMs == 0) {
        SimTraceLine(node, "line dead after answer %u, for good", node.udAnswersOut);
    } else {
        SimTraceLine(node, "line dead after answer %u, for %u ms", node.udAnswersOut,
                     node.faults.udLineMuteMs);
    }
}

bool SimFaultLineMuted(SimNode& node) {
    if (!node.bLineMuted) {
        return false;
    }
    // Wrap-safe: the end has come when now - end, taken as signed, is not negative.
    if (node.faults.udLineMuteMs != 0 && static_cast<int32_t>(node.udNowMs - node.udLineMuteEndMs) >= 0) {
        node.bLineMuted = false;
        SimTraceLine(node, "line back");
        return false;
    }
    return true;
}
