// The programs as a user runs them, over a real pseudo-terminal, in real time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/programs.h"

namespace {

// Runs the built tool and simulator as child processes and judges them by exit code and printed
// text. The pseudo-terminal tests start a simulator, hand the device it reports to the tool as
// --port and search the output for fixed phrases; one opens a bare terminal pair instead, so that
// nothing answers. The front-end tests need no node to talk to: they check how bad arguments and
// unsuitable files are refused. The tool is expected to exit with 0 on success, 2 on a usage
// error, 3 without a connection and 4 for a refused file.
TEST(PseudoTerminal, ConnectsAThreeCpuNode) {
    SimProgram sim({"--node", "17", "--cpu", "ZQ1-M300", "--cpu", "ZQ1_N060", "--cpu", "VY5_M060"});
    ASSERT_FALSE(sim.Device().empty());
    const ProgramResult run =
        RunProgram("tessaron-cli", {"--port", sim.Device(), "--node", "17", "connect"}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("CONNECT: COM 1: connection succesful !"), std::string::npos) << run.output;
    // The third --cpu entry is listed as 19, two above node number 17, so this row shows that the
    // connect got past the first CPU.
    EXPECT_NE(run.output.find("19   VY5_M060   P0001-00"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Transfer: block mode, 38400 Bd"), std::string::npos) << run.output;
}

TEST(PseudoTerminal, NothingAnsweringIsAConnectionError) {
    // The test holds the master side without reading or writing it, so the tool's requests go
    // unanswered.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    // The slave side can be opened only after both grantpt and unlockpt have succeeded.
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    const ProgramResult run = RunProgram("tessaron-cli", {"--port", device, "--node", "17", "connect"}, 60);
    // Closed only after the tool has ended: an earlier close would hang up the line, which is a
    // different failure from silence.
    close(master);
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("CONNECT: COM 1: connection error !"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("CONNECT: COM 1: cannot connect to Target"), std::string::npos) << run.output;
    // The match spans the line break, so the reason must stand directly before the final "cannot
    // connect" line.
    EXPECT_NE(
        run.output.find("CONNECT: COM 1: CPU 0: no answer to the bootloader version request: line or node "
                        "dead?\nCONNECT: COM 1: cannot connect to Target"),
        std::string::npos)
        << run.output;
    EXPECT_NE(
        run.output.find("no connection: CPU 0: no answer to the bootloader version request: line or node "
                        "dead?\nCPUs found: none\n"),
        std::string::npos)
        << run.output;
}

TEST(HeadlessFrontEnd, UsageErrorsExitWithTwo) {
    // The first entry is spelled out as a vector because it gives the whole list its element type;
    // the bare braces after it have none of their own. The tag cases cover a missing equals sign,
    // a space in the key, an escape character in the value and a value of 129 characters.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{},
          {"connect"},
          {"--baud", "1234", "connect"},
          {"frobnicate"},
          {"--node", "300"},
          {"--tag", "serial", "--port", "sim", "--node", "17", "connect"},
          {"--tag", "bad key=1", "--port", "sim", "--node", "17", "connect"},
          {"--tag", "k=\x1b[2J", "--port", "sim", "--node", "17", "connect"},
          {"--tag", "k=" + std::string(129, 'v'), "--port", "sim", "--node", "17", "connect"}}) {
        const ProgramResult run = RunProgram("tessaron-cli", args, 30);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        // A bare call shows the usage; a usage error says what is wrong in one line.
        if (args.empty()) {
            EXPECT_NE(run.output.find("Usage: tessaron-cli"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output.find("Usage: tessaron-cli"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("(see --help)\n"), std::string::npos) << run.output;
            // The first line break must be the last character, which rules out a second line.
            // Empty output would also pass, since npos equals size() - 1 at size 0, so the check
            // above has to stay.
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
        }
    }
    // Options without a command: the form and the problem, two lines, not the whole help.
    const ProgramResult noCommand =
        RunProgram("tessaron-cli", {"--port", "sim", "--node", "17", "--quiet"}, 30);
    EXPECT_EQ(noCommand.exitCode, 2);
    EXPECT_EQ(
        noCommand.output,
        "Usage: tessaron-cli [options] COMMAND [ARGS]   (COMMAND: connect, flash FILE, plan FILE, erase, "
        "reset, info FILE, ports)\ntessaron-cli: no command given (see --help)\n");
    const ProgramResult bare = RunProgram("tessaron-cli", {}, 30);
    // rfind from position 0 can match only at the very start, so this text must come before
    // anything else.
    EXPECT_EQ(bare.output.rfind("Using default parameters and settings\n\nSoftware Rev. SW0077-07\n", 0), 0u)
        << bare.output;
}

// A directory or a named pipe given as the firmware file is refused at once, not waited on.
TEST(HeadlessFrontEnd, InfoAndPreloadRefuseWhatIsNotAFile) {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array.
    char dirTemplate[] = "/tmp/tessaron-notafile-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string pipe = dir + "/pipe.fct";
    // No writer opens this pipe, so a plain blocking open for reading would hang instead of
    // reporting an error.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {dir, pipe}) {
        const ProgramResult info = RunProgram("tessaron-cli", {"info", path}, 30);
        EXPECT_EQ(info.exitCode, 4) << info.output;
        EXPECT_NE(info.output.find("FW OPEN: " + path + ": not a file"), std::string::npos) << info.output;
        EXPECT_EQ(info.output.find("FW OPEN: aborted !"), std::string::npos) << info.output;
    }
    const ProgramResult sim = RunProgram("tessaron-sim", {"--preload", pipe}, 30);
    EXPECT_EQ(sim.exitCode, 1) << sim.output;
    EXPECT_NE(sim.output.find("tessaron-sim: " + pipe + ": not a file"), std::string::npos) << sim.output;
    // rmdir removes only an empty directory, so the pipe has to go first.
    unlink(pipe.c_str());
    rmdir(dir.c_str());
}

}  // namespace

namespace {

TEST(PseudoTerminal, FlashesVerifiesAndResetsAThreeCpuNode) {
    const std::string dir = "/tmp/tessaron-e2e-pty-" + std::to_string(getpid());
    const std::string container = MakeDemoContainer(dir);
    ASSERT_FALSE(container.empty());
    SimProgram sim({"--node", "17", "--cpu", "ZQ1-M300", "--cpu", "ZQ1_N060", "--cpu", "VY5_M060"});
    ASSERT_FALSE(sim.Device().empty());
    const ProgramResult run = RunProgram(
        "tessaron-cli", {"--port", sim.Device(), "--node", "17", "flash", container, "--reset"}, 240);
    // The folder can go already, because the checks below use only the captured output.
    std::system(("rm -rf " + dir).c_str());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("FW FLASH: FINISHED O.K."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("19   VY5_M060  -              P0281-03"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ZQ1-M300: target reset ...  Done"), std::string::npos) << run.output;
}

}  // namespace
