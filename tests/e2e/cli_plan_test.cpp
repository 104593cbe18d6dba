// tessaron-cli plan over a pseudo-terminal against tessaron-sim, in real time: a node where one
// CPU runs the file's image and two an older one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/programs.h"

namespace {

// The plan table's row of the CPU at the address, without its line end; empty if none.
std::string PlanRow(const std::string& output, const std::string& address) {
    const size_t table = output.find("Plan of a flash");
    size_t at = output.find("\n" + address + " ", table == std::string::npos ? output.size() : table);
    if (at == std::string::npos) {
        return "";
    }
    ++at;
    return output.substr(at, output.find('\n', at) - at);
}

TEST(CliPlan, OneCurrentTwoOldSaysSkipProgramProgramAndWritesNothing) {
    const std::string dir = "/tmp/tessaron-e2e-plan-" + std::to_string(getpid());
    const std::string old = MakeDemoContainer(dir + "/old", "281-3");
    ASSERT_FALSE(MakeDemoContainer(dir + "/new", "281-4").empty());
    ASSERT_FALSE(old.empty());
    const std::string file = dir + "/plan.fct";
    ASSERT_EQ(RunProgram("tessaron-mkfw",
                         {"container", "-o", file, dir + "/old/ZQ1-M300.bin", dir + "/new/ZQ1_N060.bin",
                          dir + "/new/VY5_M060.bin"},
                         30)
                  .exitCode,
              0);

    SimProgram sim(
        {"--node", "17", "--cpu", "ZQ1-M300", "--cpu", "ZQ1_N060", "--cpu", "VY5_M060", "--preload", old});
    ASSERT_FALSE(sim.Device().empty());
    const ProgramResult run =
        RunProgram("tessaron-cli", {"--port", sim.Device(), "--node", "17", "plan", file}, 120);

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(PlanRow(run.output, "0").find("skip (identical)"), std::string::npos) << run.output;
    EXPECT_NE(PlanRow(run.output, "18").find("P0281-03   P0281-04    program"), std::string::npos)
        << run.output;
    EXPECT_NE(PlanRow(run.output, "19").find("program"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("erasing"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FW FLASH: Target CPU"), std::string::npos) << run.output;
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
