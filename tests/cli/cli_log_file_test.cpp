// --log FILE: every line of the log with its UTC time stamp to the millisecond, one line per log
// line whatever the line holds, appended to what the file held.

#include "cli_log_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli_run_record.h"
#include "support/temp_folder.h"

namespace {

class CliLogFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = TestTempFolder("tessaron-log").string(); }
    void TearDown() override {
        CliLogClose();
        std::filesystem::remove_all(dir_);
    }
    std::vector<std::string> Lines(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();  // Windows ends a text file's lines with CR LF
            }
            lines.push_back(line);
        }
        return lines;
    }
    std::string dir_;
};

TEST_F(CliLogFile, EachLineStampedInUtcMillisecondsAndClean) {
    const std::string path = dir_ + "/unit.log";
    std::ofstream(path) << "an earlier run\n";
    ASSERT_EQ(CliLogOpen(path), "");
    const struct {
        std::string line;
        std::string written;
    } cases[] = {
        {"FW FLASH: FINISHED O.K.", "FW FLASH: FINISHED O.K."},
        {"", ""},
        {"two\nlines", "two?lines"},
        {"carriage\rreturn", "carriage?return"},
        {"tab\tstop", "tab stop"},
        {"\x1b[31mred\x1b[0m bell\x07 del\x7f", "?[31mred?[0m bell? del?"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // text beyond ASCII stays as it came
    };
    const std::string before = CliUtcText(static_cast<long long>(std::time(nullptr)));
    for (const auto& c : cases) {
        CliLogLine(c.line);
    }
    const std::string after = CliUtcText(static_cast<long long>(std::time(nullptr)));
    // Written line by line: all there before the file is closed.
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    EXPECT_EQ(lines[0], "an earlier run");
    const std::regex stamped(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.\d{3}Z (.*)$)");
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i + 1], m, stamped)) << lines[i + 1];
        EXPECT_GE(m[1].str() + "Z", before);
        EXPECT_LE(m[1].str() + "Z", after);
        EXPECT_EQ(m[2].str(), cases[i].written);
        for (const char c : lines[i + 1]) {
            const unsigned char u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 && u != 0x7F) << lines[i + 1];
        }
    }
}

// (A pipe and a device: cli_log_file_posix_test.cpp.)
TEST_F(CliLogFile, WhatIsNotARegularFileIsRefused) {
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir_, "is a directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CliLogOpen(c.path), c.reason) << c.path;
    }
    // A missing folder is refused in the system's words.
    EXPECT_NE(CliLogOpen(dir_ + "/missing/unit.log"), "");
    CliLogLine("goes nowhere");  // no file open: nothing happens
}

}  // namespace
