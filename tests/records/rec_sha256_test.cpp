// SHA-256 against the published FIPS 180 examples, whole and fed in pieces of awkward sizes.

#include "records/rec_sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Sha256Of(const std::string& text, size_t piece) {
    RecSha256 hash;
    RecSha256Init(hash);
    for (size_t at = 0; at < text.size(); at += piece) {
        const size_t n = text.size() - at < piece ? text.size() - at : piece;
        RecSha256Add(hash, reinterpret_cast<const uint8_t*>(text.data()) + at, n);
    }
    return RecSha256Hex(hash);
}

TEST(RecSha256, PublishedExamplesInAnyPieces) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 448 bits: the length no longer fits the first block's padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{65536}}) {
            if (piece == 1 && c.message.size() > 100000) {
                continue;  // a million single-byte calls add nothing that 63 and 65 do not show
            }
            EXPECT_EQ(Sha256Of(c.message, piece), c.digest)
                << c.message.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
