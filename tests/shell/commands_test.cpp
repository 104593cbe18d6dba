#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"  // the tests set and read the cycle flags
#include "devices/pbc_devices.h"
#include "ether/udp_socket.h"
#include "hmi/hmi_queue.h"
#include "records/rec_user_data.h"
#include "support/headless_program.h"
#include "support/temp_folder.h"

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestStartProgram());
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    }
    static void Press(int control) { UiFireCtrlEvent(ShellPanelMain(), control, EVENT_COMMIT); }
};

TEST_F(Commands, TargetCommandsRefuseWithoutTargetOrFile) {
    Press(CMD_FLASH_ALL);
    Press(CMD_ERASE_ALL);
    Press(CMD_TARGET_RESET);
    EXPECT_EQ(TestLogText(),
              "FW FLASH: ERROR, no firmware opened\n"
              "FW FLASH: ERROR, no target connected\n"
              "FW FLASH: ERROR, no target connected\n");
    ubMcFlag1 |= MCF_FW_READY;
    Press(CMD_FLASH_ALL);
    EXPECT_EQ(TestLogLines().back(), "FW FLASH: ERROR, no target connected");
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_NONE);
}

TEST_F(Commands, EraseNeedsNoFileButFlashDoes) {
    ubMcFlag[1] |= MCF_CONNECTED;
    PBC_CheckDeviceConnected(281, "ZQ1-M300", "ZQ1-N300", "VY5-M700", 3);  // a known model: found
    Press(CMD_FLASH_ALL);
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_NONE);
    UiHeadlessSetConfirmAnswer(1);  // the erase question
    Press(CMD_ERASE_ALL);
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_FLASH);
    EXPECT_TRUE(ubMcFlag[1] & MCF_ERASE_ONLY);
    EXPECT_EQ(PBC_Flags(), PBC_CHECK_ON) << "the erase command clears the catalogue's match flags";
    ubMcFlag1 |= MCF_FW_READY;
    Press(CMD_FLASH_ALL);
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_FLASH);
    EXPECT_FALSE(ubMcFlag[1] & MCF_ERASE_ONLY);
}

TEST_F(Commands, BusyIgnoresEverythingButTheTestRow) {
    ubMcFlag[1] |= MCF_CONNECTED;
    ubMcFlag1 |= MCF_FW_READY;
    UiSetWaitCursor(true);
    UiTextBoxAppend(ShellPanelMain(), TXT_LOG, "kept\n");
    for (int control : {CMD_FLASH_ALL, CMD_ERASE_ALL, CMD_TARGET_RESET, CMD_LOG_CLR}) {
        Press(control);
    }
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_NONE);
    EXPECT_EQ(TestLogText(), "kept\n");
}

// A log longer than the window shows is cleared only after a yes; a short one at once.
TEST_F(Commands, ClearingALongLogAsksFirst) {
    const int screen = UiTextBoxVisibleLineCount(ShellPanelMain(), TXT_LOG);
    ASSERT_GT(screen, 0);
    for (int i = 0; i <= screen; ++i) {
        UiTextBoxAppend(ShellPanelMain(), TXT_LOG, "line\n");
    }
    UiHeadlessSetConfirmAnswer(0);
    Press(CMD_LOG_CLR);
    ASSERT_EQ(UiHeadlessPopups().size(), 1u);
    EXPECT_EQ(UiHeadlessPopups()[0].text, "Clear all " + std::to_string(screen + 1) + " lines of the log?");
    EXPECT_EQ(UiTextBoxLineCount(ShellPanelMain(), TXT_LOG), screen + 1);
    UiHeadlessSetConfirmAnswer(1);
    Press(CMD_LOG_CLR);
    EXPECT_EQ(UiTextBoxLineCount(ShellPanelMain(), TXT_LOG), 0);
    UiTextBoxAppend(ShellPanelMain(), TXT_LOG, "short\n");
    Press(CMD_LOG_CLR);
    EXPECT_EQ(UiTextBoxLineCount(ShellPanelMain(), TXT_LOG), 0);
    EXPECT_EQ(UiHeadlessPopups().size(), 2u) << "a log within a screen goes without a question";
}

