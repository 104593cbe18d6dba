// Log files of kinds only POSIX systems have: refused by name, nothing written; and a log whose
// disk fills up during the run (a file-size limit of the child process plays the full disk).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli_exit.h"
#include "cli_log_file.h"
#include "cli_options.h"
#include "cli_run_collect.h"
#include "support/temp_folder.h"

namespace {

TEST(CliLogFilePosix, APipeAndADeviceAreRefused) {
    const std::filesystem::path dir = TestTempFolder("tessaron-log");
    const std::string pipe = (dir / "pipe.log").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/null"), std::string("/dev/full")}) {
        EXPECT_EQ(CliLogOpen(path), "not a regular file") << path;
    }
    EXPECT_EQ(CliLogOpen((dir / "missing" / "unit.log").string()), "No such file or directory");
    CliLogClose();
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A log that fills up its disk in the middle of a run: the first write that fails is told on
// stderr at once and nothing more is written; the run's record says why, and a good run exits 6
// as for a record not written. The disk is full as far as the child's file-size limit goes.
TEST(CliLogFilePosix, AWriteThatFailsMidRunIsToldAndMakesAGoodRunExitSix) {
    const std::filesystem::path dir = TestTempFolder("tessaron-log");
    const std::string log = (dir / "unit.log").string();
    const std::string report = (dir / "runs.jsonl").string();
    const std::string errors = (dir / "stderr.txt").string();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen(errors.c_str(), "w", stderr);
        const auto leave = [](int code) {
            std::fflush(nullptr);
            _exit(code);
        };
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        CliOptions o;
        o.command = "connect";
        o.port = "sim";
        o.node = "17";
        o.logFile = log;
        o.reports = {report};
        if (!CliLogOpen(log).empty()) {
            leave(10);
        }
        CliRecordBegin(o);
        for (int i = 0; i < 100 && CliLogProblem().empty(); ++i) {
            CliLogLine(std::string(100, 'x'));
        }
        if (CliLogProblem() != "File too large") {
            leave(11);
        }
        CliLogLine("nothing more is written");
        leave(CliRecordFinish({}) == CLI_EXIT_RECORD ? 0 : 12);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(errors);
    std::stringstream told;
    told << in.rdbuf();
    EXPECT_EQ(told.str(), "tessaron-cli: cannot write the log " + log + ": File too large\n");
    EXPECT_LE(std::filesystem::file_size(log), 4096u);
    std::ifstream records(report);
    std::string line;
    ASSERT_TRUE(std::getline(records, line));
    const nlohmann::json record = nlohmann::json::parse(line);
    EXPECT_EQ(record["log"]["path"], log);
    EXPECT_EQ(record["log"]["error"], "File too large");
    EXPECT_EQ(record["result"], "ok");
    EXPECT_EQ(record["exit_code"], CLI_EXIT_RECORD);
    std::filesystem::remove_all(dir);
}

}  // namespace
