// The main window through a technician's day on the toolkit backend, against the in-process node:
// the target commands are offered exactly when they can work, a reset or a new node number is
// followed by a reconnect in one step, the marks and the bar tell the truth at a glance.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_run_result.h"
#include "firmware/fw_writer.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "gui_program.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "sim/sim_node.h"
#include "support/temp_folder.h"

namespace {

const std::vector<std::string> kNodeCpus = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};

int Main() {
    return ShellPanelMain();
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < UiTextBoxLineCount(Main(), TXT_LOG); ++i) {
        lines.push_back(UiTextBoxLine(Main(), TXT_LOG, i));
    }
    return lines;
}

int LogCount(const std::string& line) {
    int count = 0;
    for (const std::string& seen : LogLines()) {
        count += seen == line ? 1 : 0;
    }
    return count;
}

std::string LastLogLine() {
    const std::vector<std::string> lines = LogLines();
    return lines.empty() ? std::string() : lines.back();
}

void Click(int control) {
    UiOperatorClick(Main(), control);
}

void TypeNode(const std::string& text) {
    UiOperatorType(Main(), STR_NODE_NO, text);
    UiOperatorKey(Main(), STR_NODE_NO, "Enter");
}

bool TipSays(int control, const std::string& part) {
    return UiGetCtrlTooltip(Main(), control).find(part) != std::string::npos;
}

class GuiDay : public ::testing::Test {
protected:
    void SetUp() override {
        GuiStartProgramAccepted();
        if (HasFatalFailure()) {
            return;
        }
        node_ = GuiNodeOnCom1(link_, kNodeCpus);
    }

    void TearDown() override {
        UiOperatorChooseRingItem(Main(), RING_CONNECT, 0);
        EXPECT_TRUE(GuiRunUntilIdle());
        GuiEndWithNode(link_, *node_, files_);
        std::filesystem::remove_all(folder_);
    }

    std::string WriteContainer(uint16_t firmware, uint8_t index = 3) {
        FwContainerSpec container;
        container.version = "P0281-03";  // a container's own text may lag behind its images
        for (size_t i = 0; i < kNodeCpus.size(); ++i) {
            container.images.push_back(FwWriteImage(FwDemoImageSpec(kNodeCpus[i], firmware, index, 0x1000,
                                                                    static_cast<uint32_t>(i + 1), 0x4000)));
        }
        char name[32];
        std::snprintf(name, sizeof name, "P%04u-%02u.fct", firmware, index);
        const std::string path = (folder_ / name).string();
        files_.push_back(path);
        const std::vector<uint8_t> bytes = FwWriteContainer(container);
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }

    void Connect() {
        TypeNode("17");
        UiOperatorChooseRingItem(Main(), RING_CONNECT, 1);
        ASSERT_TRUE(GuiRunUntilIdle());
        ASSERT_TRUE(McycleIsConnected());
    }

    void Open(const std::string& path) {
        UiPopupSeen seen;
        GuiAnswerNextPopup(path, &seen);
        Click(CMD_OPEN_FW);
        ASSERT_TRUE(seen.fileSelect);
        GuiRunUntilIdle();
    }

    // Flashes the opened file to its end, the blank node's question answered Yes.
    void Flash() {
        GuiAnswerNextPopup("Yes");
        Click(CMD_FLASH_ALL);
        UiOperatorAnswerNextPopup(nullptr);
        ASSERT_TRUE(GuiRunUntilIdle());
    }

    SerLink link_;
    SimNodePtr node_;
    std::filesystem::path folder_ = TestTempFolder("tessaron-gui-day");
    std::vector<std::string> files_;
};

}  // namespace