TEST_F(Commands, ExitAsksForAResetOnlyWhenItMatters) {
    const struct {
        const char* name;
        uint8_t level;
        bool busy, connected, alreadyReset;
        int answer;
        bool asked, quitsNow;
        bool resets;  // posts the reset when it does not quit at once
    } cases[] = {
        {"busy", 0, true, true, false, 1, false, true, true},
        {"service level", 9, false, true, false, 1, false, true, true},
        {"already reset", 0, false, true, true, 1, false, true, true},
        {"not connected", 0, false, false, false, 1, false, true, true},
        {"answer no", 0, false, true, false, 0, true, true, true},
        {"answer yes", 0, false, true, false, 1, true, false, true},
        {"answer cancel", 0, false, true, false, 2, true, false, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(TestStartProgram());
        ubMcAccessLevel = c.level;
        UiSetWaitCursor(c.busy);
        if (c.connected) {
            ubMcFlag[1] |= MCF_CONNECTED;
        }
        if (c.alreadyReset) {
            ubMcFlag[0] |= MCF_TARGET_RESET;
        }
        UiHeadlessSetConfirmAnswer(c.answer);
        Press(CMD_EXIT);
        EXPECT_EQ(!UiHeadlessPopups().empty(), c.asked) << c.name;
        EXPECT_EQ(UiHeadlessQuitRequested(), c.quitsNow) << c.name;
        if (!c.quitsNow && !c.resets) {
            EXPECT_FALSE(ubMcFlag[1] & MCF_QUIT_AFTER_RESET) << c.name;
            EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_NONE) << c.name;
            EXPECT_TRUE(McycleIsConnected()) << c.name;
        } else if (!c.quitsNow) {
            EXPECT_EQ(UiHeadlessPopups()[0].text, "Reset before Quit?");
            EXPECT_TRUE(ubMcFlag[1] & MCF_QUIT_AFTER_RESET);
            EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_RESET);
        } else {
            EXPECT_EQ(McycleState(), MC_STATE_IDLE) << c.name;
        }
    }
}

class LogSave : public Commands {
protected:
    void SetUp() override {
        Commands::SetUp();
        dir_ = TestTempFolder("tessaron-log");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(LogSave, WritesEveryLineUnchanged) {
    UiTextBoxAppend(ShellPanelMain(), TXT_LOG, "100 %d %s %% done\nsecond\nopen line");
    const auto path = dir_ / "run.log";
    UiHeadlessSetFileSelection(2, path.string());
    Press(CMD_LOG_SAVE);
    std::ifstream in(path);
    std::stringstream contents;
    contents << in.rdbuf();
    EXPECT_EQ(contents.str(), "100 %d %s %% done\nsecond\nopen line\n");
}

TEST_F(LogSave, CancelWritesNothingAndAFailureIsLogged) {
    UiHeadlessSetFileSelection(0, (dir_ / "never.log").string());
    Press(CMD_LOG_SAVE);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "never.log"));

    const auto path = dir_ / "missing" / "run.log";
    UiHeadlessSetFileSelection(2, path.string());
    Press(CMD_LOG_SAVE);
    EXPECT_EQ(TestLogLines().back(),
              "LOG: can't write file " + path.string() + ": No such file or directory");
}

TEST_F(Commands, LogClearEmptiesTheWindow) {
    UiTextBoxAppend(ShellPanelMain(), TXT_LOG, "a\nb\n");
    Press(CMD_LOG_CLR);
    EXPECT_EQ(UiTextBoxLineCount(ShellPanelMain(), TXT_LOG), 0);
}

