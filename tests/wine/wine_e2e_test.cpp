// The Windows build's programs under Wine against the Linux ones, as a user on Windows runs
// them, in real time: the installer and its uninstaller, the file builder's files, a flash over a
// COM port and over loopback UDP, and the simulated node serving the Linux command-line tool.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/programs.h"

namespace {

const std::string kNode[] = {"--node", "17", "--cpu", "ZQ1-M300", "--cpu", "ZQ1_N060", "--cpu", "VY5_M060"};

std::string WineRun() {
    return std::string(TESSARON_SOURCE_DIR) + "/scripts/wine-run.sh";
}

std::string WindowsProgram(const std::string& name) {
    return std::string(TESSARON_WINDOWS_BIN_DIR) + "/" + name + ".exe";
}

// A file as a Windows user names it: Wine shows the Linux root as drive Z:.
std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        c = c == '/' ? '\\' : c;
    }
    return windows;
}

// The arguments of scripts/wine-run.sh that run a Windows program in the tests' prefix.
std::vector<std::string> UnderWine(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> all{TESSARON_WINE_PREFIX, WindowsProgram(name)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

std::vector<std::string> NodeArgs(std::vector<std::string> args) {
    args.insert(args.end(), std::begin(kNode), std::end(kNode));
    return args;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A Windows program run under Wine until its output holds waitFor, then sent SIGINT, which Wine
// hands to the program as Ctrl-C; its end awaited (killed after timeoutSeconds).
ProgramResult RunInterruptedUnderWine(const std::string& name, const std::vector<std::string>& args,
                                      const std::string& waitFor, int timeoutSeconds) {
    return RunProgramInterrupted(WineRun(), UnderWine(name, args), timeoutSeconds, waitFor,
                                 1);  // wine-run.sh execs Wine
}

class UnderWineTest : public ::testing::Test {
protected:
    // Wine's first start in a fresh prefix takes a minute; it happens here, not inside a test's
    // time-out.
    static void SetUpTestSuite() { RunProgram(WineRun(), UnderWine("tessaron-mkfw", {"--help"}), 600); }

    void SetUp() override {
        dir_ = "/tmp/tessaron-wine-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("mkdir -p " + dir_).c_str());
    }
    void TearDown() override {
        std::system(("rm -rf " + dir_).c_str());
        if (comLinked_) {  // only its own: the tests run side by side
            unlink(ComLink().c_str());
        }
    }

    // The demo container, built by the Linux file builder.
    std::string Container() { return MakeDemoContainer(dir_ + "/linux"); }

    static std::string ComLink() { return std::string(TESSARON_WINE_PREFIX) + "/dosdevices/com7"; }

    // The run programmed and verified every CPU of the node, and says so.
    static void ExpectFlashed(const ProgramResult& run) {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("FW FLASH: FINISHED O.K."), std::string::npos) << run.output;
        for (const char* cpu : {" ZQ1-M300 ", " ZQ1_N060 ", " VY5_M060 "}) {
            const size_t at = run.output.rfind(cpu);  // its row in the summary after the run
            ASSERT_NE(at, std::string::npos) << cpu << "\n" << run.output;
            const std::string row = run.output.substr(at, run.output.find('\n', at) - at);
            EXPECT_NE(row.find("P0281-03"), std::string::npos) << row;
            EXPECT_NE(row.find("programmed, verified"), std::string::npos) << row;
        }
    }

    std::string dir_;
    bool comLinked_ = false;  // this test made the prefix's COM7
};

TEST_F(UnderWineTest, FileBuilderWritesTheBytesTheLinuxOneWrites) {
    const std::string wrapper = dir_ + "/mkfw-under-wine";
    // The demo script as a Windows user would run it: the files named by their Windows paths.
    std::ofstream(wrapper) << "#!/bin/bash\nargs=()\nfor a in \"$@\"; do\n"
                           << "  case $a in /*) a=Z:${a//\\//\\\\} ;; esac\n  args+=(\"$a\")\ndone\n"
                           << "exec '" << WineRun() << "' '" << TESSARON_WINE_PREFIX << "' '"
                           << WindowsProgram("tessaron-mkfw") << "' \"${args[@]}\"\n";
    ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
    const std::string made = std::string(TESSARON_SOURCE_DIR) + "/scripts/make-demo-files.sh " + wrapper +
                             " " + dir_ + "/wine >/dev/null";
    ASSERT_EQ(std::system(made.c_str()), 0);
    ASSERT_FALSE(Container().empty());
    for (const char* file : {"ZQ1-M300.bin", "ZQ1_N060.bin", "VY5_M060.bin", "demo.fct"}) {
        const std::string windows = ReadFile(dir_ + "/wine/" + file);
        EXPECT_FALSE(windows.empty()) << file;
        EXPECT_EQ(windows, ReadFile(dir_ + "/linux/" + file)) << file;
    }
    const ProgramResult info = RunProgram("tessaron-cli", {"info", dir_ + "/wine/demo.fct"}, 60);
    EXPECT_EQ(info.exitCode, 0) << info.output;
}

// Where a Windows installation lives in the tests' prefix. The installer makes its shortcuts for
// all users, which Wine keeps inside the prefix (the current user's desktop there is the Linux
// home).
struct Installation {
    std::string folder;  // as Windows names it
    std::string dir;     // the same on Linux
    std::string startMenu;
    std::string desktopLink;
};

// The installer puts the programs, the licence and the third-party notices under the folder it is
// given and that folder on the system PATH once, however often it runs. With the GUI in the build
// it makes a Start menu entry, and a desktop shortcut when asked (/DESKTOP; off by default). The
// uninstaller takes all of it away again.
TEST_F(UnderWineTest, InstallerPutsTheProgramsOnThePathAndTheUninstallerTakesThemOff) {
    const std::string packed = std::string(TESSARON_SOURCE_DIR) + "/scripts/package-windows.sh " +
                               TESSARON_WINDOWS_BIN_DIR + "/.. " + dir_ + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(packed.c_str()), 0);
    const ProgramResult listed = RunProgram("/bin/sh", {"-c", "ls " + dir_ + "/*-setup.exe"}, 30);
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const std::string setup = listed.output.substr(0, listed.output.find('\n'));
    const std::string prefix = TESSARON_WINE_PREFIX;
    const Installation at{"C:\\TessaronInstallTest", prefix + "/drive_c/TessaronInstallTest",
                          prefix + "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessaron",
                          prefix + "/drive_c/users/Public/Desktop/Tessaron.lnk"};
    const bool gui = access(WindowsProgram("tessaron").c_str(), F_OK) == 0;
    const auto path = [] {
        return RunProgram(
                   WineRun(),
                   {TESSARON_WINE_PREFIX, "reg", "query",
                    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "/v", "Path"},
                   120)
            .output;
    };
    const auto exists = [](const std::string& file) { return access(file.c_str(), F_OK) == 0; };
    // A shortcut names its program by its full Windows path.
    const auto opensTheGui = [&at](const std::string& link) {
        return ReadFile(link).find(at.folder + "\\tessaron.exe") != std::string::npos;
    };
    const std::string before = path();
    // Whatever fails below, the prefix loses the programs, the shortcuts and the PATH entry again.
    const std::unique_ptr<const Installation, void (*)(const Installation*)> removed(
        &at, [](const Installation* installed) {
            if (access((installed->dir + "/tessaron-mkfw.exe").c_str(), F_OK) == 0) {  // not uninstalled yet
                RunProgram(WineRun(),
                           {TESSARON_WINE_PREFIX, installed->folder + "\\uninstall.exe", "/S",
                            "_?=" + installed->folder},
                           300);
            }
            std::error_code ignored;
            std::filesystem::remove_all(installed->startMenu, ignored);
            std::filesystem::remove(installed->desktopLink, ignored);
            // The uninstaller stays, as NSIS's do when run in place.
            std::filesystem::remove_all(installed->dir, ignored);
        });

    EXPECT_EQ(RunProgram(WineRun(), {TESSARON_WINE_PREFIX, setup, "/S", "/D=" + at.folder}, 300).exitCode, 0);
    for (const char* file : {"tessaron-cli.exe", "tessaron-sim.exe", "tessaron-mkfw.exe",
                             "docs/USER_GUIDE.md", "LICENSE.txt", "THIRD_PARTY_NOTICES.txt"}) {
        EXPECT_TRUE(exists(at.dir + "/" + file)) << file;
    }
    EXPECT_NE(ReadFile(at.dir + "/LICENSE.txt").find("MIT License"), std::string::npos);
    EXPECT_EQ(exists(at.dir + "/tessaron.exe"), gui);
    EXPECT_EQ(exists(at.startMenu), gui);
    if (gui) {
        EXPECT_TRUE(opensTheGui(at.startMenu + "/Tessaron.lnk"));
        EXPECT_TRUE(exists(at.startMenu + "/Uninstall Tessaron.lnk"));
    }
    EXPECT_FALSE(exists(at.desktopLink));

    // Once more, over the first, with the desktop shortcut.
    EXPECT_EQ(RunProgram(WineRun(), {TESSARON_WINE_PREFIX, setup, "/S", "/DESKTOP", "/D=" + at.folder}, 300)
                  .exitCode,
              0);
    EXPECT_EQ(Count(path(), at.folder), 1u);
    if (gui) {
        EXPECT_TRUE(opensTheGui(at.desktopLink));
    }
    const ProgramResult onPath =
        RunProgram(WineRun(), {TESSARON_WINE_PREFIX, "cmd", "/c", "tessaron-mkfw --help"}, 120);
    EXPECT_NE(onPath.output.find("tessaron-mkfw container"), std::string::npos) << onPath.output;

    EXPECT_EQ(RunProgram(WineRun(),
                         {TESSARON_WINE_PREFIX, at.folder + "\\uninstall.exe", "/S", "_?=" + at.folder}, 300)
                  .exitCode,
              0);
    EXPECT_EQ(Count(path(), at.folder), 0u);
    EXPECT_EQ(path(), before);
    for (const char* file : {"tessaron.exe", "tessaron-mkfw.exe", "LICENSE.txt", "THIRD_PARTY_NOTICES.txt"}) {
        EXPECT_FALSE(exists(at.dir + "/" + file)) << file;
    }
    EXPECT_FALSE(exists(at.startMenu));
    EXPECT_FALSE(exists(at.desktopLink));
}

TEST_F(UnderWineTest, CliFlashesTheLinuxNodeOverAComPort) {
    const std::string container = Container();
    ASSERT_FALSE(container.empty());
    SimProgram sim(NodeArgs({"--dump"}));
    ASSERT_FALSE(sim.Device().empty());
    unlink(ComLink().c_str());  // one a killed run left
    ASSERT_EQ(symlink(sim.Device().c_str(), ComLink().c_str()), 0) << ComLink();
    comLinked_ = true;
    ExpectFlashed(RunProgram(WineRun(),
                             UnderWine("tessaron-cli", {"--port", "COM7", "--node", "17", "flash",
                                                        WindowsPath(container), "--reset"}),
                             600));
    EXPECT_EQ(Count(sim.Stop(), "(match)"), 3u);
}

TEST_F(UnderWineTest, CliFlashesTheLinuxNodeOverLoopbackUdp) {
    const std::string container = Container();
    ASSERT_FALSE(container.empty());
    SimProgram sim(NodeArgs({"--udp", "127.0.0.1:0", "--dump"}));
    ASSERT_FALSE(sim.Port().empty());
    ExpectFlashed(
        RunProgram(WineRun(),
                   UnderWine("tessaron-cli", {"--udp", "127.0.0.1", "-udpportdest:" + sim.Port(), "--node",
                                              "17", "flash", WindowsPath(container), "--reset"}),
                   600));
    EXPECT_EQ(Count(sim.Stop(), "(match)"), 3u);
}

TEST_F(UnderWineTest, SimulatedNodeServesTheLinuxCliOverLoopbackUdp) {
    const std::string container = Container();
    ASSERT_FALSE(container.empty());
    SimProgram sim(WineRun(), UnderWine("tessaron-sim", NodeArgs({"--udp", "127.0.0.1:0"})), 120);
    ASSERT_FALSE(sim.Port().empty());
    ExpectFlashed(RunProgram(
        "tessaron-cli",
        {"--udp", "127.0.0.1", "-udpportdest:" + sim.Port(), "--node", "17", "flash", container, "--reset"},
        600));
}

// Ctrl-C at tessaron-cli.exe running several nodes reaches the child that runs the first: it
// stops after the erase under way, and the second node is not started.
TEST_F(UnderWineTest, CliPassesCtrlCOnToTheNodeRunsOfItsChildren) {
    const std::string container = Container();
    ASSERT_FALSE(container.empty());
    SimProgram sim({"--udp", "127.0.0.1:0", "--node", "17,33", "--cpu", "ZQ1-M300", "--cpu", "ZQ1_N060",
                    "--cpu", "VY5_M060", "--slow-erase", "0:3000"});
    ASSERT_FALSE(sim.Port().empty());
    const ProgramResult run = RunInterruptedUnderWine("tessaron-cli",
                                                      {"--udp", "127.0.0.1", "-udpportdest:" + sim.Port(),
                                                       "--node", "17,33", "flash", WindowsPath(container)},
                                                      "FW FLASH: erasing target memory", 300);
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_NE(run.output.find("[127.0.0.1 node 17] FW FLASH: aborted by user"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("[127.0.0.1 node 33]"), std::string::npos) << run.output;
    const size_t table = run.output.find("Node runs:");
    ASSERT_NE(table, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("not started (interrupted)", table), std::string::npos) << run.output;
}

// What a Windows user gets wrong, refused with a line that names it and the exit class of its
// cause; a file whose path has spaces and letters beyond ASCII is read as any other.
TEST_F(UnderWineTest, BadInputIsRefusedWithItsReason) {
    const std::string container = Container();
    ASSERT_FALSE(container.empty());
    const std::string folder = dir_ + "/Fw files \u00e4\u00f8 \u0416";  // "ä", "ø", Cyrillic "Ж"
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(container, folder + "/d\u00e9mo \u00fc.fct");
    // A gateway's port held by another node. (A COM port in use is not among the cases: Wine lets
    // a second program open it, where Windows refuses it as busy.)
    SimProgram gateway(NodeArgs({"--udp", "127.0.0.1:0"}));
    ASSERT_FALSE(gateway.Port().empty());

    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        int exitCode;
        std::string line;
    } cases[] = {
        {"a COM port that does not exist",
         "tessaron-cli",
         {"--port", "COM200", "--node", "17", "connect"},
         3,
         "no such device COM200"},
        {"a UDP port in use", "tessaron-sim", NodeArgs({"--udp", "127.0.0.1:" + gateway.Port()}), 1,
         "tessaron-sim: udp 127.0.0.1:" + gateway.Port() + ": address already in use"},
        {"a path with spaces and letters beyond ASCII",
         "tessaron-cli",
         {"info", WindowsPath(folder + "/d\u00e9mo \u00fc.fct")},
         0,
         "P0281-03"},
        {"a path that starts with a slash, which is no option",
         "tessaron-cli",
         {"info", "/tessaron-none.fct"},
         4,
         "/tessaron-none.fct"},
        {"a missing file of such a path",
         "tessaron-cli",
         {"info", WindowsPath(folder + "/fehlt \u00fc.fct")},
         4,
         WindowsPath(folder + "/fehlt \u00fc.fct")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult run = RunProgram(WineRun(), UnderWine(c.program, c.args), 120);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << c.line << "\n" << run.output;
    }
}

}  // namespace
