// The run record's JSON line, the report file it is appended to, and the check of a report path
// made before anything is connected.

#include "cli_run_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli_exit.h"
#include "cli_options.h"
#include "cli_report_file.h"
#include "cli_run_collect.h"

namespace {

using nlohmann::json;

// Makes a fresh, uniquely named folder for each call, so tests running at the same time do not
// share report files. A failed mkdtemp gives an empty string.
std::string CliTempDir() {
    // mkdtemp writes the chosen name over the six X in place, so this has to be a writable array,
    // not a pointer to a literal. The returned pointer points into it, and the conversion to
    // std::string copies the name before the array goes out of scope.
    char pattern[] = "/tmp/tessaron-report-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? dir : "";
}

// Lines come back without their newline. A file that cannot be opened gives an empty vector, so
// callers check the count before they index.
std::vector<std::string> CliLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The base record the tests copy and then change. It sets no CPUs, tags, transfer or gateway, so a
// test that needs one of these adds it itself.
CliRunRecord CliFlashRecord() {
    CliRunRecord r;
    r.version = "0.7.0";
    r.run = "20261216T041000.250Z-3f9a1c2b";
    r.start = "2026-12-16T05:10:00.250+01:00";
    r.end = "2026-12-16T05:10:40.500+01:00";
    // Agrees with the two times above: from 05:10:00.250 to 05:10:40.500 is 40.25 s. A quarter is
    // exact in binary, so the test can compare it with plain equality.
    r.seconds = 40.25;
    r.host = "line-3";
    r.transport = "serial";
    r.port = "/dev/pts/3";
    r.node = 17;
    r.command = "flash";
    // 64 characters is the length of a SHA-256 written in hex.
    r.file = CliRunFile{"demo.fct", std::string(64, 'a'), "/srv/firmware/demo.fct", 24779};
    r.log = CliRunLog{"logs/SN-4711.log", "/srv/logs/SN-4711.log", ""};
    r.result = "failed";
    r.exitCode = 1;
    return r;
}

TEST(CliRunRecord, TopLevelFieldsAndTheirOrder) {
    const json j = json::parse(CliRunRecordLine(CliFlashRecord()));
    EXPECT_EQ(j["tool"], "tessaron-cli");
    EXPECT_EQ(j["version"], "0.7.0");
    EXPECT_EQ(j["run"], "20261216T041000.250Z-3f9a1c2b");
    EXPECT_EQ(j["start"], "2026-12-16T05:10:00.250+01:00");
    EXPECT_EQ(j["end"], "2026-12-16T05:10:40.500+01:00");
    EXPECT_EQ(j["seconds"], 40.25);
    EXPECT_EQ(j["host"], "line-3");
    EXPECT_EQ(j["transport"], "serial");
    EXPECT_EQ(j["port"], "/dev/pts/3");
    // The unused one of port and gateway is left out altogether, whereas an absent file, log or
    // transfer stays in the record as null.
    EXPECT_FALSE(j.contains("gateway"));
    EXPECT_EQ(j["node"], 17);
    EXPECT_EQ(j["command"], "flash");
    EXPECT_EQ(j["file"]["path"], "demo.fct");
    EXPECT_EQ(j["file"]["absolute"], "/srv/firmware/demo.fct");
    EXPECT_EQ(j["file"]["bytes"], 24779);
    EXPECT_EQ(j["file"]["sha256"], std::string(64, 'a'));
    EXPECT_EQ(j["log"],
              json({{"path", "logs/SN-4711.log"}, {"absolute", "/srv/logs/SN-4711.log"}, {"error", ""}}));
    EXPECT_TRUE(j["cpus"].is_array());
    EXPECT_TRUE(j["transfer"].is_null());  // nothing connected
    EXPECT_EQ(j["result"], "failed");
    EXPECT_EQ(j["exit_code"], 1);
    // A parsed json object keeps its keys sorted, so the order of the fields can only be checked
    // on the raw text. The record must also hold no newline, as the report file takes one record
    // per line.
    const std::string line = CliRunRecordLine(CliFlashRecord());
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // rfind with position 0 can match only at the start, so this is a prefix test: tool comes
    // first and version right after it.
    EXPECT_EQ(line.rfind("{\"tool\":\"tessaron-cli\",\"version\":", 0), 0u) << line;
    EXPECT_LT(line.find("\"run\":"), line.find("\"start\":"));
    CliRunRecord none = CliFlashRecord();
    none.log.reset();
    EXPECT_TRUE(json::parse(CliRunRecordLine(none))["log"].is_null());
}

TEST(CliRunRecord, GatewayInPlaceOfPortAndNoFile) {
    CliRunRecord r = CliFlashRecord();
    r.transport = "udp";
    r.port.clear();
    r.gateway = "192.168.0.100";
    r.command = "erase";
    r.file.reset();
    // The three values show up below in turn: false as the mode "four-byte", 0 as a null baud, and
    // true as fell_back.
    r.transfer = CliRunTransfer{false, 0, true};
    const json j = json::parse(CliRunRecordLine(r));
    EXPECT_EQ(j["transfer"]["mode"], "four-byte");
    EXPECT_TRUE(j["transfer"]["baud"].is_null());  // no line rate through the gateway
    EXPECT_EQ(j["transfer"]["fell_back"], true);
    EXPECT_EQ(j["gateway"], "192.168.0.100");
    EXPECT_FALSE(j.contains("port"));
    EXPECT_TRUE(j["file"].is_null());
}

// Each row pairs a result with the optional values it leaves behind. A value that is not known has
// to reach the JSON as null, not as an empty text or a zero CRC.
TEST(CliRunRecord, EachCpuAsItsResultLeftIt) {
    const struct {
        const char* result;
        std::optional<std::string> before, after;
        std::optional<uint32_t> expected, target;
        uint32_t bytes;
    } cases[] = {
        {"programmed", "P0281-02", "P0281-03", 0x1234ABCDu, 0x1234ABCDu, 123456},
        {"skipped-identical", "P0281-03", "P0281-03", 0x0000BEEFu, 0x0000BEEFu, 0},
        {"failed: CRC verification", std::nullopt, std::nullopt, 0x1234ABCDu, std::nullopt, 4096},
        {"not-reached", "P0281-02", "P0281-02", std::nullopt, std::nullopt, 0},
    };
    CliRunRecord r = CliFlashRecord();
    for (const auto& c : cases) {
        CliRunCpu cpu;
        // The size before the push_back gives addresses 0 to 3, which is why the check below can
        // compare the address with the loop index.
        cpu.address = static_cast<int>(r.cpus.size());
        cpu.name = "ZQ1-M300";
        cpu.device = "DEMO-3";
        cpu.bootloader = "0001-00";
        cpu.applicationBefore = c.before;
        cpu.applicationAfter = c.after;
        cpu.crc32Expected = c.expected;
        cpu.crc32Target = c.target;
        cpu.bytesWritten = c.bytes;
        cpu.seconds = 0.34;
        cpu.retries = 1;
        cpu.result = c.result;
        r.cpus.push_back(cpu);
    }
    const json j = json::parse(CliRunRecordLine(r));
    ASSERT_EQ(j["cpus"].size(), std::size(cases));
    auto textOrNull = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
    // CRCs are texts of eight upper-case hex digits with leading zeros, so 0xBEEF is expected as
    // "0x0000BEEF". The 0 formatted for a missing value is thrown away, and null is returned
    // instead.
    auto crcOrNull = [](const std::optional<uint32_t>& v) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", v ? *v : 0u);
        return v ? json(text) : json(nullptr);
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const json& cpu = j["cpus"][i];
        SCOPED_TRACE(cases[i].result);
        EXPECT_EQ(cpu["address"], i);
        EXPECT_EQ(cpu["name"], "ZQ1-M300");
        EXPECT_EQ(cpu["device"], "DEMO-3");
        EXPECT_EQ(cpu["bootloader"], "0001-00");
        EXPECT_EQ(cpu["application_before"], textOrNull(cases[i].before));
        EXPECT_EQ(cpu["application_after"], textOrNull(cases[i].after));
        EXPECT_EQ(cpu["crc32_expected"], crcOrNull(cases[i].expected));
        EXPECT_EQ(cpu["crc32_target"], crcOrNull(cases[i].target));
        EXPECT_EQ(cpu["bytes_written"], cases[i].bytes);
        EXPECT_EQ(cpu["seconds"], 0.34);
        EXPECT_EQ(cpu["retries"], 1);
        EXPECT_EQ(cpu["result"], cases[i].result);
    }
    // A literal, so that the format is also pinned without the helper that builds the expected
    // texts above.
    EXPECT_EQ(j["cpus"][0]["crc32_expected"], "0x1234ABCD");
}

