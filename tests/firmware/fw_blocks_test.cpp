/*
 * Builds small firmware images in memory, runs them through McycleGenerateBlockData and
 * McycleGenerateEraseData, and compares the blocks, expected checksum and erase ranges with values
 * worked out by hand. The generators fill the record they are given and report through their
 * return value whether the list is complete, needs a second pass or was refused. A second pass is
 * called on a fresh record with its own block list. The last test ties FwCheckPasses to this
 * behaviour by running both passes and counting how often the start of each section turns up.
 */
#include "firmware/fw_blocks.h"

#include <gtest/gtest.h>

#include "firmware/fw_records.h"
#include "fw_test_files.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"

namespace {

// Block size and base address are chosen together: 0x8000 is 128 * 256, so X is the start of a
// block and X + n * B is the start of a later one. The expected addresses below rely on this.
constexpr uint32_t B = 256;
constexpr uint32_t X = 0x8000;

ImgSection Section(uint8_t kind, uint32_t address, std::vector<uint8_t> data) {
    ImgSection section{};
    section.udAddress = address;
    // The size has to be read before data is moved into the section, because a moved-from vector
    // no longer has a dependable length.
    section.udSize = static_cast<uint32_t>(data.size());
    section.udType = FwMakeSectionType(kind, 0);
    section.ubData = std::move(data);
    return section;
}

// Leaves ubData empty while udSize holds the length of the range. The kind can be overridden so
// that a test can build ranges of other kinds, such as 4 or 255, which the erase list has to pass
// over.
ImgSection Erase(uint32_t address, uint32_t size, uint8_t kind = SECTION_ERASE) {
    ImgSection section{};
    section.udAddress = address;
    section.udSize = size;
    section.udType = FwMakeSectionType(kind, 0);
    return section;
}

ImgFileDataRecord Image(std::vector<ImgSection> sections, uint8_t type = IMG_TYPE_APPLICATION) {
    ImgFileDataRecord image{};
    image.ubImageType = type;
    image.ptrSection = std::move(sections);
    // Counts the member and not the parameter, which was moved from on the line before.
    image.udSectionCount = static_cast<uint32_t>(image.ptrSection.size());
    return image;
}

// Presets the CRC address and one flag bit, so tests can see whether a pass keeps or replaces
// them: the worked example still expects 0x02 afterwards, while the second pass moves the address
// to 0x10000. The block size is narrowed to 16 bits, so callers must stay below 65536.
FlashDataRecord Pass(uint32_t blockSize = B) {
    FlashDataRecord flash{};
    flash.uwBlockSize = static_cast<uint16_t>(blockSize);
    flash.udCrcAddress = X;
    flash.udFlashFlags = 0x02;
    return flash;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Copies the half-open range from .. from + count. There is no bounds check, so from + count must
// not exceed the size of the vector.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count)};
}

TEST(FwBlocks, WorkedExampleGivesThreeBlocks) {
    // The first section has 384 bytes and the second follows directly with 256, so 640 bytes start
    // at X. They fill two blocks and half of a third: the middle block takes 128 bytes from either
    // section, and the last one ends in 128 bytes of 0xFF.
    const std::vector<uint8_t> first = FwMakeDemoApp(B + B / 2, 1);
    const std::vector<uint8_t> second = TestPattern(B, 2);
    const ImgFileDataRecord image =
        Image({Section(SECTION_PROGRAM, X, first), Section(SECTION_PROGRAM, X + B + B / 2, second)});
    FlashDataRecord flash = Pass();
    // These leftovers from an imagined earlier run must be gone after the call, which shows that
    // the generator resets the progress fields itself.
    flash.uwBlockIndex = 5;
    flash.udBytesSent = 99;
    flash.udTargetCRC32 = 7;
    ASSERT_EQ(McycleGenerateBlockData(&image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    ASSERT_EQ(flash.uwBlockCount, 3);
    ASSERT_EQ(flash.ptrBlockList.size(), 3u);
    EXPECT_EQ(flash.uwBlockIndex, 0);
    EXPECT_EQ(flash.udBytesSent, 0u);
    EXPECT_EQ(flash.udTargetCRC32, 0u);
    const std::vector<uint8_t> ff(B / 2, 0xFF);
    const std::vector<uint8_t> expected[3] = {
        Slice(first, 0, B),
        Concat({Slice(first, B, B / 2), Slice(second, 0, B / 2)}),
        Concat({Slice(second, B / 2, B / 2), ff}),
    };
    for (uint32_t i = 0; i < 3; ++i) {
        const BlockDataRecord& block = flash.ptrBlockList[i];
        EXPECT_EQ(block.udAddress, X + i * B);
        EXPECT_EQ(block.udSize, B);
        EXPECT_EQ(block.ubData, expected[i]) << "block " << i;
        EXPECT_EQ(block.uwLength, 0);
        EXPECT_EQ(block.ubCpuAddress, 0);
    }
    // The expected checksum and length come from the application header.
    EXPECT_EQ(flash.udHeaderCRC32, RecGetLe32(first.data() + 4));
    EXPECT_EQ(flash.udCrcLength, RecGetLe32(first.data() + 8));
    // The checksum skips the first eight bytes, where it is itself stored at offset 4. For this
    // section it covers 384 - 8 = 376 bytes, starting with the length word at offset 8.
    EXPECT_EQ(flash.udHeaderCRC32,
              CRC32calculationS(first.data() + 8, static_cast<uint32_t>(first.size() - 8)));
    EXPECT_EQ(flash.udCrcAddress, X);
    EXPECT_EQ(flash.udFlashFlags, 0x02u);
}

TEST(FwBlocks, ShortSectionInsideABlockIsPaddedAround) {
    const std::vector<uint8_t> tail = TestPattern(10, 3);
    // Nothing lies in the block at X + B, so it is left out of the list and the second entry is
    // already X + 2 * B. Gaps between blocks are not filled; padding happens just inside a block
    // that holds data.
    const ImgFileDataRecord image = Image(
        {Section(SECTION_PROGRAM, X, FwMakeDemoApp(64, 1)), Section(SECTION_PROGRAM, X + 2 * B + 32, tail)});
    FlashDataRecord flash = Pass();
    ASSERT_EQ(McycleGenerateBlockData(&image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    ASSERT_EQ(flash.uwBlockCount, 2);
    const BlockDataRecord& block = flash.ptrBlockList[1];
    EXPECT_EQ(block.udAddress, X + 2 * B);
    std::vector<uint8_t> expected(B, 0xFF);
    // The ten bytes keep their offset in the block: 32 bytes of 0xFF come before them and 256 - 42
    // = 214 after them.
    std::copy(tail.begin(), tail.end(), expected.begin() + 32);
    EXPECT_EQ(block.ubData, expected);
}

// The first section fills its block exactly, so the next one must open a new block at X + B. An
// off-by-one at the boundary would show up here as an extra block or as data in the wrong one.
TEST(FwBlocks, SectionEndingOnABoundaryIsNotJoined) {
    const ImgFileDataRecord image = Image({Section(SECTION_PROGRAM, X, FwMakeDemoApp(B, 1)),
                                           Section(SECTION_PROGRAM, X + B, TestPattern(40, 2))});
    FlashDataRecord flash = Pass();
    ASSERT_EQ(McycleGenerateBlockData(&image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    ASSERT_EQ(flash.uwBlockCount, 2);
    EXPECT_EQ(flash.ptrBlockList[1].udAddress, X + B);
    EXPECT_EQ(Slice(flash.ptrBlockList[1].ubData, 0, 40), TestPattern(40, 2));
}

TEST(FwBlocks, SectionsSharingTheLastBlock) {
    const std::vector<uint8_t> a = FwMakeDemoApp(100, 1);
    const std::vector<uint8_t> b = TestPattern(50, 2);   // fits into the rest of block X
    const std::vector<uint8_t> c = TestPattern(100, 3);  // starts in block X, spills into X + B
    const ImgFileDataRecord image =
        Image({Section(SECTION_PROGRAM, X, a), Section(SECTION_PROGRAM, X + 100, b),
               Section(SECTION_PROGRAM, X + 200, c)});
    FlashDataRecord flash = Pass();
    ASSERT_EQ(McycleGenerateBlockData(&image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    ASSERT_EQ(flash.uwBlockCount, 2);
    // Offsets in block X: a takes 0 to 99, b takes 100 to 149, the gap 150 to 199 is padding, and
    // c starts at 200. That leaves room for 56 bytes of c, and its other 44 open the next block.
    EXPECT_EQ(flash.ptrBlockList[0].ubData, Concat({a, b, std::vector<uint8_t>(50, 0xFF), Slice(c, 0, 56)}));
    EXPECT_EQ(flash.ptrBlockList[1].ubData, Concat({Slice(c, 56, 44), std::vector<uint8_t>(B - 44, 0xFF)}));
}

TEST(FwBlocks, ToolCheckedSectionGoesIntoASecondPass) {
    const std::vector<uint8_t> app = FwMakeDemoApp(300, 1);
    const std::vector<uint8_t> table = TestPattern(100, 4);
    const ImgFileDataRecord image =
        Image({Section(SECTION_PROGRAM, X, app), Section(SECTION_CRC_BY_TOOL, 0x10000, table),
               Section(SECTION_PROGRAM, 0x20000, TestPattern(64, 5))});
    FlashDataRecord main = Pass();
    // The main pass stops at the first tool-checked section and asks for another pass. The program
    // section at 0x20000 comes after that point and ends up in neither list, the kind order 1, 2,
    // 1 that FwCheckPasses reports in the last test.
    ASSERT_EQ(McycleGenerateBlockData(&image, &main, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_NEED_SECOND_PASS);
    ASSERT_EQ(main.uwBlockCount, 2);  // only the first program section
    EXPECT_EQ(main.ptrBlockList[1].udAddress, X + B);
    EXPECT_EQ(main.udHeaderCRC32, RecGetLe32(app.data() + 4));
    EXPECT_EQ(main.udFlashFlags & (FLASH_CRC_BY_TOOL | FLASH_CRC_IN_IMAGE), 0u);

    FlashDataRecord second = Pass();
    // The flags found by the main pass are handed on, while the block list and the checksum fields
    // start afresh.
    second.udFlashFlags = main.udFlashFlags;
    ASSERT_EQ(McycleGenerateBlockData(&image, &second, MC_BLOCKS_SECOND_PASS), MC_BLOCKS_DONE);
    ASSERT_EQ(second.uwBlockCount, 1);
    EXPECT_EQ(second.ptrBlockList[0].udAddress, 0x10000u);
    EXPECT_EQ(Slice(second.ptrBlockList[0].ubData, 0, 100), table);
    EXPECT_TRUE(second.udFlashFlags & FLASH_CRC_BY_TOOL);
    // For this kind the expected checksum is calculated from the section itself. It covers the 100
    // data bytes and not the 256-byte padded block, and the CRC address and length describe the
    // same range.
    EXPECT_EQ(second.udHeaderCRC32, CRC32calculationS(table.data(), 100));
    EXPECT_EQ(second.udCrcAddress, 0x10000u);
    EXPECT_EQ(second.udCrcLength, 100u);
}

TEST(FwBlocks, SelfCheckedSectionTakesItsCheckFromItsLastFourBytes) {
    std::vector<uint8_t> data = TestPattern(96, 6);
    // Adds the check behind the 96 pattern bytes, which makes the section 100 bytes long. The
    // expected length below is therefore 100, although the checksum is calculated over 96.
    FwAppendSectionCrc(data);
    const ImgFileDataRecord image = Image({Section(SECTION_CRC_IN_IMAGE, 0x4000, data),
                                           Section(SECTION_PROGRAM, 0x4000 + B, FwMakeDemoApp(64, 2))});
    FlashDataRecord flash = Pass();
    ASSERT_EQ(McycleGenerateBlockData(&image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    EXPECT_EQ(flash.uwBlockCount, 2);
    EXPECT_TRUE(flash.udFlashFlags & FLASH_CRC_IN_IMAGE);
    // Once a kind-3 section was taken, a following application header sets nothing.
    EXPECT_EQ(flash.udHeaderCRC32, CRC32calculationS(data.data(), 96));
    EXPECT_EQ(flash.udCrcAddress, 0x4000u);
    EXPECT_EQ(flash.udCrcLength, 100u);
}

TEST(FwBlocks, UserDataExpectsTheLastFourBytesOfItsFirstSection) {
    const std::vector<uint8_t> data = TestPattern(40, 7);
    const ImgFileDataRecord image = Image({Section(SECTION_PROGRAM, 0x3010, data)}, IMG_TYPE_USER_DATA);
    FlashDataRecord flash = Pass();
    ASSERT_EQ(McycleGenerateBlockData(&image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    // The last four of 40 bytes start at offset 36. No application header is read for this image
    // type, so the start address 0x3010, which is not a block start, is accepted and the CRC
    // length stays 0.
    EXPECT_EQ(flash.udHeaderCRC32, RecGetLe32(data.data() + 36));
    EXPECT_EQ(flash.udCrcLength, 0u);
}

TEST(FwBlocks, EraseListCollectsKindZeroInOrder) {
    const ImgFileDataRecord image =
        Image({Erase(0x1000, 0x100), Section(SECTION_PROGRAM, X, FwMakeDemoApp(64, 1)), Erase(0x2000, 0x200),
               Erase(0x3000, 0x300, 4), Erase(0x4000, 0x400, 255)});
    EraseDataRecord erase{};
    EXPECT_EQ(McycleGenerateEraseData(&image, &erase), MC_BLOCKS_DONE);
    EXPECT_EQ(erase.ubRangeCount, 2);
    EXPECT_EQ(erase.pudRangeStart, (std::vector<uint32_t>{0x1000, 0x2000}));
    EXPECT_EQ(erase.pudRangeSize, (std::vector<uint32_t>{0x100, 0x200}));

    // Kinds 4 to 255 are in neither list.
    FlashDataRecord flash = Pass();
    ASSERT_EQ(McycleGenerateBlockData(&image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    EXPECT_EQ(flash.uwBlockCount, 1);

    EraseDataRecord none{};
    const ImgFileDataRecord programOnly = Image({Section(SECTION_PROGRAM, X, FwMakeDemoApp(64, 1))});
    McycleGenerateEraseData(&programOnly, &none);
    EXPECT_EQ(none.ubRangeCount, 0);
    EXPECT_TRUE(none.pudRangeStart.empty());
}

// The limit is 255 ranges. One more refuses the whole list instead of cutting it short, and the
// record is left empty.
TEST(FwBlocks, MoreThan255EraseRangesAreRefused) {
    std::vector<ImgSection> sections;
    for (uint32_t i = 0; i < 256; ++i) {
        sections.push_back(Erase(i * 0x1000, 0x1000));
    }
    ImgFileDataRecord image = Image(sections);
    EraseDataRecord erase{};
    EXPECT_EQ(McycleGenerateEraseData(&image, &erase), MC_BLOCKS_INVALID);
    EXPECT_EQ(erase.ubRangeCount, 0);
    EXPECT_TRUE(erase.pudRangeSize.empty());
    // udSectionCount still says 256 after this, so the expected 255 ranges have to come from the
    // length of the vector.
    image.ptrSection.pop_back();
    EXPECT_EQ(McycleGenerateEraseData(&image, &erase), MC_BLOCKS_DONE);
    EXPECT_EQ(erase.ubRangeCount, 255);
}

// Images that cannot be cut safely leave an empty list behind.
TEST(FwBlocks, UnsafeInputIsRefused) {
    struct Case {
        const char* name;
        ImgFileDataRecord image;
        uint32_t blockSize;
    };
    const std::vector<uint8_t> app = FwMakeDemoApp(300, 1);
    // The section claims 80 bytes but carries 40, so cutting by the claimed length would read past
    // the end of the data.
    ImgSection shortData = Section(SECTION_PROGRAM, X + 0x1000, TestPattern(40, 1));
    shortData.udSize = 80;
    std::vector<Case> cases;
    cases.push_back({"block size 0", Image({Section(SECTION_PROGRAM, X, app)}), 0});
    cases.push_back({"sections out of order",
                     Image({Section(SECTION_PROGRAM, X + 0x1000, app), Section(SECTION_PROGRAM, X, app)}),
                     B});
    // The first section covers X to X + 299, so the second one overlaps it by a single byte.
    cases.push_back({"overlapping sections",
                     Image({Section(SECTION_PROGRAM, X, app), Section(SECTION_PROGRAM, X + 299, app)}), B});
    cases.push_back(
        {"data shorter than the length", Image({Section(SECTION_PROGRAM, X, app), shortData}), B});
    cases.push_back({"empty program section",
                     Image({Section(SECTION_PROGRAM, X, app), Section(SECTION_PROGRAM, X + B * 4, {})}), B});
    cases.push_back({"header not at a block start", Image({Section(SECTION_PROGRAM, X + 16, app)}), B});
    // The header words in use reach from offset 4 to offset 11, so an 8-byte block cannot hold the
    // length word.
    cases.push_back({"block smaller than the header words", Image({Section(SECTION_PROGRAM, X, app)}), 8});
    cases.push_back(
        {"kind 3 shorter than its check", Image({Section(SECTION_CRC_IN_IMAGE, X, {1, 2, 3})}), B});
    // 0xFFFFFF00 plus 300 bytes ends at 0x10000002C, where a 32-bit end address would wrap round
    // to 0x2C and look valid.
    cases.push_back({"past the address space", Image({Section(SECTION_PROGRAM, 0xFFFFFF00, app)}), B});
    // 65536 blocks of 16 bytes are one more than a 16-bit block count can hold. The image after
    // the loop has one block less and must be accepted, which pins the limit from both sides.
    cases.push_back(
        {"more than 65535 blocks", Image({Section(SECTION_PROGRAM, 0, FwMakeDemoApp(16 * 65536, 1))}), 16});
    for (Case& c : cases) {
        FlashDataRecord flash = Pass(c.blockSize);
        EXPECT_EQ(McycleGenerateBlockData(&c.image, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_INVALID)
            << c.name;
        EXPECT_EQ(flash.uwBlockCount, 0) << c.name;
        EXPECT_TRUE(flash.ptrBlockList.empty()) << c.name;
    }
    ImgFileDataRecord most = Image({Section(SECTION_PROGRAM, 0, FwMakeDemoApp(16 * 65535, 1))});
    FlashDataRecord flash = Pass(16);
    EXPECT_EQ(McycleGenerateBlockData(&most, &flash, MC_BLOCKS_MAIN_PASS), MC_BLOCKS_DONE);
    EXPECT_EQ(flash.uwBlockCount, 65535);
}

}  // namespace

// The passes follow the section kinds in file order. Each case has one 64-byte section per block
// (kinds as listed, 0 for an erase range); the block lists of both passes show that an accepted
// structure programs each section exactly once and a refused one would not.
TEST(FwBlocks, PassStructureProgramsEverySectionOnce) {
    // An empty problem means that the structure is accepted. Otherwise it is the exact text
    // FwCheckPasses returns, with addresses that follow from the position: index 2 gives 0x8000 +
    // 2 * 0x100 = 0x00008200.
    struct Case {
        std::vector<uint8_t> kinds;
        const char* problem;
    };
    const Case cases[] = {
        {{1}, ""},
        {{0, 1, 1}, ""},
        {{1, 2}, ""},
        {{1, 2, 2}, ""},
        {{1, 3}, ""},
        {{3}, ""},
        {{1, 2, 3, 1}, ""},  // the second pass takes kind 1 again after a kind-3 section
        {{1, 2, 1}, "the kind-1 section at 0x00008200 would never be programmed"},
        {{1, 3, 2}, "the kind-3 section at 0x00008100 would be programmed twice"},
        {{1, 2, 3, 2}, "the kind-2 section at 0x00008300 would never be programmed"},
        {{2, 1}, "the kind-1 section at 0x00008100 would never be programmed"},
        {{2}, "no kind-1 or kind-3 section comes before the first kind-2 section"},
        {{0}, "the image has no section to program"},
        {{}, "the image has no section to program"},
    };
    for (const Case& c : cases) {
        std::vector<ImgSection> sections;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            // With one block per section, a block address identifies its section, which the
            // counting below depends on.
            const uint32_t address = X + static_cast<uint32_t>(i) * B;
            if (c.kinds[i] == SECTION_ERASE) {
                sections.push_back(Erase(address, B));
            } else {
                sections.push_back(Section(c.kinds[i], address, FwMakeDemoApp(64, static_cast<uint32_t>(i))));
            }
        }
        const ImgFileDataRecord image = Image(sections);
        const std::string where = "kinds of case with problem \"" + std::string(c.problem) + "\"";
        EXPECT_EQ(FwCheckPasses(image), c.problem) << where;

        FlashDataRecord main = Pass();
        FlashDataRecord second = Pass();
        // The second pass runs just when the main pass asks for it. Otherwise its record keeps an
        // empty block list and adds nothing to the count.
        if (McycleGenerateBlockData(&image, &main, MC_BLOCKS_MAIN_PASS) == MC_BLOCKS_NEED_SECOND_PASS) {
            McycleGenerateBlockData(&image, &second, MC_BLOCKS_SECOND_PASS);
        }
        // Without this start value, an image with no sections or with erase ranges alone would
        // count as correct, since nothing in the loop could fail.
        bool once = main.uwBlockCount > 0;
        for (const ImgSection& section : sections) {
            size_t times = 0;
            for (const FlashDataRecord* pass : {&main, &second}) {
                for (const BlockDataRecord& block : pass->ptrBlockList) {
                    times += block.udAddress == section.udAddress ? 1 : 0;
                }
            }
            // Data sections must turn up once and erase ranges not at all. For kinds 1, 3, 2 the
            // main pass takes 1 and 3, and the second pass takes 3 again before 2, so kind 3 is
            // counted twice and the case fails as its problem text says.
            once = once && times == (FwSectionHasData(section.udType) ? 1u : 0u);
        }
        EXPECT_EQ(once, std::string(c.problem).empty()) << where;
    }
}
