// The operator's way through the GUI against the in-process simulated node: connect on the
// connection ring, refusals of the target buttons, a flash run that turns the CPU table green,
// and dropping the connection by clicking into the node-number field.

#include <filesystem>
#include <string>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "firmware/fw_writer.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "gui_program.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "sim/sim_node.h"
#include "support/temp_folder.h"
#include "uart/uart.h"

namespace {

// The status line after a tick of the text timer, which keeps it up to date.
std::string StatusLine() {
    UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
    return UiGetCtrlString(ShellPanelMain(), STATUS_LINE);
}

std::string LastLogLine() {
    return UiTextBoxLine(ShellPanelMain(), TXT_LOG, UiTextBoxLineCount(ShellPanelMain(), TXT_LOG) - 1);
}

// The timers' work, tick by tick, until the cycle rests.
bool RunUntilIdle() {
    for (int i = 0; i < 2'000'000; ++i) {
        McycleTick();
        HmiGetQueue();
        if (McycleIsIdle() && !UiGetWaitCursor()) {
            while (HmiQueuedLines() > 0) {
                HmiGetQueue();
            }
            return true;
        }
    }
    return false;
}

std::string WriteDemoContainer(const std::filesystem::path& folder) {
    FwContainerSpec container;
    const char* names[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};
    for (int i = 0; i < 3; ++i) {
        container.images.push_back(
            FwWriteImage(FwDemoImageSpec(names[i], 281, 3, 0x1000, static_cast<uint32_t>(i + 1), 0x4000)));
    }
    const std::string path = (folder / "demo.fct").string();
    const std::vector<uint8_t> bytes = FwWriteContainer(container);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

}  // namespace

TEST(GuiFlash, ConnectFlashAndDropTheConnection) {
    GuiStartProgramAccepted();
    if (HasFatalFailure()) {
        return;
    }

    SerLink link;
    SimNodePtr node = GuiNodeOnCom1(link, {"ZQ1-M300", "ZQ1_N060", "VY5_M060"});

    // Target buttons are dimmed until a target is connected; pressed anyway, they refuse.
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    CMD_FLASH_ALL_Callback(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(LastLogLine(), "FW FLASH: ERROR, no firmware opened");
    CMD_ERASE_ALL_Callback(ShellPanelMain(), CMD_ERASE_ALL, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(LastLogLine(), "FW FLASH: ERROR, no target connected");

    // Node 17 on COM1, chosen with the ring as the operator does.
    UiOperatorType(ShellPanelMain(), STR_NODE_NO, "17");
    UiOperatorKey(ShellPanelMain(), STR_NODE_NO, "Enter");
    UiOperatorChooseRingItem(ShellPanelMain(), RING_CONNECT, 1);
    for (int i = 0; i < 100 && !UiGetWaitCursor(); ++i) {
        McycleTick();  // until the connect machine has started
    }
    EXPECT_EQ(StatusLine(), "COM1, node 17, connecting   |   no file open   |   busy");
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(McycleIsConnected());
    EXPECT_EQ(StatusLine(), "COM1, node 17, 3 CPUs   |   no file open   |   idle");
    EXPECT_EQ(UiGetPanelTitle(ShellPanelMain()),
              "Quendrix | OMBR - Tessaron   Rev. SW0077-07 \u2014 node 17");
    for (int id : {CMD_ERASE_ALL, CMD_TARGET_RESET}) {
        EXPECT_FALSE(UiIsCtrlDimmed(ShellPanelMain(), id)) << id;
    }
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL)) << "no file open yet";
    EXPECT_EQ(UiTableGetRowLabel(ShellPanelMain(), TABLE_CPU, 3), "VY5_M060");

    // Open the container, flash: every firmware cell green with the new version.
    const std::filesystem::path folder = TestTempFolder("tessaron-gui-flash");
    const std::string container = WriteDemoContainer(folder);
    UiPopupSeen opened;
    GuiAnswerNextPopup(container, &opened);
    UiOperatorClick(ShellPanelMain(), CMD_OPEN_FW);
    EXPECT_TRUE(opened.fileSelect);
    EXPECT_TRUE(McycleFirmwareReady());
    const std::string fileName = "demo.fct";
    EXPECT_EQ(StatusLine(), "COM1, node 17, 3 CPUs   |   " + fileName + ", version P0281-03   |   idle");
    EXPECT_EQ(UiGetPanelTitle(ShellPanelMain()),
              "Quendrix | OMBR - Tessaron   Rev. SW0077-07 \u2014 node 17 \u2014 " + fileName);
    StatusLine();  // a text-timer tick: Flash is undimmed with the file open
    EXPECT_FALSE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    GuiAnswerNextPopup("Yes");  // the simulated node starts blank: flash it
    UiOperatorClick(ShellPanelMain(), CMD_FLASH_ALL);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    ASSERT_TRUE(RunUntilIdle());
    std::filesystem::remove_all(folder);
    EXPECT_EQ(LastLogLine(), "");
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, row), UI_RGB_GREEN) << row;
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, row), "P0281-03") << row;
    }

    // Clicking into the node-number field keeps the connection; another node drops it.
    UiOperatorFocus(ShellPanelMain(), STR_NODE_NO);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 1);
    EXPECT_TRUE(McycleIsConnected());
    UiOperatorType(ShellPanelMain(), STR_NODE_NO, "18");
    UiOperatorKey(ShellPanelMain(), STR_NODE_NO, "Enter");
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0);
    EXPECT_FALSE(McycleIsConnected());
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    while (HmiQueuedLines() > 0) {
        HmiGetQueue();
    }
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "");
    EXPECT_EQ(LastLogLine(), "COM 1: closed");

    GuiEndWithNode(link, *node, {});
}
