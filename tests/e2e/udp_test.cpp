// The programs over a loopback Ethernet gateway, in real time.

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/programs.h"

namespace {

class Gateway : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/tessaron-e2e-udp-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    static std::vector<std::string> Node(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--udp",   "127.0.0.1:0", "--node",   "17",      "--cpu",
                                      "ZQ1-M300", "--cpu",       "ZQ1_N060", "--cpu", "VY5_M060"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    static ProgramResult Cli(const SimProgram& sim, std::vector<std::string> args) {
        std::vector<std::string> all{"--udp", "127.0.0.1", "-udpportdest:" + sim.Port(), "--node", "17"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("tessaron-cli", all, 240);
    }
    std::string dir_;
};

TEST_F(Gateway, FlashesVerifiesErasesAndResetsAThreeCpuNode) {
    const std::string container = MakeDemoContainer(dir_);
    ASSERT_FALSE(container.empty());
    SimProgram sim(Node());
    ASSERT_FALSE(sim.Port().empty());

    const ProgramResult flash = Cli(sim, {"flash", container, "--reset"});
    EXPECT_EQ(flash.exitCode, 0) << flash.output;
    EXPECT_NE(flash.output.find("CONNECT UDP: connection succesful !"), std::string::npos) << flash.output;
    EXPECT_NE(flash.output.find("FW FLASH: FINISHED O.K."), std::string::npos) << flash.output;
    EXPECT_NE(flash.output.find("VY5_M060: target reset ...  Done"), std::string::npos) << flash.output;

    const ProgramResult erase = Cli(sim, {"erase"});
    EXPECT_EQ(erase.exitCode, 0) << erase.output;
    EXPECT_NE(erase.output.find("CONNECT UDP: Target application = P0281-03"), std::string::npos) << erase.output;
    EXPECT_NE(erase.output.find("FW FLASH: FINISHED O.K."), std::string::npos) << erase.output;
}

TEST_F(Gateway, BootloaderUpdateIsRefusedAndTheConnectionKept) {
    const std::string image = dir_ + "/boot.bin";
    std::system(("mkdir -p " + dir_).c_str());
    const ProgramResult made = RunProgram("tessaron-mkfw", {"image", "-o", image, "--type", "boot", "--cpu", "ZQ1-M300",
                                                            "--fw", "334-1", "--demo-app", "0x4000:0x1000",
                                                            "--boot-revision", "2-0"}, 30);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    SimProgram sim(Node());
    const ProgramResult run = Cli(sim, {"-l9", "flash", image});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("FW FLASH: bootloader update image was found!\n"
                              "FW FLASH: bootloader update only possible with data channel RS232!\n"
                              "FW FLASH: abord!\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("UDP: closed"), std::string::npos) << run.output;
}

TEST_F(Gateway, AFailedBlockTestIsAConnectionError) {
    SimProgram sim(Node({"--crc-fail", "0:0:99"}));
    const ProgramResult run = Cli(sim, {"connect"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("CONNECT UDP: connection error !"), std::string::npos) << run.output;
}

}  // namespace