// Flash, erase and reset are offered only while a node is connected and nothing runs (flash also
// needs a file); each dimmed one says why. Reached anyway, the command still refuses aloud.
TEST_F(GuiDay, TheTargetCommandsAreDimmedExactlyWhileTheyCannotWorkAndSayWhy) {
    const int commands[] = {CMD_FLASH_ALL, CMD_ERASE_ALL, CMD_TARGET_RESET};
    GuiTickBoth();
    for (int control : commands) {
        EXPECT_TRUE(UiIsCtrlDimmed(Main(), control)) << control;
        EXPECT_TRUE(TipSays(control, "no target connected")) << UiGetCtrlTooltip(Main(), control);
    }
    Connect();
    EXPECT_TRUE(UiIsCtrlDimmed(Main(), CMD_FLASH_ALL));
    EXPECT_TRUE(TipSays(CMD_FLASH_ALL, "no firmware file open")) << UiGetCtrlTooltip(Main(), CMD_FLASH_ALL);
    Open(WriteContainer(281));
    for (int control : commands) {
        EXPECT_FALSE(UiIsCtrlDimmed(Main(), control)) << control;
        EXPECT_FALSE(TipSays(control, "Dimmed")) << UiGetCtrlTooltip(Main(), control);
    }

    // While a run is busy none of them is offered.
    GuiAnswerNextPopup("Yes");
    Click(CMD_FLASH_ALL);
    bool seenBusy = false;
    for (int i = 0; i < 2'000'000 && !seenBusy; ++i) {
        GuiTickBoth();
        seenBusy = UiGetWaitCursor() && McycleMachineActive(MC_MACHINE_FLASH_CONTROL);
    }
    ASSERT_TRUE(seenBusy);
    GuiTickBoth();
    for (int control : commands) {
        EXPECT_TRUE(UiIsCtrlDimmed(Main(), control)) << control;
        EXPECT_TRUE(TipSays(control, "works with the target")) << UiGetCtrlTooltip(Main(), control);
    }
    ASSERT_TRUE(GuiRunUntilIdle());
    ASSERT_TRUE(McycleRunSucceeded());

    // After a reset nothing is connected: the ring says so, and so do the commands.
    Click(CMD_TARGET_RESET);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_EQ(UiGetCtrlInt(Main(), RING_CONNECT), 0);
    for (int control : commands) {
        EXPECT_TRUE(UiIsCtrlDimmed(Main(), control)) << control;
        EXPECT_TRUE(TipSays(control, "the node was reset")) << UiGetCtrlTooltip(Main(), control);
    }
    const uint32_t requests = GuiRequestsSeen(*node_);
    UiOperatorKey(Main(), 0, "F5");  // a dimmed button's key does nothing
    for (int i = 0; i < 100; ++i) {
        GuiTickBoth();
    }
    EXPECT_FALSE(UiGetWaitCursor());
    UiFireCtrlEvent(Main(), CMD_FLASH_ALL, EVENT_COMMIT);  // reached anyway: refused aloud
    EXPECT_EQ(LastLogLine(), "FW FLASH: ERROR, no target connected");
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_EQ(GuiRequestsSeen(*node_), requests);
    EXPECT_EQ(LogCount("FW FLASH: NOT GOOD, TRY AGAIN !"), 0);
}

// The ring shows a port only while it is connected or connecting; the port chosen last is offered
// by Connect, also after a reset; entering the node field changes nothing, changing the node drops
// the connection to the old one.
TEST_F(GuiDay, AResetOrANewNodeIsFollowedByAReconnectInOneStep) {
    GuiTickBoth();
    EXPECT_EQ(UiGetCtrlString(Main(), STR_NODE_NO), "") << "0 would be refused";
    EXPECT_EQ(UiGetCtrlHint(Main(), STR_NODE_NO), "1..247");
    EXPECT_TRUE(UiIsCtrlDimmed(Main(), CMD_CONNECT)) << "no port chosen yet";
    EXPECT_TRUE(TipSays(CMD_CONNECT, "Dimmed until a port has been chosen"));

    Connect();
    EXPECT_EQ(UiGetCtrlString(Main(), CMD_CONNECT), "Connect COM1");
    EXPECT_FALSE(UiIsCtrlDimmed(Main(), CMD_CONNECT));

    Click(CMD_TARGET_RESET);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_EQ(UiGetCtrlInt(Main(), RING_CONNECT), 0);
    EXPECT_EQ(UiGetCtrlString(Main(), CMD_CONNECT), "Connect COM1") << "a reset keeps the port";
    Click(CMD_CONNECT);
    EXPECT_EQ(UiGetCtrlInt(Main(), RING_CONNECT), 1) << "connecting";
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_TRUE(McycleIsConnected());
    EXPECT_EQ(UiGetCtrlInt(Main(), RING_CONNECT), 1);

    // Entering the field, and finishing it unchanged (in another spelling), keeps the connection.
    UiOperatorFocus(Main(), STR_NODE_NO);
    TypeNode("0x11");
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_TRUE(McycleIsConnected());
    EXPECT_EQ(UiGetCtrlInt(Main(), RING_CONNECT), 1);

    TypeNode("18");
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_FALSE(McycleIsConnected());
    EXPECT_EQ(UiGetCtrlInt(Main(), RING_CONNECT), 0);
    EXPECT_EQ(LogCount("CONNECT: connection dropped: node number changed to 18"), 1);
    EXPECT_TRUE(UiIsCtrlDimmed(Main(), CMD_FLASH_ALL));
    EXPECT_EQ(RecSettings().ubNodeNo, 18);

    // A connect that finds nothing leaves no port shown either.
    Click(CMD_CONNECT);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_FALSE(McycleIsConnected());
    EXPECT_EQ(UiGetCtrlInt(Main(), RING_CONNECT), 0);
    TypeNode("17");
    Click(CMD_CONNECT);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_TRUE(McycleIsConnected());
}

