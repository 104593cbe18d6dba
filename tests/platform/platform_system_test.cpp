// The small system ports: calendar time, the program's own path, files by any name, and the line
// a simulated node serves.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/node_line.h"
#include "platform/program_path.h"
#include "records/rec_path.h"

namespace {

TEST(PlatformCalendar, BreaksDownUtcMoments) {
    const struct {
        std::time_t when;
        int year, month, day, hour, minute, second, weekday;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0, 4},
        {951782400, 2000, 2, 29, 0, 0, 0, 2},      // a leap day
        {1719878399, 2024, 7, 1, 23, 59, 59, 1},   // the last second of a day
        {2147483648LL, 2038, 1, 19, 3, 14, 8, 2},  // past 32-bit seconds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        std::tm t{};
        ASSERT_TRUE(PlatformUtcTime(c.when, t));
        EXPECT_EQ(t.tm_year + 1900, c.year);
        EXPECT_EQ(t.tm_mon + 1, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_sec, c.second);
        EXPECT_EQ(t.tm_wday, c.weekday);
    }
}

// Whatever the machine's zone, local time leads back to the same moment.
TEST(PlatformCalendar, LocalTimeIsTheSameMoment) {
    for (const std::time_t when : {std::time_t{86400 * 365}, std::time_t{1700000000}, std::time(nullptr)}) {
        std::tm t{};
        ASSERT_TRUE(PlatformLocalTime(when, t));
        EXPECT_EQ(std::mktime(&t), when);
    }
}

TEST(PlatformProgramPath, NamesThisTestProgram) {
    const std::filesystem::path self = PlatformProgramPath();
    EXPECT_TRUE(self.is_absolute()) << self;
    EXPECT_TRUE(std::filesystem::is_regular_file(self)) << self;
    EXPECT_EQ(self.stem(), "test_platform");
}

// A folder removed at the end of the test, also when it fails.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = PlatformMakeTempFile("tessaron-test-");
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TEST(PlatformFiles, TemporaryFilesAreNewAndEmpty) {
    std::set<std::filesystem::path> made;
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path path = PlatformMakeTempFile("tessaron-test-");
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        made.insert(path);
    }
    for (const std::filesystem::path& path : made) {
        std::filesystem::remove(path);
    }
    EXPECT_EQ(made.size(), 3u);
}

// UTF-8 names reach the system whole, also where it takes UTF-16.
TEST(PlatformFiles, OpensAndAppendsToFilesOfAnyName) {
    TempFolder folder;
    const std::string name = RecPathText(folder.path) + "/Prüfstand Ω/läufe.jsonl";
    std::filesystem::create_directory(RecPath(name).parent_path());
    EXPECT_EQ(PlatformCheckAppendable(RecPath(name)), "");
    EXPECT_EQ(PlatformAppendLocked(RecPath(name), "one\n"), "");
    EXPECT_EQ(PlatformAppendLocked(RecPath(name), "two\n"), "");
    std::FILE* file = PlatformOpenFile(RecPath(name), "rb");
    ASSERT_NE(file, nullptr);
    char text[16] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(text, n), "one\ntwo\n");
    EXPECT_EQ(RecPathText(RecPath(name).filename()), "läufe.jsonl");
    EXPECT_EQ(PlatformOpenFile(RecPath(name + ".missing"), "rb"), nullptr);
}

std::string LineRead(PlatformNodeLine& line, size_t count) {
    std::string in;
    for (int i = 0; i < 2000 && in.size() < count; ++i) {
        PlatformNodeLineWait(line, 1);
        uint8_t buffer[64];
        const int n = PlatformNodeLineRead(line, buffer, sizeof buffer);
        in.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return in;
}

// The node's pseudo-terminal, with its other end opened as a serial device: bytes both ways, and
// the rate set on the device is the client's rate the node sees.
TEST(PlatformNodeLine, APseudoTerminalCarriesBytesAndTheClientsRate) {
    std::string device;
    std::string error;
    PlatformNodeLinePtr node = PlatformNodeLineMakePty(device, error);
    if (!node) {
        GTEST_SKIP() << "no pseudo-terminal here: " << error;
    }
    PlatformNodeLinePtr client = PlatformNodeLineOpenDevice(device, error);
    ASSERT_TRUE(client) << error;
    EXPECT_EQ(PlatformNodeLineClientBaud(*node), 9600u);
    PlatformNodeLineSetBaud(*client, 38400);
    EXPECT_EQ(PlatformNodeLineClientBaud(*node), 38400u);
    PlatformNodeLineSetBaud(*node, 19200);  // a pty has no rate of its own
    EXPECT_EQ(PlatformNodeLineClientBaud(*node), 38400u);

    const std::string request = "\x81\x05\xC0 request";
    ASSERT_TRUE(PlatformNodeLineWrite(*client, reinterpret_cast<const uint8_t*>(request.data()),
                                      static_cast<int>(request.size())));
    EXPECT_EQ(LineRead(*node, request.size()), request);
    const std::string answer(300, '\x5A');
    ASSERT_TRUE(PlatformNodeLineWrite(*node, reinterpret_cast<const uint8_t*>(answer.data()),
                                      static_cast<int>(answer.size())));
    EXPECT_EQ(LineRead(*client, answer.size()), answer);
    uint8_t nothing[4];
    EXPECT_EQ(PlatformNodeLineRead(*node, nothing, sizeof nothing), 0);
}

TEST(PlatformNodeLine, ADeviceThatDoesNotExistIsRefused) {
    std::string error;
    EXPECT_FALSE(PlatformNodeLineOpenDevice("/dev/tessaron-no-such-device", error));
    EXPECT_NE(error, "");
    TempFolder folder;
    const std::filesystem::path plain = folder.path / "plain-file";
    std::ofstream(plain) << "x";
    EXPECT_FALSE(PlatformNodeLineOpenDevice(plain.string(), error)) << "not a serial device";
}

}  // namespace
