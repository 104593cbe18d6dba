#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"  // the tests set and read the cycle flags
#include "shell/shell_cmdline.h"
#include "support/headless_program.h"

namespace {

TEST(CommandLine, OptionsByPrefixCaseInsensitiveLaterWins) {
    const struct {
        std::vector<const char*> args;
        uint8_t level;
        uint32_t source;
        uint32_t destination;
    } cases[] = {
        {{}, 0, 0, 49152},
        {{"-L9"}, 9, 0, 49152},
        {{"-l9xyz"}, 9, 0, 49152},
        {{"-l9", "-l0"}, 0, 0, 49152},
        {{"-UDPPORTSRC:1234"}, 0, 1234, 49152},
        {{"-udpportsrc:70000"}, 0, 0, 49152},
        {{"-udpportsrc:-5"}, 0, 0, 49152},
        {{"-udpportsrc:abc"}, 0, 0, 49152},
        {{"-udpportsrc:99999999999999999999"}, 0, 0, 49152},
        {{"-udpportdest:70000"}, 0, 0, 70000},
        {{"-udpportdest:12x"}, 0, 0, 12},
        {{"-udpportdest:5000", "-udpportdest:6000"}, 0, 0, 6000},
        {{"unknown", "-x"}, 0, 0, 49152},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"tessaron"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ubMcAccessLevel = 7;
        ShellReadCommandLine(static_cast<int>(argv.size()), argv.data());
        const std::string label = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(ubMcAccessLevel, c.level) << label;
        EXPECT_EQ(ShellUdpPortSource(), c.source) << label;
        EXPECT_EQ(ShellUdpPortDestination(), c.destination) << label;
    }
}

TEST(StartUp, LogLinesTitleTermsAndDimmedButtons) {
    ASSERT_TRUE(TestStartProgram({}, "/nonexistent", false));
    const auto lines = TestLogLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Using default parameters and settings");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Software Rev. SW0077-07");
    EXPECT_EQ(lines[3].rfind("Date: ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Time: ", 0), 0u);
    EXPECT_EQ(lines[5], "") << "headless, no operating system is named";
    EXPECT_EQ(UiGetPanelTitle(ShellPanelMain()), "Quendrix | OMBR - Tessaron   Rev. SW0077-07");
    EXPECT_TRUE(UiIsPanelDimmed(ShellPanelMain()));
    EXPECT_TRUE(UiIsPanelVisible(ShellPanelIntro()));
    EXPECT_EQ(UiTextBoxLine(ShellPanelIntro(), TXT_INTRO, 0), "Quendrix | OMBR");
    EXPECT_EQ(UiTextBoxLine(ShellPanelIntro(), TXT_INTRO, 6), "Press DO NOT ACCEPT to exit program.");
    for (int id : {CMD_FLASH_ALL, CMD_ERASE_ALL, CMD_TARGET_RESET}) {
        EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), id)) << id;
    }
    EXPECT_EQ(McycleState(), MC_STATE_IDLE);

    UiFireCtrlEvent(ShellPanelIntro(), INTRO_CMD_ACCEPT, EVENT_COMMIT);
    EXPECT_FALSE(UiIsPanelDimmed(ShellPanelMain()));
    EXPECT_EQ(UiHeadlessPanelByResource(PANEL_INTRO), -1);
}

TEST(StartUp, RefusingTheTermsEndsTheProgram) {
    ASSERT_TRUE(TestStartProgram({}, "/nonexistent", false));
    UiFireCtrlEvent(ShellPanelIntro(), INTRO_CMD_DISCARD, EVENT_COMMIT);
    ASSERT_EQ(UiHeadlessPopups().size(), 1u);
    EXPECT_EQ(UiHeadlessPopups()[0].title, "");
    EXPECT_EQ(UiHeadlessPopups()[0].text, "Terms of use not accepted !\nProgram will be terminated.");
    EXPECT_TRUE(UiHeadlessQuitRequested());
}

TEST(StartUp, EscSetsTheAbortFlag) {
    ASSERT_TRUE(TestStartProgram());
    UiFirePanelEvent(ShellPanelMain(), EVENT_KEYPRESS, 'a');
    EXPECT_FALSE(ubMcFlag[1] & MCF_ABORT);
    UiFirePanelEvent(ShellPanelMain(), EVENT_KEYPRESS, UI_KEY_ESC);
    EXPECT_TRUE(ubMcFlag[1] & MCF_ABORT);
}

// Runs a copy of a harmless program under the given name, so it appears in the process list.
class NamedProcess {
public:
    explicit NamedProcess(const std::string& name) {
        dir_ = std::filesystem::temp_directory_path() / ("tessaron-proc-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const auto path = dir_ / name;
        std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
        pid_ = fork();
        if (pid_ == 0) {
            execl(path.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The child's name is visible once it has exec'd.
        for (int i = 0; i < 200 && !Visible(name); ++i) {
            usleep(5000);
        }
    }
    ~NamedProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(dir_);
    }
    bool Visible(const std::string& name) const {
        std::ifstream cmdline("/proc/" + std::to_string(pid_) + "/cmdline", std::ios::binary);
        std::string seen;
        std::getline(cmdline, seen, '\0');
        return seen == name;
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

TEST(StartUp, SiblingProgramMustMatchItsNameExactly) {
    EXPECT_EQ(FindProcess("Morvelquist.exe", 16), 0);
    {
        NamedProcess other("morvelquist.exe");
        EXPECT_EQ(FindProcess("Morvelquist.exe", 16), 0);
    }
    {
        NamedProcess other("Morvelquist.exe.bak");
        EXPECT_EQ(FindProcess("Morvelquist.exe", 16), 0);
    }
    NamedProcess sibling("Morvelquist.exe");
    ASSERT_TRUE(sibling.Visible("Morvelquist.exe"));
    EXPECT_EQ(FindProcess("Morvelquist.exe", 16), 1);
    EXPECT_FALSE(TestStartProgram());
    ASSERT_FALSE(UiHeadlessPopups().empty());
    EXPECT_EQ(UiHeadlessPopups()[0].title, "Warning");
    EXPECT_EQ(UiHeadlessPopups()[0].text, "Please close Morvelquist before using Tessaron.");
}

}  // namespace
