// tessaron-cli's run records against tessaron-sim over a pseudo-terminal, in real time: a flash
// appends one JSON line that agrees with the node, a second flash appends a line of skips, a run
// stopped by Ctrl-C still writes its record, and a report file that cannot be written is refused
// before anything is connected.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"

namespace {

using nlohmann::json;

const std::vector<std::string> kNode{"--node",   "17",    "--cpu",    "ZQ1-M300", "--cpu",
                                     "ZQ1_N060", "--cpu", "VY5_M060", "--dump"};

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Sha256Of(const std::string& path) {
    FILE* pipe = popen(("sha256sum " + path).c_str(), "r");
    char text[65] = {};
    const size_t read = pipe != nullptr ? std::fread(text, 1, 64, pipe) : 0;
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return std::string(text, read);
}

// What the simulated node's dump says of the CPU at an address: "P0281-03 0x1234ABCD" (its
// application's version and the CRC-32 it computes over it), or empty.
std::string DumpOf(const std::string& dump, int address) {
    const size_t at = dump.find("address " + std::to_string(address) + ":");
    const size_t app = dump.find("application at", at);
    if (at == std::string::npos || app == std::string::npos) {
        return "";
    }
    unsigned start = 0, major = 0, minor = 0, length = 0, header = 0, computed = 0;
    if (std::sscanf(dump.c_str() + app,
                    "application at 0x%X: P%04u-%02u, length %u, header CRC32 0x%X, computed 0x%X", &start,
                    &major, &minor, &length, &header, &computed) != 6) {
        return "";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "P%04u-%02u 0x%08X", major, minor, computed);
    return text;
}

// tessaron-cli run until its output holds `waitFor`, then sent one signal; its end awaited.
int RunInterrupted(const std::vector<std::string>& args, const std::string& waitFor, std::string& output,
                   int signal) {
    char outPath[] = "/tmp/tessaron-rep-XXXXXX";
    const int out = mkstemp(outPath);
    const pid_t pid = ProgramStart("tessaron-cli", args, out);
    close(out);
    int status = 0;
    bool sent = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::ifstream in(outPath);
        std::stringstream text;
        text << in.rdbuf();
        if (!sent && text.str().find(waitFor) != std::string::npos) {
            kill(pid, signal);
            sent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    unlink(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RunRecords : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/tessaron-e2e-report-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        container_ = MakeDemoContainer(dir_);
        ASSERT_FALSE(container_.empty());
        report_ = dir_ + "/runs.jsonl";
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    std::string dir_;
    std::string container_;
    std::string report_;
};

TEST_F(RunRecords, AFlashRecordAgreesWithTheNodeAndASecondFlashRecordsSkips) {
    SimProgram sim(kNode);
    ASSERT_FALSE(sim.Device().empty());
    const std::vector<std::string> flash{"--port",   sim.Device(), "--node", "17",
                                         "--report", report_,      "flash",  container_};
    // The first as a station runs it: the unit's tags, its log, and a reset at the end.
    std::vector<std::string> station = flash;
    const std::string log = dir_ + "/unit.log";
    station.insert(station.end(),
                   {"--tag", "serial=SN-4711", "--tag", "order=A\"7\"", "--log", log, "--reset"});
    const ProgramResult first = RunProgram("tessaron-cli", station, 120);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // The second run prints only its record, and appends it to the same file as well.
    std::vector<std::string> quiet = flash;
    quiet.insert(quiet.begin(), {"--quiet", "--json"});
    const ProgramResult second = RunProgram("tessaron-cli", quiet, 120);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const std::string dump = sim.Stop();

    const std::vector<std::string> lines = Lines(report_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(second.output, lines[1] + "\n");
    const json run = json::parse(lines[0]);
    EXPECT_EQ(run["tool"], "tessaron-cli");
    EXPECT_EQ(run["transport"], "serial");
    EXPECT_EQ(run["port"], sim.Device());
    EXPECT_EQ(run["node"], 17);
    EXPECT_EQ(run["command"], "flash");
    EXPECT_EQ(run["file"]["path"], container_);
    EXPECT_EQ(run["file"]["sha256"], Sha256Of(container_));
    EXPECT_EQ(run["result"], "ok");
    EXPECT_EQ(run["reason"], "");
    EXPECT_EQ(run["exit_code"], 0);
    EXPECT_EQ(run["tags"], json({{"serial", "SN-4711"}, {"order", "A\"7\""}}));
    EXPECT_EQ(json::parse(lines[1])["tags"], json::object());
    EXPECT_EQ(run["reset"], "ok");
    EXPECT_GT(run["connect_seconds"].get<double>(), 0.0);
    EXPECT_LT(run["connect_seconds"].get<double>(), 120.0);
    // The log opens with the run's id, its command line, tags, file and place, and ends with the
    // reason and the exit code; between them every line the console had, each stamped, and the
    // trace: answers dropped as late and sends that brought no good answer (a loaded machine can
    // make the first wait too short; the connect's probes of empty addresses go unanswered).
    const std::vector<std::string> logged = Lines(log);
    ASSERT_GT(logged.size(), 10u);
    const std::regex stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z .*$)");
    std::vector<std::string> texts;
    for (const std::string& line : logged) {
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        texts.push_back(line.substr(25));
    }
    EXPECT_EQ(texts[0],
              "tessaron-cli " + run["version"].get<std::string>() + ", run " + run["run"].get<std::string>());
    EXPECT_EQ(texts[1].rfind("command line: tessaron-cli --port " + sim.Device() + " --node 17 --report ", 0),
              0u)
        << texts[1];
    EXPECT_EQ(texts[2], "tags: serial=SN-4711, order=A\"7\"");
    EXPECT_EQ(texts[3], "file: " + container_ + ", " + std::to_string(run["file"]["bytes"].get<long>()) +
                            " bytes, SHA-256 " + Sha256Of(container_));
    EXPECT_EQ(texts[4], "place: port " + sim.Device() + " (COM1), node 17, command flash");
    EXPECT_EQ(texts[texts.size() - 2], "reason: none");
    EXPECT_EQ(texts.back(), "exit code: 0 (ok)");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Reset: OK"), texts.end()) << "the summary is in the log";
    for (size_t i = 5; i + 2 < texts.size(); ++i) {
        if (texts[i].rfind("trace: ", 0) == 0) {
            EXPECT_EQ(first.output.find(texts[i]), std::string::npos) << texts[i];
            continue;
        }
        EXPECT_NE(first.output.find(texts[i]), std::string::npos) << texts[i];
    }
    EXPECT_EQ(run["log"]["path"], log);
    EXPECT_EQ(run["log"]["absolute"], log);
    EXPECT_EQ(run["log"]["error"], "");
    EXPECT_EQ(run["file"]["absolute"], container_);
    const std::regex local(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
    EXPECT_TRUE(std::regex_match(run["start"].get<std::string>(), local)) << run["start"];
    EXPECT_TRUE(std::regex_match(run["end"].get<std::string>(), local)) << run["end"];
    EXPECT_GT(run["seconds"].get<double>(), run["connect_seconds"].get<double>());
    EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                           [](const std::string& line) {
                               return line.find("FW FLASH: FINISHED O.K.") != std::string::npos;
                           }),
              logged.end());
    EXPECT_LE(run["start"].get<std::string>(), run["end"].get<std::string>());
    EXPECT_EQ(run["transfer"]["mode"], "block");
    EXPECT_EQ(run["transfer"]["baud"], 38400);
    EXPECT_EQ(run["transfer"]["fell_back"], false);
    ASSERT_EQ(run["cpus"].size(), 3u);
    const json skip = json::parse(lines[1]);
    ASSERT_EQ(skip["cpus"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const json& cpu = run["cpus"][i];
        SCOPED_TRACE(cpu.dump());
        EXPECT_EQ(cpu["result"], "programmed");
        EXPECT_TRUE(cpu["application_before"].is_null());  // the simulated node starts blank
        EXPECT_GT(cpu["bytes_written"].get<int>(), 0);
        EXPECT_EQ(cpu["crc32_expected"], cpu["crc32_target"]);
        const std::string node = DumpOf(dump, cpu["address"].get<int>());
        EXPECT_EQ(cpu["application_after"].get<std::string>() + " " + cpu["crc32_target"].get<std::string>(),
                  node);
        const json& again = skip["cpus"][i];
        EXPECT_EQ(again["result"], "skipped-identical");
        EXPECT_EQ(again["application_before"], cpu["application_after"]);
        EXPECT_EQ(again["crc32_target"], cpu["crc32_target"]);
        EXPECT_EQ(again["bytes_written"], 0);
    }
}

TEST_F(RunRecords, CtrlCOrSigtermDuringProgrammingStillWritesTheRecord) {
    // A first image of 64 blocks: long enough to be stopped within.
    const std::string first = dir_ + "/long/ZQ1-M300.bin";
    const std::string container = dir_ + "/long.fct";
    std::system(("mkdir -p " + dir_ + "/long").c_str());
    ASSERT_EQ(RunProgram("tessaron-mkfw",
                         {"image", "-o", first, "--cpu", "ZQ1-M300", "--fw", "281-3", "--erase",
                          "0x4000:0x10000", "--demo-app", "0x4000:0x8000:1"},
                         30)
                  .exitCode,
              0);
    ASSERT_EQ(
        RunProgram("tessaron-mkfw",
                   {"container", "-o", container, first, dir_ + "/ZQ1_N060.bin", dir_ + "/VY5_M060.bin"}, 30)
            .exitCode,
        0);
    // Ctrl-C and SIGTERM each say how the run was stopped, on stderr, in the record and for the CPU.
    const struct {
        int signal;
        const char* words;
    } cases[] = {{SIGINT, "interrupted by the operator"}, {SIGTERM, "terminated"}};
    for (const auto& c : cases) {
        SimProgram sim(kNode);
        ASSERT_FALSE(sim.Device().empty());
        std::filesystem::remove(report_);
        std::string output;
        const int exitCode =
            RunInterrupted({"--port", sim.Device(), "--node", "17", "--report", report_, "flash", container},
                           "FW FLASH: Target CPU = ZQ1-M300\n", output, c.signal);
        EXPECT_EQ(exitCode, 5) << output;
        EXPECT_NE(output.find(std::string("\ntessaron-cli: ") + c.words + "\n"), std::string::npos) << output;
        const std::vector<std::string> lines = Lines(report_);
        ASSERT_EQ(lines.size(), 1u) << output;
        const json run = json::parse(lines[0]);
        EXPECT_EQ(run["result"], "interrupted");
        EXPECT_EQ(run["reason"], c.words);
        EXPECT_EQ(run["exit_code"], 5);
        ASSERT_EQ(run["cpus"].size(), 3u);
        EXPECT_EQ(run["cpus"][0]["result"], std::string("failed: ") + c.words);
        EXPECT_EQ(run["cpus"][1]["result"], "not-reached");
        EXPECT_EQ(run["cpus"][2]["result"], "not-reached");
    }
}

// A log whose disk fills up in the middle of the run (a file-size limit plays the full disk):
// told at once on stderr, the record says why, and the run that went well exits 6.
TEST_F(RunRecords, ALogThatFillsItsDiskIsToldAndTheRunExitsSix) {
    const std::string log = dir_ + "/unit.log";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit limit{1500, 1500};
        setrlimit(RLIMIT_FSIZE, &limit);
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        const std::string program = ProgramPath("tessaron-cli");
        execl(program.c_str(), program.c_str(), "--json", "--log", log.c_str(), "info", container_.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 6) << output;
    const std::string told = "tessaron-cli: cannot write the log " + log + ": File too large\n";
    ASSERT_NE(output.find(told), std::string::npos) << output;
    EXPECT_EQ(output.find(told), output.rfind(told)) << "told once: " << output;
    const size_t record = output.rfind("{\"tool\"");
    ASSERT_NE(record, std::string::npos) << output;
    const json run = json::parse(output.substr(record, output.find('\n', record) - record));
    EXPECT_EQ(run["log"]["error"], "File too large");
    EXPECT_EQ(run["result"], "ok");
    EXPECT_EQ(run["exit_code"], 6);
    EXPECT_LE(std::filesystem::file_size(log), 1500u);
}

// A report or log that could swallow the run's lines, or hold the run for good, is refused in
// one line before anything is connected.
TEST_F(RunRecords, AReportOrLogThatCannotBeWrittenIsRefusedBeforeConnecting) {
    const std::string missing = dir_ + "/no-such-dir/runs.jsonl";
    const std::string pipe = dir_ + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* option;
        std::string path;
        const char* what;
        const char* why;
    } cases[] = {
        {"--report", missing, "report", "No such file or directory"},
        {"--report", "/dev/full", "report", "not a regular file"},
        {"--report", pipe, "report", "not a regular file"},
        {"--log", missing, "log", "No such file or directory"},
        {"--log", pipe, "log", "not a regular file"},
        {"--log", dir_, "log", "is a directory"},
        {"--log", "/dev/full", "log", "not a regular file"},
    };
    for (const auto& c : cases) {
        const ProgramResult run =
            RunProgram("tessaron-cli", {"--port", "sim", "--node", "17", c.option, c.path, "connect"}, 30);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output, std::string("tessaron-cli: cannot write the ") + c.what + " " + c.path + ": " +
                                  c.why + "\n");
    }
}

}  // namespace
