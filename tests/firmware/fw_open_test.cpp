/*
 * Builds containers and image files, opens them through the fixture and compares the log, the
 * ready and boot flags, the rows of the file table and the loaded container record. Good files
 * come first, then damaged ones, cancelled and busy opens, files refused before reading, the
 * access level and reopening. Several tests open a good file before a bad one, so that a cleared
 * ready flag is a result of the second open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cycle/mcycle.h"
#include "firmware/fw_file.h"
#include "firmware/fw_records.h"
#include "fw_open_fixture.h"
#include "fw_test_files.h"
#include "records/rec_bytes.h"

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Gives the seven log lines expected for one image, the last one blank. The numbers are read back
// from the image bytes: the image checksum sits at offset 8, the header checksum and length at
// offsets 4 and 8 of the program section's data. That data starts at 50, after the 26-byte image
// header, the 12 bytes of a first section without data and the 12-byte header of the program
// section. An image with another layout can't be used here.
std::vector<std::string> ImageBlock(const std::vector<uint8_t>& image, const char* cpu, const char* version) {
    return {std::string("FW OPEN: Image CPU:        ") + cpu,
            std::string("FW OPEN: Image version:    ") + version,
            "FW OPEN: Image checksum:   " + Hex(RecGetLe32(image.data() + 8)),
            "FW OPEN: Image length:     " + std::to_string(image.size()),
            "FW OPEN: Header checksum:  " + Hex(RecGetLe32(image.data() + 26 + 12 + 12 + 4)),
            "FW OPEN: Header length:    " + std::to_string(RecGetLe32(image.data() + 26 + 12 + 12 + 8)),
            ""};
}

TEST_F(FwOpenTest, FirmwareContainerIsReportedAndReady) {
    FwContainerSpec spec = Texts();
    // The log pads the major number to four digits and the minor to two, so 334 and 12 become
    // P0334-12, and 335 and 3 become P0335-03.
    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12, 256, 1)),
                   FwWriteImage(TestAppSpec("ZQ1_M060", 335, 3, 512, 2))};
    const std::string path = Write("device.fct", FwWriteContainer(spec));

    std::vector<std::string> expected = {
        "FW OPEN: Tessaron Container File",
        "FW OPEN: File:             device.fct",
        "FW OPEN: Version:          V1.2.3",
        "FW OPEN: Date:             2024-03-01",
        "FW OPEN: Date:             12:30:00",
        "FW OPEN: Author:           Service Team",
        "",
    };
    for (const auto& line : ImageBlock(spec.images[0], "ZQ1-M300", "P0334-12")) {
        expected.push_back(line);
    }
    for (const auto& line : ImageBlock(spec.images[1], "ZQ1_M060", "P0335-03")) {
        expected.push_back(line);
    }
    expected.push_back("FW OPEN: ready to flash !");
    expected.push_back("");
    EXPECT_EQ(Open(path), expected);
    EXPECT_TRUE(Ready());
    EXPECT_FALSE(Boot());
    EXPECT_EQ(Row(1), "ZQ1-M300");
    EXPECT_EQ(Cell(1), "P0334-12");
    EXPECT_EQ(Row(2), "ZQ1_M060");
    EXPECT_EQ(Cell(2), "P0335-03");
    EXPECT_EQ(Row(3), "");

    ASSERT_EQ(FwContData().ubImageCount, 2);
    const ImgFileDataRecord& image = FwContData().ptrImage[1];
    // The application size is eight bytes less than the program section: 512 - 8 = 504.
    EXPECT_EQ(image.udAppSize, 504u);
    EXPECT_EQ(image.udAppCRC32, RecGetLe32(spec.images[1].data() + 26 + 24 + 4));
    // The parsed fields outlast the raw bytes: both buffers must be empty once the open is done.
    EXPECT_TRUE(image.ubFileBuffer.empty());
    EXPECT_TRUE(FwContData().ubContBuffer.empty());
}

// An image file has no container text, so the version, date and author labels are logged with
// blank values. The upper-case extension must be recognised as well.
TEST_F(FwOpenTest, ImageFileIsReportedLikeAOneImageContainer) {
    const std::vector<uint8_t> bytes = FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12));
    const std::string path = Write("app.BIN", bytes);
    std::vector<std::string> expected = {
        "FW OPEN: Tessaron Image File",       "FW OPEN: Tessaron Container File",
        "FW OPEN: File:             app.BIN", "FW OPEN: Version:          ",
        "FW OPEN: Date:             ",        "FW OPEN: Date:             ",
        "FW OPEN: Author:           ",        "",
    };
    for (const auto& line : ImageBlock(bytes, "ZQ1-M300", "P0334-12")) {
        expected.push_back(line);
    }
    expected.insert(expected.end(), {"FW OPEN: ready to flash !", ""});
    EXPECT_EQ(Open(path), expected);
    EXPECT_TRUE(Ready());
    ASSERT_EQ(FwContData().ubImageCount, 1);
    EXPECT_EQ(FwContData().ptrImage[0].udImageSize, bytes.size());
}

// The boot flag comes on top of the ready flag and does not replace it. The application container
// opened afterwards must clear it again, while the ready flag ends up set both times.
TEST_F(FwOpenTest, BootloaderUpdateSetsBothFlagsUntilTheNextOpen) {
    FwContainerSpec spec = Texts();
    spec.images = {FwWriteImage(TestBootSpec("ZQ1-M300", 3, 7))};
    const auto lines = Open(Write("boot.fct", FwWriteContainer(spec)));
    ASSERT_GE(lines.size(), 5u);
    // Counted from the end, since the report of the image above has its own length; the verdict is
    // the last line but one.
    EXPECT_EQ(lines[lines.size() - 4], "FW OPEN: bootloader update file");
    EXPECT_EQ(lines[lines.size() - 3], "FW OPEN: new boot version: P0003-07");
    EXPECT_EQ(lines[lines.size() - 2], "FW OPEN: ready to flash !");
    EXPECT_TRUE(Ready());
    EXPECT_TRUE(Boot());

    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12))};
    Open(Write("app.fct", FwWriteContainer(spec)));
    EXPECT_TRUE(Ready());
    EXPECT_FALSE(Boot());
}

// A user data container gets a shorter report: one date line without the time, no header checksum
// and no lengths. The CPU picks the table row, so RBEX-C01 marks row 2 although it is the only
// image.
TEST_F(FwOpenTest, UserDataMarksItsRow) {
    FwContainerSpec spec = Texts();
    spec.images = {FwWriteImage(TestUserSpec("RBEX-C01"))};
    const std::vector<std::string> expected = {
        "FW OPEN: Tessaron UserData file Container",
        "FW OPEN: File:             user.fct",
        "FW OPEN: Version:          V1.2.3",
        "FW OPEN: Date:             2024-03-01",
        "FW OPEN: Author:           Service Team",
        "FW OPEN: Image CPU:        RBEX-C01",
        "FW OPEN: Image version:    USER",
        "FW OPEN: Image checksum:   " + Hex(RecGetLe32(spec.images[0].data() + 8)),
        "FW OPEN: ready to flash !",
        "",
    };
    EXPECT_EQ(Open(Write("user.fct", FwWriteContainer(spec))), expected);
    EXPECT_TRUE(Ready());
    EXPECT_EQ(Cell(1), "");
    EXPECT_EQ(Cell(2), "USER");
    EXPECT_EQ(Cell(3), "");
}

// Each image marks the row of its CPU, whatever its place in the file: a later image never
// wipes the mark of an earlier one.
TEST_F(FwOpenTest, UserDataRowsSurviveLaterImages) {
    // RBEX-B01 belongs to row 1, RBEX-C01 to row 2 and RBEX-D01 to row 3. In the last case row 2
    // has to stay blank, which filling the rows by position would get wrong.
    const struct {
        std::vector<const char*> cpus;
        const char* rows[3];
    } cases[] = {
        {{"RBEX-C01", "RBEX-B01"}, {"USER", "USER", ""}},
        {{"RBEX-D01", "RBEX-C01", "RBEX-B01"}, {"USER", "USER", "USER"}},
        {{"RBEX-B01", "RBEX-D01"}, {"USER", "", "USER"}},
    };
    for (const auto& c : cases) {
        FwContainerSpec spec = Texts();
        for (const char* cpu : c.cpus) {
            spec.images.push_back(FwWriteImage(TestUserSpec(cpu)));
        }
        Open(Write("user.fct", FwWriteContainer(spec)));
        ASSERT_TRUE(Ready()) << c.cpus[0];
        for (int row = 1; row <= 3; ++row) {
            EXPECT_EQ(Cell(row), c.rows[row - 1]) << c.cpus[0] << " row " << row;
        }
    }
}

// Each case is a bad file opened right after a good one. The log must end with the reason and then
// the verdict, the ready flag must be gone and row 1 must be blank.
TEST_F(FwOpenTest, DamagedFilesAreNotReady) {
    FwContainerSpec spec = Texts();
    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12))};
    const std::vector<uint8_t> good = FwWriteContainer(spec);
    const std::string goodText(good.begin(), good.end());
    // The container text ends with the byte 0x1A, so the first image starts right behind it.
    const size_t binary = goodText.find('\x1A') + 1;

    std::vector<uint8_t> badMagic = good;
    badMagic[binary + 3] = 'J';
    std::vector<uint8_t> badByte = good;
    // The last byte of the file belongs to the image and lies behind its checksum field, so the
    // magic still fits and the checksum is what fails.
    badByte.back() ^= 0x40;
    std::string lfText = goodText;
    // Each pass drops the CR of the first pair found, so the next search moves on. When no pair is
    // left, find returns npos, which is larger than binary and ends the loop.
    for (size_t at = lfText.find("\r\n"); at < binary; at = lfText.find("\r\n")) {
        lfText.erase(at, 1);
    }
    std::string spacedText = goodText;
    // The blank parts the keyword from its colon, so it is no longer recognised and the words that
    // follow are counted as unknown ones.
    spacedText.replace(spacedText.find("author:"), 7, "author :");
    // Kind-2 sections go into a second pass: a kind-1 section after one is never written, a
    // kind-3 section before one is written twice and the kind-2 one never.
    FwImageSpec oneTwoOne = TestAppSpec("ZQ1-M300", 334, 12);
    // This section starts the second pass, so the kind-1 section at 0xA000 behind it is the one
    // the expected message names.
    oneTwoOne.sections.push_back(TestSection(SECTION_CRC_BY_TOOL, 0x9000, TestPattern(64, 1)));
    oneTwoOne.sections.push_back(TestSection(SECTION_PROGRAM, 0xA000, TestPattern(64, 2)));
    FwImageSpec oneThreeTwo = TestAppSpec("ZQ1-M300", 334, 12);
    std::vector<uint8_t> sealed = TestPattern(64, 3);
    FwAppendSectionCrc(sealed);
    oneThreeTwo.sections.push_back(TestSection(SECTION_CRC_IN_IMAGE, 0x9000, sealed));
    oneThreeTwo.sections.push_back(TestSection(SECTION_CRC_BY_TOOL, 0xA000, TestPattern(64, 4)));
    FwContainerSpec passes = Texts();
    passes.images = {FwWriteImage(oneTwoOne)};
    const std::vector<uint8_t> oneTwoOneFile = FwWriteContainer(passes);
    passes.images = {FwWriteImage(oneThreeTwo)};
    const std::vector<uint8_t> oneThreeTwoFile = FwWriteContainer(passes);

    std::vector<uint8_t> badImage = FwWriteImage(TestAppSpec("ZQ1-M300", 1, 1));
    // 50 bytes of headers and 10 of the 256 data bytes remain.
    badImage.resize(26 + 12 + 12 + 10);  // inside the data of the program section
    // The cut makes the stored checksum wrong. Sealing the image again lets the open get as far as
    // the layout check, where it would otherwise stop with a crc error.
    FwSealImage(badImage);

    std::vector<uint8_t> shortImage = FwWriteImage(TestAppSpec("ZQ1-M300", 1, 1));
    // Not sealed again: 20 bytes are less than the 26-byte header, and that has to be reported
    // before the checksum matters.
    shortImage.resize(20);
    std::string oversized = goodText;
    // Replaces the entry up to, but not including, its CR LF, so the line stays well formed and
    // just the number is wrong.
    oversized.replace(oversized.find("size:"),
                      oversized.find("\r\n", oversized.find("size:")) - oversized.find("size:"),
                      "size: 999999");
    std::string longCpu = goodText;
    // The first match is the name in the container text, because the image with its own copy comes
    // later. Its 8 characters become 13.
    longCpu.replace(longCpu.find("ZQ1-M300"), 8, "ZQ1-M300-LONG");

    struct Case {
        const char* name;
        std::string file;
        std::vector<uint8_t> bytes;
        std::string why;  // the line before the verdict: the check that failed, after "FW OPEN: "
        const char* last;
    };
    const Case cases[] = {
        {"wrong magic", "a.fct", badMagic,
         "image ZQ1-M300: unknown magic \"QX-JMG00\" (QX-IMG00, QX-IMG01 or QX-IMG02 expected)",
         "FW OPEN: header corrupt !"},
        {"changed byte", "b.fct", badByte, "image ZQ1-M300: checksum 0x", "FW OPEN: crc error !"},
        {"LF line ends", "c.fct", TestContainer(lfText),
         "c.fct: more than 100 words that are no keywords (lines must end with CR LF",
         "FW OPEN: file error !"},
        {"space before a colon", "d.fct", TestContainer(spacedText),
         "d.fct: more than 100 words that are no keywords", "FW OPEN: file error !"},
        {"three bytes",
         "e.fct",
         {'a', 'b', 'c'},
         "e.fct: too short for a firmware file",
         "FW OPEN: file error !"},
        {"three-byte image file",
         "e.bin",
         {'Q', 'X', '-'},
         "e.bin: too short for a firmware file",
         "FW OPEN: file error !"},
        {"image shorter than its header", "s.bin", shortImage,
         "s.bin: 20 bytes, shorter than the 26-byte image header", "FW OPEN: header corrupt !"},
        {"image cut inside a section", "f.bin", badImage,
         "f.bin: section 2 at 0x8000: 256 bytes of data, but 10 are left in the image",
         "FW OPEN: header corrupt !"},
        {"no image", "g.fct", TestContainer("tessaron-container\r\n\x1A"),
         "g.fct: a container without images", "FW OPEN: file error !"},
        {"size beyond the file", "l.fct", TestContainer(oversized),
         "l.fct: image 1 (ZQ1-M300): size 999999, but ", "FW OPEN: file error !"},
        {"CPU name too long", "m.fct", TestContainer(longCpu), "m.fct: the value of 'cpu' is too long",
         "FW OPEN: file error !"},
        {"unknown extension", "h.txt", good, "h.txt: neither a container (.fct) nor an image file (.bin)",
         "FW OPEN: file error !"},
        {"kinds 1, 2, 1", "i.fct", oneTwoOneFile,
         "image ZQ1-M300: the kind-1 section at 0x0000A000 would never be programmed",
         "FW OPEN: image can't be programmed !"},
        {"kinds 1, 3, 2", "j.fct", oneThreeTwoFile,
         "image ZQ1-M300: ", "FW OPEN: image can't be programmed !"},
        {"kinds 1, 2, 1 in an image file", "k.bin", FwWriteImage(oneTwoOne),
         "image ZQ1-M300: ", "FW OPEN: image can't be programmed !"},
    };
    for (const Case& c : cases) {
        // The good file sets the ready flag and fills row 1, so the checks at the end of the loop
        // see the bad file clear them.
        const auto ok = Open(Write("ok.fct", good));
        ASSERT_TRUE(Ready()) << c.name;
        const std::string path = Write(c.file, c.bytes);
        const auto lines = Open(path);
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines.back(), c.last) << c.name;
        // Where the check names the file, it names it by its path.
        std::string why = c.why;
        // With position 0, rfind tells whether the text starts with the prefix. "c.fct: more than
        // 100 words" gets the full path in front, while "image ZQ1-M300: checksum 0x" stays as it
        // is.
        if (why.rfind(c.file + ":", 0) == 0) {
            why = path + why.substr(c.file.size());
        }
        // The reason is compared as a prefix, because some messages go on with values the table
        // leaves out, such as the checksum.
        EXPECT_EQ(lines[lines.size() - 2].rfind("FW OPEN: " + why, 0), 0u)
            << c.name << ": " << lines[lines.size() - 2];
        EXPECT_FALSE(Ready()) << c.name;
        EXPECT_EQ(Row(1), "") << c.name;
    }
}

// Images are taken in order and the first bad one ends the open. By then the first image has
// filled row 1, which stays, but the log holds just the reason and the verdict: no container
// report is written, not even for the good image.
TEST_F(FwOpenTest, DamagedSecondImageStopsTheContainer) {
    FwContainerSpec spec = Texts();
    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12)),
                   FwWriteImage(TestAppSpec("ZQ1_M060", 335, 3)),
                   FwWriteImage(TestAppSpec("ZQ1_M070", 336, 4))};
    // The checksum covers the image from offset 12 on, so a changed byte at 40 is noticed.
    spec.images[1][40] ^= 0x01;
    const auto lines = Open(Write("three.fct", FwWriteContainer(spec)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("FW OPEN: image ZQ1_M060: checksum 0x", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "FW OPEN: crc error !");
    EXPECT_FALSE(Ready());
    EXPECT_EQ(Row(1), "ZQ1-M300");
    EXPECT_EQ(Cell(1), "P0334-12");
    EXPECT_EQ(Row(2), "");
}

// Choice 1 picks the file, while 0 and 2 both end in the aborted line. A cancelled open still
// drops the file loaded before it, so the flag and the row are cleared.
TEST_F(FwOpenTest, CancelMissingFileAndBusy) {
    FwContainerSpec spec = Texts();
    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12))};
    const std::string path = Write("ok.fct", FwWriteContainer(spec));
    Open(path);
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Open("", 0), (std::vector<std::string>{"FW OPEN: aborted !"}));
    EXPECT_FALSE(Ready());
    EXPECT_EQ(Row(1), "");

    Open(path);
    const std::string missing = (dir_ / "missing.fct").string();
    EXPECT_EQ(Open(missing), (std::vector<std::string>{"FW OPEN: " + missing + ": No such file or directory",
                                                       "FW OPEN: file error !"}));
    EXPECT_FALSE(Ready());
    EXPECT_EQ(Open(path, 2), (std::vector<std::string>{"FW OPEN: aborted !"}));

    Open(path);
    // While the wait cursor is on, the command does nothing. Choice 0 makes that visible: had the
    // command run, it would have logged the abort and cleared the ready flag.
    UiSetWaitCursor(true);
    EXPECT_TRUE(Open(path, 0).empty());
    EXPECT_TRUE(Ready());  // nothing happened
    UiSetWaitCursor(false);
}

// The reason follows the path, and nothing is read: a huge file would take its size in memory
// (a pipe, which would block the read for ever: fw_open_posix_test.cpp).
TEST_F(FwOpenTest, FilesThatCannotBeTakenAreNamedWithTheReason) {
    std::filesystem::create_directory(dir_ / "folder.fct");
    std::filesystem::create_directory(dir_ / "folder");
    const std::string huge = Write("huge.fct", {});
    // One byte over the limit, so the case tests the boundary itself.
    std::filesystem::resize_file(huge, FW_FILE_MAX_BYTES + 1);  // sparse: takes no disk space

    struct Case {
        std::string path;
        uint8_t level;
        const char* reason;
    };
    // The folder without an extension is tried at level 0 to show that the kind of file is checked
    // before the name: the reason must be "not a file", not the abort that an image file gets at
    // this level.
    const Case cases[] = {
        {(dir_ / "missing.bin").string(), 9, "No such file or directory"},
        {(dir_ / "folder.fct").string(), 9, "not a file"},
        {(dir_ / "folder").string(), 0, "not a file"},
        {huge, 0, "larger than 64 MiB, not a firmware file"},
    };
    for (const Case& c : cases) {
        ubMcAccessLevel = c.level;
        EXPECT_EQ(Open(c.path), (std::vector<std::string>{"FW OPEN: " + c.path + ": " + c.reason,
                                                          "FW OPEN: file error !"}));
        EXPECT_FALSE(Ready()) << c.path;
    }
    EXPECT_TRUE(FwContData().ubContBuffer.empty());
}

// The extension is compared without regard to case, so UPPER.FCT is accepted even at this level.
TEST_F(FwOpenTest, StandardLevelOpensContainersOnly) {
    ubMcAccessLevel = 0;
    FwContainerSpec spec = Texts();
    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12))};
    Open(Write("UPPER.FCT", FwWriteContainer(spec)));
    EXPECT_TRUE(Ready());
    // The same image that was just accepted inside a container is refused as a file of its own,
    // and the refusal clears the ready flag.
    const auto lines = Open(Write("app.bin", spec.images[0]));
    EXPECT_EQ(lines, (std::vector<std::string>{"FW OPEN: aborted !"}));
    EXPECT_FALSE(Ready());
}

// The smaller file is opened second, so an image or a row left over from the larger one would show
// up as a second entry. Opening the larger one again shows that the count grows back to 2 and does
// not add up.
TEST_F(FwOpenTest, ReopeningReleasesThePreviousFile) {
    FwContainerSpec spec = Texts();
    spec.images = {FwWriteImage(TestAppSpec("ZQ1-M300", 334, 12)),
                   FwWriteImage(TestAppSpec("ZQ1_M060", 335, 3))};
    const std::string two = Write("two.fct", FwWriteContainer(spec));
    spec.images.pop_back();
    const std::string one = Write("one.fct", FwWriteContainer(spec));
    Open(two);
    Open(one);
    EXPECT_EQ(FwContData().ubImageCount, 1);
    EXPECT_EQ(FwContData().ptrImage.size(), 1u);
    EXPECT_EQ(Row(2), "");
    Open(two);
    EXPECT_EQ(FwContData().ubImageCount, 2);
}

}  // namespace
