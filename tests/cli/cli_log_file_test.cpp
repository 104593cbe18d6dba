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

#include "cli_options.h"
#include "cli_run_record.h"
#include "cli_unit_log.h"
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

// A unit's log opens with what ties it to its record and its unit, and ends with the reason and
// the exit code.
TEST(CliUnitLog, HeadAndTailTieTheLogToItsUnitAndRecord) {
    CliRunRecord r;
    r.version = "0.7.0";
    r.run = "20261216T041000.250Z-3f9a1c2b";
    r.command = "flash";
    r.tags = {{"serial", "SN-4711"}, {"station", "L2"}};
    r.file = CliRunFile{"fw/demo.fct", std::string(64, 'a'), "/srv/fw/demo.fct", 24779};
    CliOptions o;
    o.port = "/dev/ttyUSB0";
    o.com = 2;
    o.node = "17";
    const std::vector<std::string> argv{"/usr/bin/tessaron-cli", "--port", "/dev/ttyUSB0", "--tag",
                                        "note=it's two words",   "flash",  "fw/demo.fct"};
    EXPECT_EQ(
        CliLogHeadLines(r, o, argv),
        (std::vector<std::string>{
            "tessaron-cli 0.7.0, run 20261216T041000.250Z-3f9a1c2b",
            "command line: tessaron-cli --port /dev/ttyUSB0 --tag 'note=it'\\''s two words' flash "
            "fw/demo.fct",
            "tags: serial=SN-4711, station=L2",
            "file: /srv/fw/demo.fct (given as fw/demo.fct), 24779 bytes, SHA-256 " + std::string(64, 'a'),
            "place: port /dev/ttyUSB0 (COM2), node 17, command flash"}));

    CliRunRecord gateway = r;
    gateway.tags.clear();
    gateway.file->sha256.clear();
    gateway.file->bytes.reset();
    CliOptions udp;
    udp.udp = "192.168.0.100";
    udp.node = "33";
    udp.shellArgs = {"-udpportdest:49153"};
    const std::vector<std::string> head = CliLogHeadLines(gateway, udp, {"tessaron-cli"});
    EXPECT_EQ(head[2], "tags: none");
    EXPECT_EQ(head[3], "file: /srv/fw/demo.fct (given as fw/demo.fct), cannot be read");
    EXPECT_EQ(head[4], "place: gateway 192.168.0.100:49153, node 33, command flash");

    EXPECT_EQ(CliLogTailLines("", 0), (std::vector<std::string>{"reason: none", "exit code: 0 (ok)"}));
    EXPECT_EQ(CliLogTailLines("CPU 0 (ZQ1-M300) failed: erase", 1),
              (std::vector<std::string>{"reason: CPU 0 (ZQ1-M300) failed: erase", "exit code: 1 (failed)"}));
}

}  // namespace
