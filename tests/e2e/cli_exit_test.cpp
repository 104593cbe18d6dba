// tessaron-cli's exit classes, each from a real cause, and Ctrl-C during programming: over a
// pseudo-terminal against tessaron-sim, in real time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"

namespace {

// A simulated node 17 with three CPUs. Their order gives the CPU numbers that the fault options
// and the messages use: ZQ1-M300 is CPU 0.
const std::vector<std::string> kNode{"--node", "17",       "--cpu", "ZQ1-M300",
                                     "--cpu",  "ZQ1_N060", "--cpu", "VY5_M060"};

std::vector<std::string> NodeWith(std::vector<std::string> faults) {
    // Works on a copy, so the faults of one test do not end up in the node of the next.
    std::vector<std::string> args = kNode;
    args.insert(args.end(), faults.begin(), faults.end());
    return args;
}

// The row of the named CPU in the text from `from` on, without its line end; empty if none.
std::string RowOf(const std::string& text, const std::string& cpu, size_t from = 0) {
    const size_t at = text.find(cpu, from);
    if (at == std::string::npos) {
        return "";
    }
    // If no line end comes before the name, rfind returns npos, and npos + 1 wraps to 0, the start
    // of the text.
    const size_t begin = text.rfind('\n', at) + 1;
    // Without a line end after the name, find returns npos. The length is then larger than the
    // rest of the text, and substr stops at its end.
    return text.substr(begin, text.find('\n', at) - begin);
}

// tessaron-cli run until its output holds `waitFor`, then sent `signals` SIGINTs; its end awaited.
ProgramResult RunInterrupted(const std::vector<std::string>& args, const std::string& waitFor, int signals,
                             std::chrono::steady_clock::duration* afterSignal = nullptr) {
    return RunProgramInterrupted("tessaron-cli", args, 120, waitFor, signals, afterSignal);
}

// Gives each test a directory of its own with the demo images and their container, and removes it
// afterwards. The two helpers build further containers there and return an empty path when a tool
// fails, so their callers must check for that before using the result.
class ExitClasses : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        dir_ = "/tmp/tessaron-e2e-exit-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        container_ = MakeDemoContainer(dir_);
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without a container.
        ASSERT_FALSE(container_.empty());
    }
    // Runs after a failed test as well, so the generated files do not pile up.
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    // The demo images and one for a CPU no node here has.
    std::string ForeignContainer() {
        // The three demo images fit the node and only the fourth does not. The file must be
        // refused as a whole, not programmed in part.
        const std::string foreign = dir_ + "/XY7_Q900.bin";
        const std::string file = dir_ + "/foreign.fct";
        const ProgramResult image = RunProgram(
            "tessaron-mkfw",
            {"image", "-o", foreign, "--cpu", "XY7_Q900", "--fw", "281-3", "--demo-app", "0x4000:0x100"}, 30);
        const ProgramResult made = RunProgram("tessaron-mkfw",
                                              {"container", "-o", file, dir_ + "/ZQ1-M300.bin",
                                               dir_ + "/ZQ1_N060.bin", dir_ + "/VY5_M060.bin", foreign},
                                              30);
        return image.exitCode == 0 && made.exitCode == 0 ? file : std::string();
    }

    // The demo container with a first image of 64 blocks: long enough to be stopped within.
    std::string LongContainer() {
        // This image has the same file name as the demo image for ZQ1-M300, and writing it
        // straight into dir_ would replace that one.
        const std::string first = dir_ + "/long/ZQ1-M300.bin";
        const std::string file = dir_ + "/long.fct";
        std::system(("mkdir -p " + dir_ + "/long").c_str());
        // The application takes 0x8000 bytes from 0x4000, so it ends at 0xBFFF, inside the erase
        // range that reaches to 0x13FFF. Spread over 64 blocks that is 512 bytes a block.
        const ProgramResult image = RunProgram("tessaron-mkfw",
                                               {"image", "-o", first, "--cpu", "ZQ1-M300", "--fw", "281-3",
                                                "--erase", "0x4000:0x10000", "--demo-app", "0x4000:0x8000:1"},
                                               30);
        const ProgramResult made =
            RunProgram("tessaron-mkfw",
                       {"container", "-o", file, first, dir_ + "/ZQ1_N060.bin", dir_ + "/VY5_M060.bin"}, 30);
        return image.exitCode == 0 && made.exitCode == 0 ? file : std::string();
    }

    std::string dir_;
    std::string container_;
};

