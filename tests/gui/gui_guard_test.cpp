// The main window's guard rails on the toolkit backend, against the in-process node: a node number
// outside 1..247 connects nothing, a file made for another device is marked and refused before a
// request goes out, a blank node is flashed only after a question, and STOP leaves every CPU's
// cell telling what the CPU holds.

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

// The order matters: index i is table row i + 1 and McycleRunResult().cpu[i]. ZQ1_N060 at index 1
// is therefore row 2. The node and the containers share this list, so their CPU names match.
const std::vector<std::string> kNodeCpus = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};

std::string LastLogLine() {
    const int lines = UiTextBoxLineCount(ShellPanelMain(), TXT_LOG);
    // An empty log gives an empty string instead of asking the box for line -1.
    return lines > 0 ? UiTextBoxLine(ShellPanelMain(), TXT_LOG, lines - 1) : std::string();
}

// Compares whole lines over the entire log, so a line from an earlier step counts too; a test that
// repeats a step has to allow for that.
bool LogHas(const std::string& line) {
    for (int i = 0; i < UiTextBoxLineCount(ShellPanelMain(), TXT_LOG); ++i) {
        if (UiTextBoxLine(ShellPanelMain(), TXT_LOG, i) == line) {
            return true;
        }
    }
    return false;
}

std::string BarText() {
    return UiGetProgressShownText(ShellPanelMain(), PROGRESS_RUN);
}

void Click(int control) {
    UiOperatorClick(ShellPanelMain(), control);
}

// Enter commits the text, and the node number is checked and marked at that point.
void TypeNode(const std::string& text) {
    UiOperatorType(ShellPanelMain(), STR_NODE_NO, text);
    UiOperatorKey(ShellPanelMain(), STR_NODE_NO, "Enter");
}

// Value 1 connects on COM1, 0 drops the connection.
void ChooseRing(int value) {
    UiOperatorChooseRingItem(ShellPanelMain(), RING_CONNECT, value);
}

// Starts the program with a simulated three-CPU node waiting on COM1. Nothing is connected until a
// test calls Connect, so a test can still prepare the node before that.
class GuiGuard : public ::testing::Test {
protected:
    void SetUp() override {
        GuiStartProgramAccepted();
        if (HasFatalFailure()) {
            return;
        }
        node_ = GuiNodeOnCom1(link_, kNodeCpus);
    }

    void TearDown() override {
        // The connection is dropped first and the cycle runs until it rests, so the port is no
        // longer in use when the node and its link are taken down.
        ChooseRing(0);
        EXPECT_TRUE(GuiRunUntilIdle());
        GuiEndWithNode(link_, *node_, files_);
        std::filesystem::remove_all(folder_);
    }

    // The firmware number becomes the shown version: 281 gives P0281-03, 282 gives P0282-03. All
    // else stays the same, so two such files differ in the variant alone.
    std::string WriteContainer(uint16_t firmware) {
        FwContainerSpec container;
        for (size_t i = 0; i < kNodeCpus.size(); ++i) {
            container.images.push_back(FwWriteImage(
                FwDemoImageSpec(kNodeCpus[i], firmware, 3, 0x1000, static_cast<uint32_t>(i + 1), 0x4000)));
        }
        // The number of files written so far names the next one, 0.fct and then 1.fct, so a second
        // container in one test does not overwrite the first.
        const std::string path = (folder_ / (std::to_string(files_.size()) + ".fct")).string();
        files_.push_back(path);
        const std::vector<uint8_t> bytes = FwWriteContainer(container);
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }

    void Connect() {
        TypeNode("17");
        ChooseRing(1);
        // These assertions leave only Connect; the calling test goes on after a failure.
        ASSERT_TRUE(GuiRunUntilIdle());
        ASSERT_TRUE(McycleIsConnected());
    }

    void Open(const std::string& path) {
        UiPopupSeen seen;
        GuiAnswerNextPopup(path, &seen);
        Click(CMD_OPEN_FW);
        ASSERT_TRUE(seen.fileSelect);
        // Ready means that the file was read, not that it fits: a P0282 file passes here with a
        // P0281 node connected, and the refusal follows when Flash is pressed.
        ASSERT_TRUE(McycleFirmwareReady());
        GuiRunUntilIdle();
    }

