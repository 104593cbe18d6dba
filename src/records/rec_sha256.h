#pragma once
// SHA-256 (FIPS 180-4), fed in pieces of any size, for the fingerprint of a file in a run record.

#include <cstddef>
#include <cstdint>
#include <string>

struct RecSha256 {
    uint32_t state[8];
    uint64_t length;  // bytes fed so far
    uint8_t block[64];
    size_t used;  // bytes of block filled
};

void RecSha256Init(RecSha256& hash);
void RecSha256Add(RecSha256& hash, const uint8_t* data, size_t count);
// The digest of what was fed, as 64 lower-case hex digits. The hash is spent afterwards.
std::string RecSha256Hex(RecSha256& hash);
