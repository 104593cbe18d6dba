/*
 * Builds firmware images in memory, alters or cuts some of them, and checks the result code and
 * the record the reader fills. The magic, the checksum and the section layout can each refuse an
 * image, so a test aimed at the layout has to keep the other two right by sealing the image after
 * a change. The record tells how far the reader got: a crc error leaves the type and the stored
 * checksum in it, a corrupt header leaves the type at 0.
 */
#include "firmware/fw_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "firmware/fw_records.h"
#include "fw_test_files.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"

namespace {

// Passes the true size as the length; a test that needs the two to differ calls the reader
// directly.
int8_t Read(const std::vector<uint8_t>& bytes, ImgFileDataRecord* image) {
    return McycleReadFwLoadFile(bytes, static_cast<uint32_t>(bytes.size()), image);
}

// The size adds up as 26 bytes of header, 12 of section header, 64 of data and 8 of end mark: 110.
// The checksum covers what follows its own field, from offset 12 on, which is 110 - 12 = 98 bytes.
TEST(FwReader, OneSectionImageOf110Bytes) {
    FwImageSpec spec;
    spec.uwFirmwareMajor = 334;
    spec.uwFirmwareMinor = 12;
    spec.cpuName = "ZQ1-M300";
    spec.uwHeaderExtra = 0xBEEF;
    std::vector<uint8_t> data = TestPattern(64, 1);
    // The reader takes four words out of the section data, at offsets 4, 8, 24 and 28. Different
    // values in each make a mixed-up offset visible.
    RecPutLe32(data.data() + 4, 0x11223344);
    RecPutLe32(data.data() + 8, 0x55667788);
    RecPutLe32(data.data() + 24, 0xAABBCCDD);
    RecPutLe32(data.data() + 28, 0x01020304);
    // The kind goes into the top byte of the type word and the attribute into the lower three:
    // kind 1 with 0x123456 gives 0x01123456.
    spec.sections.push_back(TestSection(SECTION_PROGRAM, 0x8000, data, 0x123456));
    const std::vector<uint8_t> bytes = FwWriteImage(spec);
    ASSERT_EQ(bytes.size(), 110u);
    EXPECT_EQ(RecGetLe32(bytes.data() + 8), CRC32calculationS(bytes.data() + 12, 98));

    ImgFileDataRecord image{};
    ASSERT_EQ(Read(bytes, &image), FW_READ_APPLICATION);
    EXPECT_EQ(image.ubImageType, IMG_TYPE_APPLICATION);
    EXPECT_EQ(image.uwFirmwareMajor, 334);
    EXPECT_EQ(image.uwFirmwareMinor, 12);
    EXPECT_STREQ(image.chCpuName, "ZQ1-M300");
    EXPECT_EQ(image.uwHeaderExtra, 0xBEEF);
    EXPECT_EQ(image.udCRC32File, RecGetLe32(bytes.data() + 8));
    ASSERT_EQ(image.udSectionCount, 1u);
    const ImgSection& section = image.ptrSection[0];
    EXPECT_EQ(section.udAddress, 0x8000u);
    EXPECT_EQ(section.udSize, 64u);
    EXPECT_EQ(section.udType, 0x01123456u);
    EXPECT_EQ(section.ubData, data);
    EXPECT_EQ(section.udAppCRC32, 0x11223344u);
    EXPECT_EQ(section.udAppSize, 0x55667788u);
    EXPECT_EQ(section.udAppInfo1, 0xAABBCCDDu);
    EXPECT_EQ(section.udAppInfo2, 0x01020304u);
    EXPECT_TRUE(image.ubFileBuffer.empty());
}

TEST(FwReader, EndMarkFirstGivesNoSectionsForEveryMagic) {
    const uint8_t types[] = {IMG_TYPE_APPLICATION, IMG_TYPE_BOOT_UPDATE, IMG_TYPE_USER_DATA};
    for (int8_t variant = 0; variant < 3; ++variant) {
        FwImageSpec spec;
        spec.ubImageType = types[variant];
        ImgFileDataRecord image{};
        // For a good image the result code is the position of its type in the table above, 0 to 2.
        EXPECT_EQ(Read(FwWriteImage(spec), &image), variant);
        EXPECT_EQ(image.ubImageType, types[variant]);
        EXPECT_EQ(image.udSectionCount, 0u);
    }
}

// A section without data takes only its header, whatever its size field says. If the reader
// skipped 0x400 or 0x99 bytes for the two in the middle, it would miss the section at 0x4000. The
// nine bytes behind the end mark must not be read as a section.
TEST(FwReader, SectionsWithoutDataTakeTwelveBytes) {
    FwImageSpec spec;
    spec.sections.push_back(TestSection(SECTION_PROGRAM, 0x1000, TestPattern(40, 1)));
    spec.sections.push_back(TestEraseSection(0x2000, 0x400));
    FwSectionSpec unknown;
    unknown.udAddress = 0x3000;
    unknown.udSize = 0x99;
    unknown.udType = FwMakeSectionType(5, 7);
    spec.sections.push_back(unknown);
    spec.sections.push_back(TestSection(SECTION_CRC_IN_IMAGE, 0x4000, TestPattern(33, 2)));
    spec.trailer = {1, 2, 3, 4, 5, 6, 7, 8, 9};

    ImgFileDataRecord image{};
    ASSERT_EQ(Read(FwWriteImage(spec), &image), FW_READ_APPLICATION);
    ASSERT_EQ(image.udSectionCount, 4u);
    EXPECT_EQ(image.ptrSection[1].udAddress, 0x2000u);
    EXPECT_EQ(image.ptrSection[1].udSize, 0x400u);
    EXPECT_TRUE(image.ptrSection[1].ubData.empty());
    EXPECT_EQ(image.ptrSection[2].udType, 0x05000007u);
    EXPECT_TRUE(image.ptrSection[2].ubData.empty());
    EXPECT_EQ(image.ptrSection[2].udAppCRC32, 0u);
    EXPECT_EQ(image.ptrSection[3].udAddress, 0x4000u);
    EXPECT_EQ(image.ptrSection[3].ubData, TestPattern(33, 2));
}

TEST(FwReader, EndMarkIsOptional) {
    FwImageSpec spec = TestAppSpec("ZQ1-M300", 1, 2);
    spec.endMark = false;
    // Up to seven left-over bytes simply end the section list. Eight are taken for the start of
    // another section header, which is a case of BrokenLayoutsAreHeaderCorrupt.
    for (size_t trailing = 0; trailing < 8; ++trailing) {
        spec.trailer.assign(trailing, 0x5A);
        ImgFileDataRecord image{};
        EXPECT_EQ(Read(FwWriteImage(spec), &image), FW_READ_APPLICATION) << trailing;
        EXPECT_EQ(image.udSectionCount, 2u);
    }
}

TEST(FwReader, EveryChangedByteAfterOffset11IsACrcError) {
    FwImageSpec spec = TestAppSpec("ZQ1-M300", 1, 2, 40);
    spec.trailer = {0xAA, 0xBB};
    const std::vector<uint8_t> good = FwWriteImage(spec);
    // The loop also runs through the trailer, since the checksum covers the bytes behind the end
    // mark too.
    for (size_t offset = 12; offset < good.size(); ++offset) {
        std::vector<uint8_t> bad = good;
        bad[offset] ^= 0x01;
        ImgFileDataRecord image{};
        ASSERT_EQ(Read(bad, &image), FW_READ_CRC_ERROR) << "offset " << offset;
        EXPECT_EQ(image.ubImageType, IMG_TYPE_APPLICATION);
        // The record gets the checksum stored in the file, not the computed one, so it still
        // equals that of the good image.
        EXPECT_EQ(image.udCRC32File, RecGetLe32(good.data() + 8));
        EXPECT_EQ(image.udSectionCount, 0u);
        EXPECT_TRUE(image.ptrSection.empty());
    }
    for (size_t offset = 8; offset < 12; ++offset) {
        std::vector<uint8_t> bad = good;
        bad[offset] ^= 0x80;
        ImgFileDataRecord image{};
        EXPECT_EQ(Read(bad, &image), FW_READ_CRC_ERROR);
    }
}

TEST(FwReader, UnknownMagicIsHeaderCorrupt) {
    FwImageSpec spec;
    spec.ubImageType = IMG_TYPE_USER_DATA;
    const std::vector<uint8_t> good = FwWriteImage(spec);
    for (size_t offset = 0; offset < 8; ++offset) {
        std::vector<uint8_t> bad = good;
        // The known magics end in 0, 1 or 2, so 3 is the first unknown digit. The checksum does
        // not cover these eight bytes, so the magic alone decides here.
        bad[offset] = (offset == 7) ? '3' : 'x';
        ImgFileDataRecord image{};
        // A marker: if 77 is still there afterwards, the reader did not write the revision of a
        // refused image.
        image.uwFirmwareMajor = 77;
        EXPECT_EQ(Read(bad, &image), FW_READ_HEADER_CORRUPT) << offset;
        EXPECT_EQ(image.ubImageType, 0);
        EXPECT_EQ(image.uwFirmwareMajor, 77);
    }
}

TEST(FwReader, LastSectionAtBootAddressGivesTheBootloaderRevision) {
    FwImageSpec spec = TestBootSpec("ZQ1-M300", 3, 7);
    std::vector<uint8_t> second = TestPattern(0x414, 8);
    FwSetBootRevision(second, 4, 9);
    // TestBootSpec already has a section at 0x20000 with revision 3.7. Both are valid, and the
    // later one with 4.9 must win.
    spec.sections.push_back(TestSection(SECTION_PROGRAM, 0x20000, second));
    ImgFileDataRecord image{};
    ASSERT_EQ(Read(FwWriteImage(spec), &image), FW_READ_BOOT_UPDATE);
    EXPECT_EQ(image.ubImageType, IMG_TYPE_BOOT_UPDATE);
    EXPECT_EQ(image.uwBootloaderMajor, 4);
    EXPECT_EQ(image.uwBootloaderMinor, 9);
}

// Images whose checksum is right but whose layout is not: rejected as corrupt before any
// section is stored, never read past the buffer.
TEST(FwReader, BrokenLayoutsAreHeaderCorrupt) {
    struct Case {
        const char* name;
        FwImageSpec spec;
        size_t cutTo;  // 0 = keep the whole image
    };
    auto app = [] { return TestAppSpec("ZQ1-M300", 1, 2, 64); };
    std::vector<Case> cases;
    cases.push_back({"shorter than the header", FwImageSpec{}, 25});
    cases.push_back({"magic only", FwImageSpec{}, 8});
    {
        FwImageSpec spec = app();
        spec.endMark = false;
        spec.trailer = {1, 2, 3, 4, 5, 6, 7, 8};  // 8 bytes: a section header without attribute word
        cases.push_back({"section header past the end", spec, 0});
    }
    {
        FwImageSpec spec = app();
        spec.endMark = false;
        // The headers take 50 bytes and 63 of the 64 data bytes follow, one too few.
        cases.push_back({"data past the end", spec, 26 + 12 + 12 + 63});
    }
    {
        FwImageSpec spec = app();
        // The last word the reader takes from the data ends at 28 + 4 = 32, so 31 bytes are one
        // short.
        spec.sections.push_back(TestSection(SECTION_CRC_BY_TOOL, 0x9000, TestPattern(31, 1)));
        cases.push_back({"program section of 31 bytes", spec, 0});
    }
    {
        FwImageSpec spec = TestBootSpec("ZQ1-M300", 3, 7);
        spec.sections[1].ubData.resize(0x413);
        cases.push_back({"update section at 0x20000 below 0x414 bytes", spec, 0});
    }
    for (Case& c : cases) {
        std::vector<uint8_t> bytes = FwWriteImage(c.spec);
        if (c.cutTo != 0) {
            bytes.resize(c.cutTo);
            FwSealImage(bytes);
        }
        ImgFileDataRecord image{};
        image.uwFirmwareMajor = 77;
        EXPECT_EQ(Read(bytes, &image), FW_READ_HEADER_CORRUPT) << c.name;
        EXPECT_EQ(image.ubImageType, 0) << c.name;
        EXPECT_EQ(image.uwFirmwareMajor, 77) << c.name;
        EXPECT_TRUE(image.ptrSection.empty()) << c.name;
    }
}

TEST(FwReader, HugeSectionLengthDoesNotWrap) {
    std::vector<uint8_t> bytes = FwWriteImage(TestAppSpec("ZQ1-M300", 1, 2, 64));
    // Added in 32 bits, the data offset 50 and 0xFFFFFFF0 wrap round to 34, which would look like
    // an end inside the image. The length has to be refused all the same.
    RecPutLe32(bytes.data() + 26 + 12 + 4, 0xFFFFFFF0);  // length of the program section
    FwSealImage(bytes);
    ImgFileDataRecord image{};
    EXPECT_EQ(Read(bytes, &image), FW_READ_HEADER_CORRUPT);
}

TEST(FwReader, ShortSectionAtBootAddressIsFineOutsideAnUpdateImage) {
    FwImageSpec spec = TestBootSpec("ZQ1-M300", 3, 7);
    spec.ubImageType = IMG_TYPE_APPLICATION;
    // The minimum of 0x414 bytes holds for update images only. In an application image 64 bytes
    // are enough, and no bootloader revision is read.
    spec.sections[1].ubData.resize(64);
    ImgFileDataRecord image{};
    EXPECT_EQ(Read(FwWriteImage(spec), &image), FW_READ_APPLICATION);
    EXPECT_EQ(image.uwBootloaderMajor, 0);
}

TEST(FwReader, LengthBeyondTheBufferReadsOnlyTheBuffer) {
    const std::vector<uint8_t> bytes = FwWriteImage(TestAppSpec("ZQ1-M300", 1, 2));
    ImgFileDataRecord image{};
    // The length claims 100 bytes more than the vector holds, so the vector's own size has to be
    // the limit. With an empty vector that leaves nothing, not even a header.
    EXPECT_EQ(McycleReadFwLoadFile(bytes, static_cast<uint32_t>(bytes.size() + 100), &image),
              FW_READ_APPLICATION);
    EXPECT_EQ(McycleReadFwLoadFile({}, 1000, &image), FW_READ_HEADER_CORRUPT);
}

}  // namespace