    // Members are destroyed in reverse order, so node_ goes before the link_ it was set up with.
    SerLink link_;
    SimNodePtr node_;
    std::filesystem::path folder_ = TestTempFolder("tessaron-gui-guard");
    std::vector<std::string> files_;
};

}  // namespace

// A slip in the node field must not reach another node: refused where it is entered and again
// at connect, the field marked, no port opened, no request sent.
TEST_F(GuiGuard, ANodeNumberOutside1To247ConnectsNothing) {
    // 0 and 248 lie just outside the range. 999 cut to eight bits would be 231, a valid node, and
    // 0x100 would be 0, so the check has to come before any narrowing. "17x" starts with a good
    // number, so the whole text must be read.
    for (const char* text : {"999", "0", "248", "0x100", "abc", "", "-5", "17x"}) {
        TypeNode(text);
        const std::string refusal = std::string("CONNECT: node number \"") + text +
                                    "\" refused: enter 1..247, decimal or 0x hexadecimal";
        EXPECT_EQ(LastLogLine(), refusal) << text;
        EXPECT_EQ(
            UiTextBoxLineStyle(ShellPanelMain(), TXT_LOG, UiTextBoxLineCount(ShellPanelMain(), TXT_LOG) - 1),
            UI_LINE_ERROR)
            << text;
        EXPECT_EQ(UiGetCtrlBackground(ShellPanelMain(), STR_NODE_NO), UI_RGB_RED) << text;

        // The connect step must refuse by itself as well, and the ring falls back to 0 instead of
        // showing a connection.
        ChooseRing(1);
        EXPECT_EQ(LastLogLine(), refusal) << text;
        EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0) << text;
        // Gives the cycle 200 ticks in which a connect begun by mistake would show itself through
        // the wait cursor or an open port.
        for (int i = 0; i < 200; ++i) {
            GuiTickBoth();
        }
        EXPECT_FALSE(UiGetWaitCursor()) << text;
        EXPECT_FALSE(SerIsOpen(1)) << text;
    }
    // Counted once after all the texts, so a single request from one of them is enough to fail.
    EXPECT_EQ(GuiRequestsSeen(*node_), 0u);

    // A good number takes the mark away and connects that node.
    TypeNode("0x11");
    EXPECT_EQ(UiGetCtrlBackground(ShellPanelMain(), STR_NODE_NO), UI_RGB_WHITE);
    // 0x11 is 1 * 16 + 1 = 17, which shows that hexadecimal entry reaches the settings as a
    // number.
    EXPECT_EQ(RecSettings().ubNodeNo, 17);
    ChooseRing(1);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_TRUE(McycleIsConnected());
}

// The node runs P0281; a P0282 file with the same CPU names is for the other variant.
TEST_F(GuiGuard, AFileForAnotherFirmwareIsMarkedAtOpenAndFlashIsRefusedBeforeAnyRequest) {
    std::string message;
    // Loaded before connecting, so the node already runs P0281 when the program asks. The 3
    // matches the container's three images.
    ASSERT_EQ(SimNodePreloadFile(*node_, WriteContainer(281).c_str(), &message), 3) << message;
    Connect();
    Open(WriteContainer(282));
    // The bar and the refused flash both carry this reason word for word; the line written at open
    // has its own wording.
    const std::string why = "file does not fit node 17: file for P0282, the node runs P0281";
    EXPECT_TRUE(LogHas("FW OPEN: refused for node 17: file for P0282, the node runs P0281"));
    EXPECT_FALSE(LogHas("FW OPEN: ready to flash !"));
    EXPECT_NE(UiGetCtrlString(ShellPanelMain(), STATUS_LINE).find("file does not fit node 17"),
              std::string::npos)
        << UiGetCtrlString(ShellPanelMain(), STATUS_LINE);
    EXPECT_EQ(UiGetProgressShownText(ShellPanelMain(), PROGRESS_RUN), "Refused: " + why);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_FILE, 1, row), "P0282-03 \u2014 other device")
            << row;
        EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_FILE, 1, row), UI_RGB_RED) << row;
    }

    // Counted after connecting and opening, so an equal count later proves that the Flash click
    // itself sent nothing.
    const uint32_t requests = GuiRequestsSeen(*node_);
    Click(CMD_FLASH_ALL);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_EQ(LastLogLine(), "FW FLASH: refused, " + why);
    EXPECT_EQ(GuiRequestsSeen(*node_), requests);
    EXPECT_TRUE(McycleIsConnected()) << "the connection stays";

    // The right file takes the marks away.
    Open(WriteContainer(281));
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STATUS_LINE).find("does not fit"), std::string::npos);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_FILE, 1, 1), "P0281-03");
    // The log is not cleared in between, but this line was missing after the first file, so it
    // comes from the second.
    EXPECT_TRUE(LogHas("FW OPEN: ready to flash !"));
}