// At every open and every run start the CPU cells lose what an earlier file or run said; a file
// refused at open turns the bar red with its cause, and the status line names each file with its
// own version.
TEST_F(GuiDay, TheMarksAndTheBarTellWhatThisFileAndThisRunFound) {
    std::string message;
    ASSERT_EQ(SimNodePreloadFile(*node_, WriteContainer(281, 2).c_str(), &message), 3) << message;
    Connect();
    Open(files_.back());
    Flash();  // identical: every CPU skipped, green
    for (int row = 1; row <= 3; ++row) {
        ASSERT_EQ(UiTableGetCellColor(Main(), TABLE_CPU, 2, row), UI_RGB_GREEN) << row;
    }

    Open(WriteContainer(281, 3));
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCell(Main(), TABLE_CPU, 2, row), "P0281-02") << row;
        EXPECT_EQ(UiTableGetCellColor(Main(), TABLE_CPU, 2, row), UI_RGB_WHITE)
            << "not confirmed for this file";
    }
    const std::string status = UiGetCtrlString(Main(), STATUS_LINE);
    EXPECT_NE(status.find("P0281-03.fct, version P0281-03   |"), std::string::npos) << status;

    // During the run only what this run confirmed is green.
    Click(CMD_FLASH_ALL);
    bool checked = false;
    for (int i = 0; i < 2'000'000 && !checked; ++i) {
        GuiTickBoth();
        if (UiGetProgressShownText(Main(), PROGRESS_RUN).starts_with("ZQ1_N060: programming")) {
            EXPECT_EQ(UiTableGetCellColor(Main(), TABLE_CPU, 2, 1), UI_RGB_GREEN) << "programmed by this run";
            EXPECT_EQ(UiTableGetCellColor(Main(), TABLE_CPU, 2, 2), UI_RGB_WHITE) << "being programmed";
            EXPECT_EQ(UiTableGetCellColor(Main(), TABLE_CPU, 2, 3), UI_RGB_WHITE) << "not reached yet";
            checked = true;
        }
    }
    EXPECT_TRUE(checked);
    ASSERT_TRUE(GuiRunUntilIdle());
    ASSERT_TRUE(McycleRunSucceeded());

    // A file for another device: refused at open, red on the bar with the cause.
    Open(WriteContainer(282, 1));
    EXPECT_EQ(UiGetProgressState(Main(), PROGRESS_RUN), UI_PROGRESS_FAILED);
    EXPECT_EQ(UiGetProgressShownText(Main(), PROGRESS_RUN),
              "Refused: file does not fit node 17: file for P0282, the node runs P0281");
    const std::string refused = UiGetCtrlString(Main(), STATUS_LINE);
    EXPECT_NE(refused.find("P0282-01.fct, version P0282-01   |   file does not fit node 17"),
              std::string::npos)
        << refused;
    // The status line stays one line, also at the window's smallest.
    EXPECT_TRUE(UiCtrlTextFits(Main(), STATUS_LINE, refused)) << refused;
    const UiPanelResource resource = ShellMainPanelResource();
    UiSetPanelGeometry(Main(), {0, 0, resource.minWidth, resource.minHeight});
    EXPECT_TRUE(UiCtrlTextFits(Main(), STATUS_LINE, refused)) << refused;
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCellColor(Main(), TABLE_CPU, 2, row), UI_RGB_WHITE) << row;
    }

    // The right file takes the red away.
    Open(files_[1]);
    EXPECT_EQ(UiGetProgressState(Main(), PROGRESS_RUN), UI_PROGRESS_IDLE);
}

