// Several nodes in one call, in real time: two simulated nodes on two pseudo-terminals side by
// side, and three nodes behind one simulated gateway one after the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"

namespace {

const std::vector<std::string> kThreeCpus{"--cpu", "ZQ1-M300", "--cpu", "ZQ1_N060", "--cpu", "VY5_M060"};

std::vector<std::string> SimArgs(std::vector<std::string> args) {
    args.insert(args.end(), kThreeCpus.begin(), kThreeCpus.end());
    return args;
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

class SeveralNodes : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/tessaron-e2e-multi-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    // Every line before the table names where it ran, one of `places`; each place flashed its
    // node to the end; the table ends the output with a row per place.
    static void ExpectEveryLinePrefixed(const std::string& output, const std::vector<std::string>& places) {
        const size_t table = output.rfind("\nNode runs:\n");
        ASSERT_NE(table, std::string::npos) << output;
        std::istringstream log(output.substr(0, table));
        std::string line;
        while (std::getline(log, line)) {
            bool placed = false;
            for (const std::string& place : places) {
                placed = placed || line.rfind(place, 0) == 0;
            }
            EXPECT_TRUE(placed) << "'" << line << "'";
        }
        for (const std::string& place : places) {
            EXPECT_NE(output.find(place + "FW FLASH: FINISHED O.K."), std::string::npos) << place << output;
        }
        // A blank line, the title, the heading, then one row per node run: ok, its CPUs programmed.
        std::istringstream rows(output.substr(table + 1));
        std::vector<std::string> lines;
        while (std::getline(rows, line)) {
            lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), places.size() + 2) << output.substr(table);
        for (size_t i = 2; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find("  ok  "), std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find(" 0 programmed, "), std::string::npos) << lines[i];
            EXPECT_EQ(Count(lines[i], " programmed"), 3u) << lines[i];
        }
    }

    std::string dir_;
};

TEST_F(SeveralNodes, TwoPseudoTerminalsAreFlashedSideBySide) {
    const std::string container = MakeDemoContainer(dir_);
    ASSERT_FALSE(container.empty());
    SimProgram a(SimArgs({"--node", "17"}));
    SimProgram b(SimArgs({"--node", "17"}));
    ASSERT_FALSE(a.Device().empty());
    ASSERT_FALSE(b.Device().empty());

    const std::string report = dir_ + "/runs.jsonl";
    const ProgramResult run =
        RunProgram("tessaron-cli",
                   {"--port", a.Device(), "--port", b.Device(), "--node", "17", "--log", dir_ + "/L2.log",
                    "--tag", "station=L2", "--tag", a.Device() + ":serial=SN-4711", "--tag",
                    b.Device() + ":serial=SN-4712", "--report", report, "flash", container},
                   300);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectEveryLinePrefixed(run.output, {"[" + a.Device() + "] ", "[" + b.Device() + "] "});
    // Each unit's record has its own serial number, its log and the run id its log begins with.
    std::ifstream records(report);
    int units = 0;
    for (std::string line; std::getline(records, line); ++units) {
        const nlohmann::json record = nlohmann::json::parse(line);
        const bool first = record["port"] == a.Device();
        EXPECT_EQ(record["tags"],
                  nlohmann::json({{"station", "L2"}, {"serial", first ? "SN-4711" : "SN-4712"}}));
        std::ifstream log(record["log"]["path"].get<std::string>());
        std::string head;
        std::getline(log, head);
        EXPECT_NE(head.find(", run " + record["run"].get<std::string>()), std::string::npos) << head;
    }
    EXPECT_EQ(units, 2);
    // A log per unit, named by its line: each holds its own run only.
    for (const std::string& device : {a.Device(), b.Device()}) {
        std::string place = device.substr(1);
        std::replace(place.begin(), place.end(), '/', '_');
        std::ifstream in(dir_ + "/L2." + place + ".log");
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_EQ(Count(log.str(), "FW FLASH: FINISHED O.K."), 1u) << place << "\n" << log.str();
        EXPECT_EQ(Count(log.str(), "CONNECT: COM " + std::string(device == a.Device() ? "1" : "2")),
                  Count(log.str(), "CONNECT: COM "))
            << log.str();
    }
    EXPECT_NE(run.output.find("[" + b.Device() + "] CONNECT: COM 2: connection succesful !"),
              std::string::npos)
        << run.output;
}

TEST_F(SeveralNodes, ThreeNodesBehindOneGatewayAreFlashedOneAfterTheOther) {
    const std::string container = MakeDemoContainer(dir_);
    ASSERT_FALSE(container.empty());
    SimProgram sim(SimArgs({"--udp", "127.0.0.1:0", "--node", "17,33,49", "--dump"}));
    ASSERT_FALSE(sim.Port().empty());

    // The CPUs named for the first node are at the same places on every node (34, 35; 50, 51).
    const ProgramResult run =
        RunProgram("tessaron-cli",
                   {"--udp", "127.0.0.1", "-udpportdest:" + sim.Port(), "--node", "17,33,49", "--cpus",
                    "0,18,19", "--no-device-check", "flash", container},
                   600);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectEveryLinePrefixed(run.output,
                            {"[127.0.0.1 node 17] ", "[127.0.0.1 node 33] ", "[127.0.0.1 node 49] "});
    // Each node's memory now holds the firmware; the simulator names every node in its dump.
    const std::string dump = sim.Stop();
    for (const char* node : {"node 17:", "node 33:", "node 49:"}) {
        EXPECT_NE(dump.find(node), std::string::npos) << dump;
    }
    EXPECT_EQ(Count(dump, "(match)"), 9u) << dump;  // three CPUs on each of three nodes
}

}  // namespace