// No CPU holds an application: nothing tells the variant, so the operator is asked, No first.
TEST_F(GuiGuard, ABlankNodeIsFlashedOnlyAfterTheQuestionAndNoSendsNothing) {
    Connect();
    Open(WriteContainer(282));
    const uint32_t requests = GuiRequestsSeen(*node_);
    UiPopupSeen question;
    GuiAnswerNextPopup("No", &question);
    Click(CMD_FLASH_ALL);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_EQ(question.text,
              "Node 17 is blank: its variant can't be checked.\nFlash P0282 (KVU7-N-OPAL-XS)?");
    EXPECT_EQ(question.defaultButton, "No");
    // Answering No leaves the count where it was before the click: the question comes before the
    // first request.
    EXPECT_EQ(GuiRequestsSeen(*node_), requests);
    EXPECT_EQ(LastLogLine(), "FW FLASH: not started, the blank node's variant was not confirmed");

    GuiAnswerNextPopup("Yes");
    Click(CMD_FLASH_ALL);
    // The answer was used up, so the question came again: the earlier No is not remembered.
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_TRUE(McycleRunSucceeded());
}

// STOP while the second CPU is programmed: the first stays verified, the second says what it
// holds, the bar names where the run stopped; the next run programs and verifies it.
TEST_F(GuiGuard, StopDuringProgrammingLeavesTheCpuShownPartlyWrittenAndTheNextFlashVerifies) {
    Connect();
    const std::string file = WriteContainer(281);
    Open(file);
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_STOP)) << "nothing to stop";
    GuiAnswerNextPopup("Yes");  // the simulated node starts blank
    Click(CMD_FLASH_ALL);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    bool clicked = false;
    // The limit keeps a run that never gets there from looping forever; clicked then fails the
    // test below.
    for (int i = 0; i < 2'000'000 && !clicked; ++i) {
        GuiTickBoth();
        // Only the start of the text is compared, so it doesn't matter what follows the step's
        // name.
        if (BarText().starts_with("ZQ1_N060: programming")) {
            ASSERT_FALSE(UiIsCtrlDimmed(ShellPanelMain(), CMD_STOP));
            Click(CMD_STOP);
            clicked = true;
        }
    }
    ASSERT_TRUE(clicked);
    // The click only asks for the stop. The button shows this until the run has ended, and its
    // usual caption is checked again further down.
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), CMD_STOP), "Stopping...");
    ASSERT_TRUE(GuiRunUntilIdle());

    EXPECT_EQ(McycleRunResult().ubCause, MC_RUN_CAUSE_ABORTED);
    // cpu counts from 0 and the table rows from 1, so cpu[1] and row 2 are both ZQ1_N060.
    EXPECT_EQ(McycleRunResult().cpu[1].ubApplication, MC_APP_PARTLY_WRITTEN);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "P0281-03");
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 1), UI_RGB_GREEN);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 2), "partly written");
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 2), UI_RGB_RED);
    EXPECT_EQ(BarText(), "Stopped at ZQ1_N060");
    EXPECT_EQ(UiGetProgressState(ShellPanelMain(), PROGRESS_RUN), UI_PROGRESS_STOPPED);
    EXPECT_TRUE(LogHas("FW FLASH: stopped by the operator"));
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), CMD_STOP), "STOP (Esc)");

    Connect();
    // No answer is queued this time: ZQ1-M300 already holds P0281, so the node is no longer blank
    // and no question is expected. The file opened before the stop is still the one flashed.
    Click(CMD_FLASH_ALL);
    ASSERT_TRUE(GuiRunUntilIdle());
    EXPECT_TRUE(McycleRunSucceeded());
    EXPECT_EQ(McycleRunResult().cpu[1].ubApplication, MC_APP_VERIFIED);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, row), "P0281-03") << row;
        EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, row), UI_RGB_GREEN) << row;
    }
}