// Exit code 2 stands for a usage error, 3 for no connection, 4 for a refused file and 1 for a
// flash run that began and failed. Each case also looks for a line of the output, so that a code
// reached for another reason does not pass.
TEST_F(ExitClasses, EachClassFromItsCause) {
    const std::string foreign = ForeignContainer();
    ASSERT_FALSE(foreign.empty());
    const std::string truncated = dir_ + "/truncated.fct";
    std::system(("head -c 100 " + container_ + " > " + truncated).c_str());
    const struct {
        const char* name;
        std::vector<std::string> sim;  // empty: no simulator
        std::vector<std::string> cli;  // after --port DEVICE --node 17 when there is a simulator
        int exitCode;
        const char* line;
    } cases[] = {
        {"bad option", {}, {"--baud", "1234", "connect"}, 2, "--baud takes 9600, 19200 or 38400"},
        {"port not there", {}, {"--port", "/dev/tessaron-none", "--node", "17", "connect"}, 3, "CONNECT"},
        {"line dies after the first answer",
         NodeWith({"--mute-after", "1"}),
         {"connect"},
         3,
         "cannot connect to Target"},
        {"first CPU silent from the start",
         NodeWith({"--mute", "0:0"}),
         {"connect"},
         3,
         "no connection: CPU 0: no answer to the bootloader version request: line or node dead?"},
        {"corrupt file", {}, {"info", truncated}, 4, "FW OPEN"},
        {"image for no CPU of the node",
         kNode,
         {"flash", foreign},
         4,
         "FW FLASH: no connected CPU for image XY7_Q900"},
        {"block check fails for good",
         NodeWith({"--crc-fail", "0:2:99"}),
         {"flash", container_},
         1,
         "FW FLASH: Block trans ERROR"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.cli;
        // Lives for one case only, so its simulator ends with the case and the next one starts
        // with a fresh node and its own faults.
        std::unique_ptr<SimProgram> sim;
        if (!c.sim.empty()) {
            sim = std::make_unique<SimProgram>(c.sim);
            ASSERT_FALSE(sim->Device().empty()) << c.name;
            // The connection options go in front of the command. Cases without a simulator bring
            // their own port or need none.
            args.insert(args.begin(), {"--port", sim->Device(), "--node", "17"});
        }
        const ProgramResult run = RunProgram("tessaron-cli", args, 120);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << c.name << "\n" << run.output;
        // A refused file must leave the target as it was, so the erase may not even have been
        // announced.
        if (c.exitCode == 4) {
            EXPECT_EQ(run.output.find("erasing target memory"), std::string::npos) << c.name << "\n"
                                                                                   << run.output;
        }
    }
}

// What the file alone decides ends the run before the connect: the node hears nothing.
TEST_F(ExitClasses, WhatTheFileAloneDecidesComesBeforeTheConnect) {
    // Has the file name of the demo image for ZQ1-M300, hence a directory of its own.
    const std::string boot = dir_ + "/boot/ZQ1-M300.bin";
    const std::string update = dir_ + "/boot.fct";
    std::system(("mkdir -p " + dir_ + "/boot").c_str());
    ASSERT_EQ(RunProgram("tessaron-mkfw",
                         {"image", "-o", boot, "--type", "boot", "--cpu", "ZQ1-M300", "--fw", "334-1",
                          "--erase", "0x4000:0x1C000", "--erase", "0x20000:0x1000", "--demo-app",
                          "0x4000:0x1100:5", "--boot-revision", "2-0"},
                         30)
                  .exitCode,
              0);
    ASSERT_EQ(RunProgram("tessaron-mkfw", {"container", "-o", update, boot}, 30).exitCode, 0);
    const struct {
        const char* name;
        bool gateway;
        std::vector<std::string> cli;  // after the line and --node 17
        const char* line;              // the last line on stderr
    } cases[] = {
        {"the other variant on a blank node",
         false,
         {"--expect-device", "KVU7-N-OPAL-XS", "flash", container_},
         "tessaron-cli: file refused: demo.fct is for P0281 (KVU7-M-OPAL-XS), not for KVU7-N-OPAL-XS "
         "(P0282)\n"},
        {"the plan of it",
         false,
         {"--expect-device", "KVU7-N-OPAL-XS", "plan", container_},
         "tessaron-cli: file refused: demo.fct is for P0281 (KVU7-M-OPAL-XS), not for KVU7-N-OPAL-XS "
         "(P0282)\n"},
        {"three images for a two-CPU device",
         false,
         {"--expect-device", "ZQ1-W-M-XS", "flash", container_},
         "tessaron-cli: file refused: image ZQ1_N060 of demo.fct is for no CPU of ZQ1-W-M-XS (ZQ1-M300, "
         "VY5_M060)\n"},
        {"a bootloader update through the gateway",
         true,
         {"flash", update},
         "tessaron-cli: file refused: boot.fct holds a bootloader update: bootloader update only possible "
         "over "
         "RS-232\n"},
    };
    for (const auto& c : cases) {
        // With --dump the simulator reports its state when it stops, which the telegram count at
        // the end of each case is read from.
        std::vector<std::string> simArgs = NodeWith({"--dump", "--boot"});
        std::vector<std::string> args = c.cli;
        if (c.gateway) {
            // Port 0 lets the system choose a free port, and sim.Port() gives the one it chose to
            // the command line below.
            simArgs.insert(simArgs.end(), {"--udp", "127.0.0.1:0"});
        }
        SimProgram sim(simArgs);
        ASSERT_FALSE(sim.Device().empty()) << c.name;
        if (c.gateway) {
            args.insert(args.begin(), {"--udp", "127.0.0.1", "-udpportdest:" + sim.Port(), "--node", "17"});
        } else {
            args.insert(args.begin(), {"--port", sim.Device(), "--node", "17"});
        }
        const ProgramResult run = RunProgram("tessaron-cli", args, 120);
        EXPECT_EQ(run.exitCode, 4) << c.name << "\n" << run.output;
        EXPECT_GE(run.output.size(), std::string(c.line).size());
        // Compares the end of the output with the expected line. The minimum covers output shorter
        // than the line: with 10 characters the start is 10 - 10 = 0, and the comparison simply
        // fails. Subtracting the full length would wrap around and make substr throw.
        EXPECT_EQ(
            run.output.substr(run.output.size() - std::min(run.output.size(), std::string(c.line).size())),
            c.line)
            << c.name << "\n"
            << run.output;
        EXPECT_EQ(run.output.find("CONNECT"), std::string::npos) << c.name << "\n" << run.output;
        // The simulator is stopped only after the run, so its count covers the whole of it. Zero
        // telegrams shows more than the missing CONNECT line does, as it would also reveal traffic
        // that the program does not report.
        const std::string dump = sim.Stop();
        EXPECT_NE(dump.find("telegrams in 0,"), std::string::npos) << c.name << "\n" << dump;
    }
}

// Every refusal of info names the check that failed.
TEST_F(ExitClasses, InfoNamesTheCheckThatFailed) {
    // The container cut 100 bytes into its first image.
    const std::string whole = ProgramReadText(container_);
    const std::string truncated = dir_ + "/truncated.fct";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before tessaron-cli opens it.
    std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.find('\x1A') + 100);
    // This image is intact. It is refused for its kind, as access level 0 opens containers only.
    const std::string image = dir_ + "/ZQ1-M300.bin";
    const struct {
        std::vector<std::string> args;
        std::string line;  // the last line on stderr
    } cases[] = {
        {{"info", truncated}, "tessaron-cli: file refused: " + truncated + ": image 1 (ZQ1-M300): size "},
        {{"info", image},
         "tessaron-cli: file refused: " + image +
             ": access level 0 opens container files (.fct) only; image files need -l9\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult run = RunProgram("tessaron-cli", c.args, 30);
        EXPECT_EQ(run.exitCode, 4) << run.output;
        // Searches from the end, because earlier lines of the output may carry the same prefix and
        // only the last one gives the reason.
        const size_t last = run.output.rfind("tessaron-cli: ");
        ASSERT_NE(last, std::string::npos) << run.output;
        // Only as many characters as the expected line has are compared. The first case can
        // therefore end at "size " and leave the figures that follow open.
        EXPECT_EQ(run.output.substr(last, c.line.size()), c.line) << run.output;
    }
}

// Stops a flash run inside the first image, then runs the same command again on the same
// simulator. The second run meets the node just as the first one left it and has to bring all
// three CPUs to a verified state.
TEST_F(ExitClasses, CtrlCStopsBetweenBlocksAndAFollowingFlashProgramsTheCpu) {
    const std::string container = LongContainer();
    ASSERT_FALSE(container.empty());
    SimProgram sim(NodeWith({"--dump"}));
    ASSERT_FALSE(sim.Device().empty());
    const std::vector<std::string> flash{"--port", sim.Device(), "--node", "17", "flash", container};

    // The signal goes out once the run names its first CPU, whose 64 blocks leave time for it to
    // arrive before the image is finished.
    const ProgramResult stopped = RunInterrupted(flash, "FW FLASH: Target CPU = ZQ1-M300\n", 1);
    EXPECT_EQ(stopped.exitCode, 5) << stopped.output;
    EXPECT_NE(stopped.output.find("FW FLASH: aborted by user"), std::string::npos) << stopped.output;
    EXPECT_NE(stopped.output.find("FW FLASH: STOPPED, NOT FINISHED !"), std::string::npos) << stopped.output;
    // A stop by the operator must not read like a fault: no advice to try again, no block error,
    // and no CRC check of a half-written image. The summary still counts the run as failed.
    EXPECT_EQ(stopped.output.find("FW FLASH: NOT GOOD, TRY AGAIN !"), std::string::npos) << stopped.output;
    EXPECT_NE(stopped.output.find("Summary of the flash run: FAILED"), std::string::npos) << stopped.output;
    EXPECT_EQ(stopped.output.find("Block trans ERROR"), std::string::npos) << stopped.output;
    EXPECT_EQ(stopped.output.find("CRC verification"), std::string::npos) << stopped.output;
    const size_t summary = stopped.output.find("Summary of the flash run");
    // The search starts at the summary because the CPU's name also appears in the progress lines
    // above it. If the summary is missing, its position is npos, the row comes back empty and the
    // check below fails.
    const std::string stoppedRow = RowOf(stopped.output, "ZQ1-M300", summary);
    EXPECT_NE(stoppedRow.find("FAILED"), std::string::npos) << stopped.output;

    const ProgramResult again = RunProgram("tessaron-cli", flash, 120);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    // The stopped CPU's application is invalid: no version at the connect, and it is programmed.
    const std::string connected = RowOf(again.output, "ZQ1-M300   P");
    EXPECT_EQ(connected.find("P0281"), std::string::npos) << again.output;
    const std::string againRow =
        RowOf(again.output, "ZQ1-M300", again.output.find("Summary of the flash run"));
    EXPECT_NE(againRow.find("programmed, verified"), std::string::npos) << again.output;
    const std::string state = sim.Stop();
    size_t matching = 0;
    // Counts the matches by searching on from one character after the last hit. Three are
    // expected, one for each CPU of the node.
    for (size_t at = state.find("(match)"); at != std::string::npos; at = state.find("(match)", at + 1)) {
        ++matching;
    }
    EXPECT_EQ(matching, 3u) << state;
}

// One Ctrl-C while CPU 0 erases (the screen says so after 2 s of silence) ends the wait at once:
// the run stops, the record of what the CPU holds says the erase was not confirmed.
TEST_F(ExitClasses, CtrlCEndsAnEraseWait) {
    SimProgram sim(NodeWith({"--slow-erase", "0:60000"}));
    ASSERT_FALSE(sim.Device().empty());
    // Starts at an hour, so the limit below fails if the helper never sets it. A start value of
    // zero would pass unnoticed.
    std::chrono::steady_clock::duration afterSignal = std::chrono::hours(1);
    const ProgramResult run =
        RunInterrupted({"--port", sim.Device(), "--node", "17", "flash", container_},
                       "FW FLASH: CPU 0: no answer for 2 s: erasing, or the line is dead", 1, &afterSignal);
    EXPECT_EQ(run.exitCode, 5) << run.output;
    // The help text gives 200 s for each try of an erase, so an end within 3 s shows that the
    // signal cut the wait short.
    EXPECT_LT(afterSignal, std::chrono::seconds(3)) << run.output;
    EXPECT_NE(run.output.find("FW FLASH: CPU 0: erase not confirmed: stopped by the operator"),
              std::string::npos)
        << run.output;
    // The CPU's row in the summary has to repeat it, since after this stop nobody knows whether
    // its memory was erased.
    EXPECT_NE(RowOf(run.output, "ZQ1-M300", run.output.find("Summary of the flash run"))
                  .find("erase not confirmed"),
              std::string::npos)
        << run.output;
}

// The first Ctrl-C as the first CPU's connect begins waits for its next safe point, the end of
// that CPU's connect (the switch's 5 s and the firmware-load mode's 4 s away); the second does not.
TEST_F(ExitClasses, ASecondCtrlCEndsTheProgramAtOnce) {
    SimProgram sim(kNode);
    ASSERT_FALSE(sim.Device().empty());
    std::chrono::steady_clock::duration afterSignal = std::chrono::hours(1);
    // The awaited text is printed as the connect to CPU 0 begins, so both signals arrive while the
    // next safe point is still seconds away.
    const ProgramResult run = RunInterrupted({"--port", sim.Device(), "--node", "17", "flash", container_},
                                             "Node = 17, CPU = 0", 2, &afterSignal);
    EXPECT_EQ(run.exitCode, 5) << run.output;
    // The limit is shorter than either of the two waits, 5 s and 4 s, so a program that only
    // honoured the first signal would exceed it.
    EXPECT_LT(afterSignal, std::chrono::seconds(3)) << run.output;
    // The message of a completed switch must be missing, which shows that the program ended within
    // the connect and not after it.
    EXPECT_EQ(run.output.find("bootloader command ok"), std::string::npos) << run.output;
}

}  // namespace