// STOP is no failure: the log ends in its own words and colour, not "NOT GOOD", and so does the
// bar.
TEST_F(GuiDay, ADeliberateStopEndsInItsOwnWordsAndColour) {
    Connect();
    Open(WriteContainer(281));
    GuiAnswerNextPopup("Yes");
    Click(CMD_FLASH_ALL);
    bool clicked = false;
    for (int i = 0; i < 2'000'000 && !clicked; ++i) {
        GuiTickBoth();
        if (UiGetProgressShownText(Main(), PROGRESS_RUN).starts_with("ZQ1_N060: programming")) {
            Click(CMD_STOP);
            clicked = true;
        }
    }
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(GuiRunUntilIdle());

    EXPECT_EQ(LogCount("FW FLASH: NOT GOOD, TRY AGAIN !"), 0);
    const std::vector<std::string> lines = LogLines();
    int stoppedLines = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "FW FLASH: STOPPED, NOT FINISHED !" ||
            lines[i] == "FW FLASH: stopped by the operator") {
            EXPECT_EQ(UiTextBoxLineStyle(Main(), TXT_LOG, static_cast<int>(i)), UI_LINE_RESULT_STOPPED)
                << lines[i];
            ++stoppedLines;
        }
        EXPECT_NE(UiTextBoxLineStyle(Main(), TXT_LOG, static_cast<int>(i)), UI_LINE_RESULT_FAILED)
            << lines[i];
    }
    EXPECT_EQ(stoppedLines, 2);
    // The focus goes to the next step (the stop closed the connection), not to Exit below STOP.
    EXPECT_EQ(UiGetFocusCtrl(Main()), CMD_CONNECT);
    EXPECT_EQ(UiGetProgressShownText(Main(), PROGRESS_RUN), "Stopped at ZQ1_N060");
    EXPECT_EQ(UiGetProgressState(Main(), PROGRESS_RUN), UI_PROGRESS_STOPPED);
    EXPECT_NE(UiGetProgressBarColour(Main(), PROGRESS_RUN), 0xD32F2Fu) << "not the failure's red";
}

// The settings panel stays in front of the main window; its help opens in front of it in the
// text boxes' fixed-width font, no pop-up; OK leaves the status line naming the device.
TEST_F(GuiDay, TheSettingsStayInFrontTheirHelpLinesUpAndOkKeepsTheStatusLine) {
    std::string message;
    ASSERT_EQ(SimNodePreloadFile(*node_, WriteContainer(281).c_str(), &message), 3) << message;
    Connect();
    const std::string status = UiGetCtrlString(Main(), STATUS_LINE);
    ASSERT_NE(status.find("KVU7-M-OPAL-XS"), std::string::npos) << status;

    EXPECT_EQ(UiGetPanelOwner(ShellPanelSettings()), Main());
    Click(CMD_SETTINGS);
    ASSERT_TRUE(UiIsPanelVisible(ShellPanelSettings()));
    GuiAnswerNextPopup("OK");
    UiOperatorClick(ShellPanelSettings(), CMD_SETT_HELP);
    EXPECT_TRUE(UiOperatorPopupAnswerPending()) << "no pop-up in the message font";
    UiOperatorAnswerNextPopup(nullptr);
    ASSERT_TRUE(UiIsPanelVisible(ShellPanelHelp()));
    EXPECT_EQ(UiGetPanelOwner(ShellPanelHelp()), ShellPanelSettings());
    ASSERT_EQ(UiTextBoxLineCount(ShellPanelHelp(), TXT_HELP), 6);
    EXPECT_EQ(UiTextBoxLine(ShellPanelHelp(), TXT_HELP, 1),
              "Time2   = 1. Byte vollständig nach SDO Req - Überwachung PC");
    UiOperatorClick(ShellPanelHelp(), CMD_HELP_OK);
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelHelp()));

    UiOperatorClick(ShellPanelSettings(), CMD_SETT_OK);
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings()));
    GuiTickBoth();
    EXPECT_EQ(UiGetCtrlString(Main(), STATUS_LINE), status);
}

// A search that finds nothing says so and leaves the log where the operator had it.
TEST_F(GuiDay, AFailedSearchKeepsTheLogWhereItWas) {
    for (int i = 0; i < 300; ++i) {
        UiTextBoxAppend(Main(), TXT_LOG, "line " + std::to_string(i) + "\n");
    }
    UiOperatorProcessEvents();
    UiOperatorKey(Main(), 0, "Ctrl+F");
    ASSERT_TRUE(UiTextBoxSearchOpen(Main(), TXT_LOG));
    UiOperatorSearch(Main(), TXT_LOG, "line 150");
    ASSERT_EQ(UiTextBoxSelectedLine(Main(), TXT_LOG) >= 0, true);
    const int shown = UiTextBoxFirstVisibleLine(Main(), TXT_LOG);
    ASSERT_GT(shown, 0);
    UiOperatorSearch(Main(), TXT_LOG, "no such text");
    EXPECT_EQ(UiTextBoxSearchStatus(Main(), TXT_LOG), "not found");
    EXPECT_EQ(UiTextBoxFirstVisibleLine(Main(), TXT_LOG), shown);
    UiOperatorKey(Main(), TXT_LOG, "Esc");
}