TEST_F(Commands, ChoosingTheGatewayBuildsItsAddressTexts) {
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_1, 192);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_1, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_2, 168);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_2, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_3, 0);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_3, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_4, 10);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_4, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, RING_CONNECT_UDP);
    Press(RING_CONNECT);
    EXPECT_STREQ(UdpGatewayAddress(), "192.168.0.10");
    EXPECT_STREQ(UdpGatewayPrefix(), "192.168.");
    EXPECT_EQ(UdpGatewayNumber(), 0xC0A8000Au);
    EXPECT_EQ(RING_CONNECT_Callback(ShellPanelMain(), RING_CONNECT, EVENT_MOUSE_WHEEL, nullptr, 0, 0), 1);
    EXPECT_EQ(MAIN_NUM_IP_Callback(ShellPanelMain(), NUM_IP_1, EVENT_MOUSE_WHEEL, nullptr, 0, 0), 1);
    EXPECT_EQ(MAIN_NUM_IP_Callback(ShellPanelMain(), NUM_IP_1, EVENT_COMMIT, nullptr, 0, 0), 0);
}

// While the gateway connect runs, a choice on the ring is refused and the ring goes back to the
// gateway entry, not to "not connected" (nor to a serial port chosen before).
TEST_F(Commands, TheRingShowsTheGatewayWhileItsConnectRuns) {
    RecSettingsSetComPort(4);  // a serial connect that failed earlier left its port number
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_1, 127);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_1, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_2, 0);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_2, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_3, 0);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_3, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), NUM_IP_4, 1);
    UiFireCtrlEvent(ShellPanelMain(), NUM_IP_4, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, RING_CONNECT_UDP);
    Press(RING_CONNECT);
    ASSERT_TRUE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);
    McycleTick();  // the signal starts connection control
    McycleTick();  // its first step shows the wait cursor
    ASSERT_TRUE(UiGetWaitCursor()) << "connection control runs";
    for (int choice : {0, 2}) {
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, choice);
        Press(RING_CONNECT);
        EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), RING_CONNECT_UDP) << choice;
        EXPECT_TRUE(RecSettings().ubOptions & OPT_CHANNEL_OPEN) << choice;
        EXPECT_EQ(RecSettings().ubDataChannel, DATA_CHANNEL_UDP) << choice;
    }
    McycleReset();
    UiSetWaitCursor(false);
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 0);
    Press(RING_CONNECT);
    EXPECT_FALSE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);
}

TEST_F(Commands, ChoosingAComPortClosesThePreviousOneAndConnects) {
    RecSettingsSetChannelOpen(true);
    RecSettingsSetDataChannel(DATA_CHANNEL_SERIAL);
    RecSettingsSetComPort(1);
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "0x11");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 3);
    Press(RING_CONNECT);
    EXPECT_EQ(TestLogLines().front(), "COM 1: closed");
    EXPECT_EQ(RecSettings().uwComPort, 3);
    EXPECT_EQ(RecSettings().ubNodeNo, 17);
    EXPECT_FALSE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_CONNECT);
}

// Entering the field, or finishing it with the node in use, changes nothing; another node drops
// the connection to the old one.
TEST_F(Commands, AnotherNodeNumberDropsTheConnectionEnteringTheFieldDoesNot) {
    RecSettingsSetChannelOpen(true);
    RecSettingsSetDataChannel(DATA_CHANNEL_SERIAL);
    RecSettingsSetComPort(2);
    RecSettingsSetNodeNo(17);
    ubMcFlag[1] |= MCF_CONNECTED;
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 2);
    UiTableSetCell(ShellPanelMain(), TABLE_CPU, 2, 1, "P0281-03");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_GOT_FOCUS);
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "0x11");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    TestDrainLineQueue();
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 2);
    EXPECT_TRUE(ubMcFlag[1] & MCF_CONNECTED);
    EXPECT_TRUE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);

    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "18");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    TestDrainLineQueue();
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "");
    EXPECT_EQ(TestLogLines().back(), "COM 2: closed");
    EXPECT_FALSE(RecSettings().ubOptions & OPT_CHANNEL_OPEN);
    EXPECT_EQ(RecSettings().uwComPort, 2);
    EXPECT_EQ(RecSettings().ubNodeNo, 18);
    EXPECT_FALSE(ubMcFlag[1] & MCF_CONNECTED) << "a dropped connection leaves no target to flash";
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_TARGET_RESET));
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    Press(CMD_TARGET_RESET);
    EXPECT_EQ(TestLogLines().back(), "FW FLASH: ERROR, no target connected");
}

}  // namespace
