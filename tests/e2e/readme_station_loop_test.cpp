// The README's station loop runs as printed: two simulated units side by side, each pass with its
// own serial numbers, in real time. The block is taken from README.md and run by bash in a folder
// of its own, where build/app holds the built programs and scripts/ the sources' scripts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/programs.h"
#include "support/temp_folder.h"

namespace {

// The first sh block after the paragraph that introduces the station loop.
std::string StationLoop() {
    const std::string readme = ProgramReadText(std::string(TESSARON_SOURCE_DIR) + "/README.md");
    const size_t intro = readme.find("A station loop that keeps the log and the record of every unit");
    const size_t start = readme.find("```sh\n", intro);
    const size_t end = readme.find("```\n", start + 6);
    if (intro == std::string::npos || start == std::string::npos || end == std::string::npos) {
        return "";
    }
    return readme.substr(start + 6, end - start - 6);
}

// Runs the script with bash in `dir`, in a process group of its own, which is ended afterwards
// (the simulators too, should the script stop before it kills them); returns what it printed.
std::string RunScript(const std::filesystem::path& dir, int timeoutSeconds, int& exitCode) {
    const std::string out = (dir / "out.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0 || freopen(out.c_str(), "w", stdout) == nullptr) {
            _exit(126);
        }
        dup2(1, 2);
        execlp("bash", "bash", "station.sh", static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-pid, SIGTERM);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ProgramReadText(out);
}

TEST(ReadmeStationLoop, RunsAsPrinted) {
    const std::string script = StationLoop();
    ASSERT_NE(script.find("--tag \"$a:serial=$s1\""), std::string::npos) << script;
    const std::filesystem::path dir = TestTempFolder("tessaron-station");
    struct Removed {
        std::filesystem::path dir;
        ~Removed() { std::filesystem::remove_all(dir); }
    } removed{dir};
    std::filesystem::create_directories(dir / "build");
    std::filesystem::create_directory_symlink(ProgramPath(""), dir / "build" / "app");
    std::filesystem::create_directory_symlink(std::string(TESSARON_SOURCE_DIR) + "/scripts", dir / "scripts");
    std::ofstream(dir / "station.sh") << script;

    int exitCode = -1;
    const std::string output = RunScript(dir, 600, exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("PASS SN-4711 SN-4712\n"), std::string::npos) << output;
    EXPECT_NE(output.find("PASS SN-4713 SN-4714\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;

    // A record per unit with its own serial number, its log, and its run id at the head of a run
    // in that log.
    std::ifstream records(dir / "logs" / "runs.jsonl");
    std::set<std::string> serials;
    for (std::string line; std::getline(records, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        EXPECT_EQ(record["result"], "ok") << line;
        EXPECT_EQ(record["tags"]["station"], "L2");
        serials.insert(record["tags"]["serial"].get<std::string>());
        const std::string log = ProgramReadText((dir / record["log"]["path"].get<std::string>()).string());
        EXPECT_NE(log.find(" tessaron-cli " + record["version"].get<std::string>() + ", run " +
                           record["run"].get<std::string>() + "\n"),
                  std::string::npos)
            << record["log"]["path"];
    }
    EXPECT_EQ(serials, (std::set<std::string>{"SN-4711", "SN-4712", "SN-4713", "SN-4714"}));
}

}  // namespace
