/*
 * Runs the tessaron-mkfw program as a separate process in a temporary folder and checks what it
 * writes, prints and returns. Built files are then opened with the open command of the main
 * program, which runs headless inside the test process, so writer and reader are tested against
 * each other. One container is also compared byte by byte with a stored file. SetUp has to find
 * the tool and start the headless program before Run and Open can be used, and both work on the
 * same folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "firmware/fw_file.h"
#include "firmware/fw_records.h"
#include "fw_test_files.h"
#include "support/headless_program.h"

namespace {

class MkfwTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program lies in the build tree's app/ folder, beside the tests/ folder of this one.
        const char* bin = std::getenv("TESSARON_BIN_DIR");
        // The overload with an error code does not throw. If the link cannot be read, the path
        // stays empty, the tool is not found and the test is skipped.
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        // TESSARON_BIN_DIR takes precedence. Without it, the first parent of the test program is
        // its tests/ folder and the second is the build folder that also holds app/.
        mkfw_ = bin != nullptr ? std::string(bin) + "/tessaron-mkfw"
                               : (self.parent_path().parent_path() / "app" / "tessaron-mkfw").string();
        if (!std::filesystem::exists(mkfw_)) {
            GTEST_SKIP() << "tessaron-mkfw is not built";
        }
        // The process id keeps test programs that run at the same time out of each other's files.
        // Tests within one process share the name, which works because TearDown removes the folder
        // after each of them.
        dir_ = std::filesystem::temp_directory_path() / ("tessaron-mkfw-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(TestStartProgram({"-l9"}));
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, where dir_ was not set yet and there is
        // nothing to remove.
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    // Changes into the test folder first, so plain file names in the arguments refer to files
    // there. The arguments go to the shell unquoted and are split at spaces. Both output streams
    // end up in out.txt, which the next call overwrites.
    int Run(const std::string& arguments) {
        const std::string command =
            "cd '" + dir_.string() + "' && '" + mkfw_ + "' " + arguments + " >out.txt 2>&1";
        const int status = std::system(command.c_str());
        // A command that did not exit normally gives -1, which cannot be mistaken for one of the
        // tool's exit codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Returns the text of the latest Run, so it has to be called before the next one.
    std::string Output() {
        std::ifstream in(dir_ / "out.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The order matters: the log is cleared so that the returned lines belong to this file alone,
    // the file choice is stored before the command that asks for it, and the queue is drained so
    // that pending lines reach the log before it is read.
    std::vector<std::string> Open(const std::string& name) {
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UiHeadlessSetFileSelection(1, (dir_ / name).string());
        UiFireCtrlEvent(ShellPanelMain(), CMD_OPEN_FW, EVENT_COMMIT);
        TestDrainLineQueue();
        return TestLogLines();
    }

    std::string mkfw_;
    std::filesystem::path dir_;
};

TEST_F(MkfwTest, BuiltFilesOpenReady) {
    std::ofstream(dir_ / "user.raw", std::ios::binary) << std::string(100, 'u');
    // The first record sets the upper address half to 0x0001, so the two 16-byte data records land
    // at 0x00010000 and 0x00010010. The list command at the end of the test looks for that
    // address. The temporary stream closes with the statement, so the file is complete before the
    // tool reads it.
    std::ofstream(dir_ / "lib.hex") << ":020000040001F9\r\n"
                                       ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                                       ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
                                       ":00000001FF\r\n";
    ASSERT_EQ(Run("image -o app.bin --cpu ZQ1-M300 --fw 334-12 --erase 0x8000:0x10000 --demo-app 0x8000:4096 "
                  "--hex lib.hex:2"),
              0)
        << Output();
    ASSERT_EQ(Run("image -o m060.bin --cpu ZQ1_M060 --fw 335-3 --demo-app 0x8000:300:7"), 0) << Output();
    ASSERT_EQ(Run("container -o dev.fct --date 2024-03-01 --time 12:30:00 --author Service --version V1 "
                  "app.bin m060.bin"),
              0)
        << Output();
    auto lines = Open("dev.fct");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "FW OPEN: ready to flash !");
    EXPECT_EQ(UiTableGetRowLabel(ShellPanelMain(), TABLE_FILE, 2), "ZQ1_M060");
    // The demo application has 4096 bytes, and the size leaves out the first eight: 4096 - 8 =
    // 4088.
    EXPECT_EQ(FwContData().ptrImage[0].udAppSize, 4088u);

    // A single image opens without a container around it.
    lines = Open("app.bin");
    EXPECT_EQ(lines.front(), "FW OPEN: Tessaron Image File");
    EXPECT_TRUE(ubMcFlag1 & MCF_FW_READY);

    ASSERT_EQ(Run("image -o boot.bin --type boot --cpu ZQ1-M300 --demo-app 0x5000:1024 --boot-revision 3-7"),
              0)
        << Output();
    ASSERT_EQ(Run("container -o boot.fct boot.bin"), 0) << Output();
    lines = Open("boot.fct");
    ASSERT_GE(lines.size(), 3u);
    // The revision given as 3-7 is shown padded with zeros, to four digits and to two.
    EXPECT_EQ(lines[lines.size() - 3], "FW OPEN: new boot version: P0003-07");
    EXPECT_TRUE(ubMcFlag1 & MCF_BOOT_IMAGE);

    ASSERT_EQ(Run("image -o user.bin --type user --cpu RBEX-B01 --raw 0x3000:user.raw:3 --seal"), 0)
        << Output();
    ASSERT_EQ(Run("container -o user.fct user.bin"), 0) << Output();
    Open("user.fct");
    EXPECT_TRUE(ubMcFlag1 & MCF_FW_READY);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_FILE, 1, 1), "USER");

    ASSERT_EQ(Run("list dev.fct"), 0);
    EXPECT_NE(Output().find("section 0x00010000"), std::string::npos) << Output();
}

// The exact bytes of a small three-image container: text lines with CR-LF, the end-of-text
// mark, then the three images. Nothing in them depends on the clock, the host or the paths
// given; if the format changes on purpose, rebuild the file with these commands and check it in.
TEST_F(MkfwTest, ContainerOfThreeImagesIsByteForByteTheGoldenFile) {
    ASSERT_EQ(Run("image -o m300.bin --cpu ZQ1-M300 --fw 281-4 --erase 0x4000:0x400 --demo-app 0x4000:48:1"),
              0)
        << Output();
    ASSERT_EQ(Run("image -o n060.bin --cpu ZQ1_N060 --fw 281-4 --demo-app 0x4000:40:2"), 0) << Output();
    ASSERT_EQ(Run("image -o m060.bin --cpu VY5_M060 --fw 281-4 --demo-app 0x4000:32:3"), 0) << Output();
    ASSERT_EQ(Run("container -o three.fct --date 2024-03-01 --time 12:30:00 --author Service --version V1.0 "
                  "m300.bin n060.bin m060.bin"),
              0)
        << Output();
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string golden =
        read(std::filesystem::path(TESSARON_SOURCE_DIR) / "tests/firmware/golden/three_images.fct");
    // A golden file that cannot be opened reads as an empty string, so the fixed size catches that
    // before the comparison.
    ASSERT_EQ(golden.size(), 556u);
    const std::string written = read(dir_ / "three.fct");
    ASSERT_EQ(written.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i) {
        // The detour through uint8_t makes a failure print both bytes as numbers from 0 to 255
        // instead of raw characters.
        ASSERT_EQ(static_cast<int>(static_cast<uint8_t>(written[i])),
                  static_cast<int>(static_cast<uint8_t>(golden[i])))
            << "first difference at byte " << i;
    }
    const auto lines = Open("three.fct");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "FW OPEN: ready to flash !");
    EXPECT_EQ(FwContData().ubImageCount, 3);
}

TEST_F(MkfwTest, RefusesWhatTheReaderWouldReject) {
    EXPECT_EQ(Run("image -o a.bin --cpu ZQ1-M3000"), 1);
    // The first section covers 0x8000 to 0x803F, so the one at 0x8010 starts inside it. This ends
    // with exit code 1, while an unknown option such as --bogus below gives 2.
    EXPECT_EQ(Run("image -o a.bin --demo-app 0x8000:64 --demo-app 0x8010:64"), 1);
    EXPECT_EQ(Run("image -o a.bin --demo-app 0x8000:16"), 2);
    EXPECT_EQ(Run("image -o a.bin --boot-revision 1-2"), 2);
    EXPECT_EQ(Run("container -o a.fct --author 9lives"), 1);
    EXPECT_EQ(Run("image --bogus"), 2);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.bin"));
}

// What the open command would refuse is refused here, with exit 1, the reason, and no file
// written; what is not a regular file is never read (a pipe would block for ever).
TEST_F(MkfwTest, RefusesFilesTheOpenCommandWouldRefuse) {
    const auto write = [this](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // The spec is written out unchanged first, then as two copies with one damaged byte each, and
    // gets its extra sections last. Adding them earlier would change good.bin and the damaged
    // copies too.
    FwImageSpec app = TestAppSpec("ZQ1-M300", 334, 12);
    write("good.bin", FwWriteImage(app));
    std::vector<uint8_t> bytes = FwWriteImage(app);
    bytes[60] ^= 0x01;
    write("crc.bin", bytes);
    bytes = FwWriteImage(app);
    bytes[2] = 'J';
    write("magic.bin", bytes);
    // Together with the program section after it, this gives the kind order 1, 2, 1, where no pass
    // reaches the last section.
    app.sections.push_back(TestSection(SECTION_CRC_BY_TOOL, 0x9000, TestPattern(64, 1)));
    app.sections.push_back(TestSection(SECTION_PROGRAM, 0xA000, TestPattern(64, 2)));
    write("passes.bin", FwWriteImage(app));
    write("t.raw", TestPattern(64, 3));
    write("huge.fct", {});
    // Grows the empty file to one byte above the limit without writing the content, so the size
    // check can be tested cheaply.
    std::filesystem::resize_file(dir_ / "huge.fct", FW_FILE_MAX_BYTES + 1);
    ASSERT_EQ(mkfifo((dir_ / "pipe.fct").c_str(), 0600), 0);

    struct Case {
        std::string arguments;
        std::string reason;
    };
    const Case cases[] = {
        {"list .", "cannot read .: not a file"},
        {"list pipe.fct", "cannot read pipe.fct: not a file"},
        {"list huge.fct", "cannot read huge.fct: larger than 64 MiB, not a firmware file"},
        {"list missing.bin", "cannot read missing.bin: No such file or directory"},
        {"list passes.bin",
         "passes.bin: image ZQ1-M300: the kind-1 section at 0x0000A000 would never be programmed"},
        {"container -o out.fct good.bin crc.bin", "crc.bin: crc error"},
        {"container -o out.fct magic.bin", "magic.bin: header corrupt"},
        {"container -o out.fct passes.bin",
         "passes.bin: image ZQ1-M300: the kind-1 section at 0x0000A000 would never be programmed"},
        {"container -o out.fct .", "cannot read .: not a file"},
        {"image -o out.bin --cpu ZQ1-M300 --demo-app 0x8000:256 --raw 0x9000:t.raw:2 --raw 0xA000:t.raw:1",
         "image ZQ1-M300: the kind-1 section at 0x0000A000 would never be programmed"},
        {"image -o out.bin --cpu ZQ1-M300 --demo-app 0x8000:256 --raw 0x9000:t.raw:3 --raw 0xA000:t.raw:2",
         "image ZQ1-M300: the kind-3 section at 0x00009000 would be programmed twice"},
        {"image -o out.bin --demo-app 0x8000:256 --raw 0x9000:pipe.fct", "cannot read pipe.fct: not a file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), 1) << c.arguments << "\n" << Output();
        // The reason is searched together with the program name and the line end, so extra text
        // behind it would fail the test.
        EXPECT_NE(Output().find("tessaron-mkfw: " + c.reason + "\n"), std::string::npos)
            << c.arguments << "\n"
            << Output();
        // The folder is shared by all cases, so both output names are checked after each run to
        // tie a leftover file to the command that wrote it.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.fct")) << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.bin")) << c.arguments;
    }
}

TEST_F(MkfwTest, HelpNamesEveryOption) {
    ASSERT_EQ(Run("--help"), 0);
    const std::string help = Output();
    // The list is kept by hand, so a new option is covered once it is added here. EXPECT lets the
    // loop go on, and one run names everything that is absent from the help.
    for (const char* option : {"image",         "container",  "list",          "--output", "--type",
                               "--cpu",         "--fw",       "--header-word", "--erase",  "--raw",
                               "--hex",         "--demo-app", "--fix-header",  "--seal",   "--boot-revision",
                               "--no-end-mark", "--date",     "--time",        "--author", "--version",
                               "0x20410"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