// Tags are the operator's text: whatever they hold stays a string of the record, on one line.
TEST(CliRunRecord, TagsStayStringsInTheirOrder) {
    CliRunRecord r = CliFlashRecord();
    // The second value, written without escaping, would close its own string and add a field x to
    // the record. The keys are deliberately out of alphabetical order: sorted, they would run a,
    // note, order, serial, and the position checks below would fail.
    r.tags = {{"serial", "SN-4711"},
              {"order", "A\"1\",\"x\":{\"y\":2}"},
              {"note", "back\\slash /slash"},
              {"a", ""}};
    const std::string line = CliRunRecordLine(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const json j = json::parse(line);
    ASSERT_TRUE(j["tags"].is_object());
    ASSERT_EQ(j["tags"].size(), r.tags.size());
    for (const auto& [key, value] : r.tags) {
        EXPECT_EQ(j["tags"][key], value) << key;
    }
    EXPECT_FALSE(j.contains("x")) << "a tag never adds a field";
    const size_t serial = line.find("\"serial\"");
    EXPECT_LT(serial, line.find("\"order\""));
    EXPECT_LT(line.find("\"order\""), line.find("\"note\""));
    // With no tags, empty() holds for an empty object and for null alike.
    EXPECT_TRUE(json::parse(CliRunRecordLine(CliFlashRecord()))["tags"].empty());
}

TEST(CliRunRecord, UtcTimesEndInZ) {
    EXPECT_EQ(CliUtcText(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(CliUtcText(1797394200), "2026-12-16T04:10:00Z");
}

// start and end: the station's local time to the millisecond, with its offset from UTC.
TEST(CliRunRecord, LocalTimesWithMillisecondsAndOffset) {
    // Copied into a string because setenv may invalidate the pointer getenv returned. hadZone is
    // kept apart so that an unset TZ can be told from one set to an empty text.
    const std::string zone = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
    const bool hadZone = std::getenv("TZ") != nullptr;
    const auto when = std::chrono::system_clock::from_time_t(1797394200) + std::chrono::milliseconds(250);
    // In a POSIX TZ text the sign is the reverse of the ISO offset: CET-1 lies east of Greenwich
    // and prints +01:00, EST5 lies west and prints -05:00. For EST5, 04:10 UTC less five hours is
    // 23:10 on the day before, so the date has to move too.
    const struct {
        const char* tz;
        const char* text;
    } cases[] = {
        {"UTC0", "2026-12-16T04:10:00.250+00:00"},
        {"CET-1", "2026-12-16T05:10:00.250+01:00"},
        {"IST-5:30", "2026-12-16T09:40:00.250+05:30"},
        {"EST5", "2026-12-15T23:10:00.250-05:00"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        // The C library takes over a changed TZ at tzset; localtime_r need not look at the
        // variable again by itself.
        tzset();
        EXPECT_EQ(CliLocalTimeText(when), c.text) << c.tz;
    }
    // The environment belongs to the whole process, so the old zone is put back for the tests that
    // run after this one.
    if (hadZone) {
        setenv("TZ", zone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    // Rounded in one step: going by way of 0.345 would end at 0.35.
    EXPECT_EQ(CliTwoDecimals(0.3449), 0.34);
    EXPECT_EQ(CliTwoDecimals(12.0), 12.0);
}

TEST(CliReportFile, AppendsWholeLinesEachValidJson) {
    const std::string dir = CliTempDir();
    const std::string path = dir + "/runs.jsonl";
    EXPECT_EQ(CliAppendReportLine(path, CliRunRecordLine(CliFlashRecord())), "");
    EXPECT_EQ(CliAppendReportLine(path, CliRunRecordLine(CliFlashRecord())), "");
    const std::vector<std::string> lines = CliLines(path);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_EQ(json::parse(line)["node"], 17);
    }
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // A new report gets mode 0644 less the umask; with a umask of 027 that is 0640. The umask can
    // only be read by setting it, so the lambda sets 0 and puts the old value back at once.
    EXPECT_EQ(
        info.st_mode & 0777, 0644 & ~[] {
            const mode_t mask = umask(0);
            umask(mask);
            return mask;
        }());
}

TEST(CliReportFile, RunsAppendingAtOnceNeverMixTheirLines) {
    const std::string path = CliTempDir() + "/runs.jsonl";
    CliRunRecord big = CliFlashRecord();
    big.cpus.resize(8);  // a line longer than a pipe's atomic write
    for (CliRunCpu& cpu : big.cpus) {
        cpu.name = std::string(200, 'x');
        cpu.result = "programmed";
    }
    constexpr int writers = 4;
    constexpr int linesEach = 50;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // w is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below before the file is read.
        threads.emplace_back([&, w] {
            CliRunRecord r = big;
            r.node = w;
            const std::string line = CliRunRecordLine(r);
            for (int i = 0; i < linesEach; ++i) {
                // Inside the lambda a failed ASSERT ends only this writer; the missing lines then
                // show in the total of 200 below.
                ASSERT_EQ(CliAppendReportLine(path, line), "");
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const std::vector<std::string> lines = CliLines(path);
    ASSERT_EQ(lines.size(), static_cast<size_t>(writers * linesEach));
    // Counted per writer through the node number 0 to 3, so a lost line of one writer cannot be
    // hidden by a doubled line of another.
    int perWriter[writers] = {};
    for (const std::string& line : lines) {
        const json j = json::parse(line);  // throws on a mixed line
        ++perWriter[j["node"].get<int>()];
    }
    for (int count : perWriter) {
        EXPECT_EQ(count, linesEach);
    }
}

TEST(CliReportFile, PathCheckRefusesWhatCannotBeWritten) {
    const std::string dir = CliTempDir();
    const std::string existing = dir + "/old.jsonl";
    // The temporary stream creates the empty file and closes it at the end of the statement.
    std::ofstream(existing) << "";
    const std::string readOnly = dir + "/ro";
    mkdir(readOnly.c_str(), 0555);
    const bool root = geteuid() == 0;  // root writes anywhere
    const struct {
        std::string path;
        const char* reason;  // empty = writable
    } cases[] = {
        {dir + "/new.jsonl", ""},
        {existing, ""},
        {dir + "/missing/runs.jsonl", "No such file or directory"},
        {dir, "is a directory"},
        {existing + "/runs.jsonl", "Not a directory"},
        {readOnly + "/runs.jsonl", root ? "" : "Permission denied"},
    };
    // The reasons are the system's own error texts. A regular file used as a folder gives "Not a
    // directory", which differs from a folder that is missing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CliCheckReportPath(c.path), c.reason);
    }
    struct stat info {};
    EXPECT_NE(stat((dir + "/new.jsonl").c_str(), &info), 0) << "the check leaves no file behind";
}

// A record that no report file took is never a silent success: a good run ends with its own
// class, a failed one keeps its own.
TEST(CliReportFile, ARecordNotWrittenAfterTheRunHasItsOwnClass) {
    const struct {
        CliOutcome outcome;
        int exitCode;
    } cases[] = {
        {{}, CLI_EXIT_RECORD},
        {{CLI_CAUSE_RUN, "CPU 0 (ZQ1-M300) failed: erase"}, CLI_EXIT_FAILED},
        {{CLI_CAUSE_FILE_NOT_FOR_NODE, "file refused"}, CLI_EXIT_FILE_REFUSED},
        {{CLI_CAUSE_INTERRUPT, "aborted by user"}, CLI_EXIT_INTERRUPTED},
    };
    for (const auto& c : cases) {
        const std::string dir = CliTempDir();
        // Clean-up sits in a destructor so that the folder goes away even when an ASSERT leaves
        // the test early.
        const struct Removed {
            std::string dir;
            ~Removed() { std::filesystem::remove_all(dir); }
        } removed{dir};
        CliOptions o;
        o.command = "connect";
        o.port = "sim";
        o.node = "17";
        o.reports = {dir + "/kept.jsonl", dir + "/gone/runs.jsonl"};
        // The folder has to exist while the path is checked and the record begun, so that only the
        // write at the end fails. rmdir removes empty folders only, so the check must leave
        // nothing in it.
        mkdir((dir + "/gone").c_str(), 0755);
        ASSERT_EQ(CliCheckReportPath(o.reports[1]), "");
        CliRecordBegin(o);
        rmdir((dir + "/gone").c_str());  // the folder goes away while the run goes on
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(CliRecordFinish(c.outcome), c.exitCode) << c.outcome.reason;
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(stderrText,
                  "tessaron-cli: cannot write the report " + o.reports[1] + ": No such file or directory\n");
        // The other report still has the run, with the class of the run itself.
        const std::vector<std::string> kept = CliLines(o.reports[0]);
        ASSERT_EQ(kept.size(), 1u);
        // The kept line carries the run's own class, while the process may exit with another: in
        // the first case the run was good, yet CliRecordFinish returns CLI_EXIT_RECORD because of
        // the lost report.
        EXPECT_EQ(json::parse(kept[0])["exit_code"], CliExitClass(c.outcome.cause));
        EXPECT_EQ(json::parse(kept[0])["reason"], c.outcome.reason);
    }
}

TEST(CliRunRecord, OutputOptions) {
    const char* argv[] = {"tessaron-cli", "--report", "a.jsonl", "--json",   "--port",  "sim",
                          "--node",       "17",       "--quiet", "--report", "b.jsonl", "connect"};
    const CliOptions o = CliParseOptions(static_cast<int>(std::size(argv)), argv);
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.quiet);
    std::vector<std::string> reports = o.reports;
    // Sorted first, so the test asks only that both --report values are kept, not in which order.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{"a.jsonl", "b.jsonl"}));
    const char* plain[] = {"tessaron-cli", "--port", "sim", "--node", "17", "connect"};
    const CliOptions none = CliParseOptions(static_cast<int>(std::size(plain)), plain);
    EXPECT_FALSE(none.json);
    EXPECT_FALSE(none.quiet);
    EXPECT_TRUE(none.reports.empty());
}

TEST(CliRunCollect, FileSha256) {
    const std::string path = CliTempDir() + "/abc.bin";
    std::ofstream(path) << "abc";
    // The published SHA-256 test value for the three bytes "abc"; the stream above wrote no
    // newline after them.
    EXPECT_EQ(CliFileSha256(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(CliFileSha256(path + ".missing"), "");
    const std::string pipe = path + ".pipe";
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(CliFileSha256(pipe), "") << "not waited on";
    // The path cut at its last slash is the folder itself, which has no contents to hash and gives
    // an empty text as well.
    EXPECT_EQ(CliFileSha256(path.substr(0, path.rfind('/'))), "");
}

}  // namespace
