// The operator's way through the GUI against the in-process simulated node: connect on the
// connection ring, refusals of the target buttons, a flash run that turns the CPU table green,
// and dropping the connection by clicking into the node-number field.

#include <unistd.h>

#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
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
#include "uart/uart.h"

namespace {

void Click(int panel, int control) {
    auto* button = dynamic_cast<QPushButton*>(UiQtCtrlWidget(panel, control));
    ASSERT_NE(button, nullptr);
    button->click();
}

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

std::string WriteDemoContainer() {
    FwContainerSpec container;
    const char* names[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};
    for (int i = 0; i < 3; ++i) {
        container.images.push_back(
            FwWriteImage(FwDemoImageSpec(names[i], 281, 3, 0x1000, static_cast<uint32_t>(i + 1), 0x4000)));
    }
    const std::string path = "/tmp/tessaron-gui-" + std::to_string(getpid()) + ".fct";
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
    auto* node17 = dynamic_cast<QLineEdit*>(UiQtCtrlWidget(ShellPanelMain(), STR_NODE_NO));
    ASSERT_NE(node17, nullptr);
    node17->setText("17");
    emit node17->editingFinished();
    auto* ring = dynamic_cast<QComboBox*>(UiQtCtrlWidget(ShellPanelMain(), RING_CONNECT));
    ASSERT_NE(ring, nullptr);
    const int com1 = ring->findData(1);
    ASSERT_GE(com1, 0);
    ring->setCurrentIndex(com1);
    emit ring->activated(com1);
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
    const std::string container = WriteDemoContainer();
    GuiAnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(container));
        static_cast<QDialog*>(dialog)->accept();
    });
    Click(ShellPanelMain(), CMD_OPEN_FW);
    EXPECT_TRUE(McycleFirmwareReady());
    const std::string fileName = container.substr(container.rfind('/') + 1);
    EXPECT_EQ(StatusLine(),
              "COM1, node 17, 3 CPUs   |   " + fileName + ", for ZQ1-M300 ZQ1_N060 VY5_M060   |   idle");
    EXPECT_EQ(UiGetPanelTitle(ShellPanelMain()),
              "Quendrix | OMBR - Tessaron   Rev. SW0077-07 \u2014 node 17 \u2014 " + fileName);
    StatusLine();  // a text-timer tick: Flash is undimmed with the file open
    EXPECT_FALSE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    GuiAnswerModal(  // the simulated node starts blank: flash it
        [](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
    Click(ShellPanelMain(), CMD_FLASH_ALL);
    ASSERT_TRUE(RunUntilIdle());
    std::remove(container.c_str());
    EXPECT_EQ(LastLogLine(), "");
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, row), UI_RGB_GREEN) << row;
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, row), "P0281-03") << row;
    }

    // Clicking into the node-number field drops the connection.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(node17, &focus);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0);
    EXPECT_FALSE(McycleIsConnected());
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    while (HmiQueuedLines() > 0) {
        HmiGetQueue();
    }
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "");
    EXPECT_EQ(LastLogLine(), "COM 1: closed");

    SerAttachLink(1, nullptr);
    SimNodeDetachLink(*node, link);
}
