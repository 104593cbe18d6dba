/*
 * Checks the firmware writer against the code that reads its output, and the hex parser against
 * short texts. Container specs are checked, written to bytes, taken apart by IntInterpreter and
 * passed image by image to McycleReadFwLoadFile, so writer and readers have to agree on one
 * layout. The check functions and FwHexParse return an empty string for accepted input and a
 * message otherwise.
 */
#include <gtest/gtest.h>

#include "firmware/fw_hex.h"
#include "firmware/fw_reader.h"
#include "firmware/fw_records.h"
#include "firmware/int_interpreter.h"
#include "fw_test_files.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"

namespace {

TEST(FwWriter, ContainerReadsBackThroughInterpreterAndReader) {
    FwContainerSpec spec;
    spec.date = "2024-03-01";
    spec.time = "12:30:00";
    spec.author = "Service Team";
    spec.version = "V1.2.3";
    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12)), FwWriteImage(TestUserSpec("RBEX-C01"))};
    ASSERT_EQ(FwCheckContainer(spec), "");
    const std::vector<uint8_t> bytes = FwWriteContainer(spec);

    ContDataRecord container{};
    ASSERT_EQ(IntInterpreter(bytes.data(), static_cast<uint32_t>(bytes.size()), &container), INT_OK);
    EXPECT_STREQ(container.chVersion, "V1.2.3");
    ASSERT_EQ(container.ubImageCount, 2);
    for (size_t i = 0; i < 2; ++i) {
        ImgFileDataRecord& image = container.ptrImage[i];
        EXPECT_EQ(image.ubFileBuffer, spec.images[i]);
        EXPECT_EQ(image.udCRC32File, RecGetLe32(spec.images[i].data() + 8));
        const int8_t expected = i == 0 ? FW_READ_APPLICATION : FW_READ_USER_DATA;
        // The buffer is moved out here, so the comparison with the spec has to come first.
        EXPECT_EQ(McycleReadFwLoadFile(std::move(image.ubFileBuffer), image.udImageSize, &image), expected);
    }
    EXPECT_STREQ(container.ptrImage[0].chCpuName, "ZQ1-M300");
    EXPECT_STREQ(container.ptrImage[1].chCpuName, "RBEX-C01");
}

TEST(FwWriter, ChecksNameWhatTheReaderWouldReject) {
    FwImageSpec spec = TestAppSpec("ZQ1-M300", 1, 2);
    EXPECT_EQ(FwCheckImage(spec), "");
    spec.sections[1].ubData.resize(31);
    EXPECT_NE(FwCheckImage(spec), "");
    FwImageSpec boot = TestBootSpec("ZQ1-M300", 3, 7);
    EXPECT_EQ(FwCheckImage(boot), "");
    // The revision takes the four bytes from offset 0x410, so a length of 0x413 cuts off the last
    // one.
    boot.sections[1].ubData.resize(0x413);
    EXPECT_NE(FwCheckImage(boot), "");
    FwImageSpec named = TestAppSpec("ZQ1-M3000", 1, 2);
    EXPECT_NE(FwCheckImage(named), "");
    FwImageSpec unordered = TestAppSpec("ZQ1-M300", 1, 2);
    // 0x7000 after 0x8000 breaks the address order and is refused for a program section; the same
    // section passes below as SECTION_CRC_BY_TOOL.
    unordered.sections.push_back(TestSection(SECTION_PROGRAM, 0x7000, TestPattern(64, 1)));
    EXPECT_NE(FwCheckImage(unordered), "");
    unordered.sections.back().udType = FwMakeSectionType(SECTION_CRC_BY_TOOL, 0);
    EXPECT_EQ(FwCheckImage(unordered), "");

    FwContainerSpec container;
    container.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 1, 2))};
    EXPECT_EQ(FwCheckContainer(container), "");
    container.date = "March";
    EXPECT_NE(FwCheckContainer(container), "");
    // Each spoiled field is reset before the next is tried, so a later message can't stem from an
    // earlier fault.
    container.date = "";
    container.author = std::string(31, 'a');
    EXPECT_NE(FwCheckContainer(container), "");
    // A semicolon ends a value when the text is read, so this name could not come back whole.
    container.author = "Jo;Doe";
    EXPECT_NE(FwCheckContainer(container), "");
    container.author = "";
    container.images.clear();
    EXPECT_NE(FwCheckContainer(container), "");
}

TEST(FwWriter, DemoApplicationHeaderMatchesTheTargetsRange) {
    const std::vector<uint8_t> app = FwMakeDemoApp(1000, 3);
    ASSERT_EQ(app.size(), 1000u);
    EXPECT_EQ(std::string(app.begin(), app.begin() + 4), "QX-U");
    // The length counts from its own offset to the end, 1000 - 8 = 992, and the CRC covers the
    // same bytes, the length word included.
    EXPECT_EQ(RecGetLe32(app.data() + 8), 992u);
    EXPECT_EQ(RecGetLe32(app.data() + 4), CRC32calculationS(app.data() + 8, 992));
}

// A run grows only while the next address follows its last byte: six bytes from 0x10000 end at
// 0x10005, so 0x10010 opens a new run. Linear base 0x0001 shifted by 16 and segment base 0x1000
// shifted by 4 both give 0x10000.
TEST(FwHex, RecordsBecomeContiguousRuns) {
    const std::string text =
        ":020000040001F9\r\n"      // linear base 0x10000
        ":0400000001020304F2\r\n"  // 0x10000
        ":020004000506EF\r\n"      // 0x10004, joins
        ":01001000AA45\r\n"        // 0x10010, new run
        ":020000021000EC\r\n"      // segment base 0x10000
        ":01002000BB24\r\n"        // 0x10020
        ":00000001FF\r\n";
    std::vector<FwHexRun> runs;
    ASSERT_EQ(FwHexParse(text, &runs), "");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].udAddress, 0x10000u);
    EXPECT_EQ(runs[0].ubData, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(runs[1].udAddress, 0x10010u);
    EXPECT_EQ(runs[2].udAddress, 0x10020u);
    EXPECT_EQ(runs[2].ubData, (std::vector<uint8_t>{0xBB}));
}

// The right sum byte for the data record is F2: 04 + 01 + 02 + 03 + 04 = 0x0E, and 0x100 - 0x0E =
// 0xF2.
TEST(FwHex, DamagedInputIsNamed) {
    std::vector<FwHexRun> runs;
    EXPECT_NE(FwHexParse(":0400000001020304F3\r\n:00000001FF\r\n", &runs), "");  // checksum
    EXPECT_NE(FwHexParse(":0400000001020304F2\r\n", &runs), "");                 // no end record
    EXPECT_NE(FwHexParse("0400000001020304F2\r\n:00000001FF\r\n", &runs), "");   // no colon
    EXPECT_NE(FwHexParse(":0500000001020304F2\r\n:00000001FF\r\n", &runs), "");  // count
}

}  // namespace
