// The window against the in-process node when the node falls silent, through the UI port only:
// a CPU that erases long is said as a long erase or a dead line on the status line, and STOP ends
// the erase wait within a second, the CPU's cell saying the erase was not confirmed; three
// connects in a row each take the ticks of the first, also after one that met late answers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "firmware/fw_writer.h"
#include "gui_program.h"
#include "platform/serial.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_panels.h"
#include "sim/sim_node.h"
#include "support/sim_app.h"
#include "ui/ui.h"

namespace {

constexpr int TICKS_PER_SECOND = 500;

// One tick of the main timer and one of the text timer, as the window runs them.
void TickBoth() {
    McycleTick();
    UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
}

bool Busy() {
    return !McycleIsIdle() || UiGetWaitCursor();
}

// Ticks until the cycle rests; how many it took.
int TicksUntilIdle(int limit = 1'000'000) {
    int ticks = 0;
    TickBoth();
    while (Busy() && ticks < limit) {
        TickBoth();
        ++ticks;
    }
    TickBoth();
    return ticks;
}

std::string StatusLine() {
    return UiGetCtrlString(ShellPanelMain(), STATUS_LINE);
}

bool LogHas(const std::string& wanted) {
    for (int i = 0; i < UiTextBoxLineCount(ShellPanelMain(), TXT_LOG); ++i) {
        if (UiTextBoxLine(ShellPanelMain(), TXT_LOG, i) == wanted) {
            return true;
        }
    }
    return false;
}

// Node 17 of three CPUs with firmware P0281-03 behind COM1, in their bootloaders at 38 400 Bd,
// where every connect leaves it: each connect meets the node as the one before it did.
SimNodePtr NodeInItsBootloaders(SerLink& link) {
    SerLinkInit(link, CqTimerGetCurrentTime);
    SimNodeConfig config = SimDefaultConfig(3);
    config.ubNodeNo = 17;
    const char* names[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};
    for (int i = 0; i < 3; ++i) {
        SimCpuSetName(config.cpu[i], names[i]);
    }
    config.bStartInBoot = true;
    config.udStartBaud = 38400;
    SimNodePtr node = SimNodeCreate(config);
    for (int cpu = 0; cpu < 3; ++cpu) {
        SimLoadApp(*node, cpu, 0x4000, 281, 3);
    }
    SimNodeAttachLink(*node, link);
    SerAttachLink(1, &link);
    return node;
}

int ConnectTicks() {
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
    UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
    return TicksUntilIdle();
}

void EnterNode17() {
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
}

std::string WriteContainer() {
    FwContainerSpec container;
    const char* names[3] = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};
    for (int i = 0; i < 3; ++i) {
        container.images.push_back(
            FwWriteImage(FwDemoImageSpec(names[i], 281, 4, 0x800, static_cast<uint32_t>(i + 1), 0x1000)));
    }
    const std::string path = "/tmp/tessaron-gui-dead-line-" + std::to_string(getpid()) + ".fct";
    const std::vector<uint8_t> bytes = FwWriteContainer(container);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

}  // namespace

TEST(GuiDeadLine, StopEndsAnEraseWaitWithinASecond) {
    GuiStartProgramAccepted();
    if (HasFatalFailure()) {
        return;
    }
    SerLink link;
    SimNodePtr node = NodeInItsBootloaders(link);
    const std::string file = WriteContainer();
    EnterNode17();
    ConnectTicks();
    ASSERT_TRUE(McycleIsConnected());
    ShellCmdOpenFirmware(file);
    ASSERT_TRUE(McycleFirmwareReady());
    SimFaults faults;
    faults.cpu[0].udEraseExtraMs = 120'000;  // CPU 0 erases for two minutes
    SimNodeSetFaults(*node, faults);

    UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
    const std::string said =
        "CPU 0: no answer for 5 s: erasing, or the line is dead (its erase may take up to "
        "200 s, try 1 of 6)";
    for (int i = 0; i < 60 * TICKS_PER_SECOND && StatusLine().find(said) == std::string::npos; ++i) {
        TickBoth();
    }
    EXPECT_NE(StatusLine().find(said), std::string::npos) << StatusLine();

    UiFireCtrlEvent(ShellPanelMain(), CMD_STOP, EVENT_COMMIT);
    EXPECT_LE(TicksUntilIdle(10 * TICKS_PER_SECOND), TICKS_PER_SECOND);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 1), "erase not confirmed");
    EXPECT_TRUE(LogHas("FW FLASH: CPU 0: erase not confirmed: stopped by the operator"));
    EXPECT_TRUE(LogHas("FW FLASH: stopped by the operator"));
    EXPECT_EQ(UiGetProgressState(ShellPanelMain(), PROGRESS_RUN), UI_PROGRESS_STOPPED);
    EXPECT_EQ(StatusLine().find("no answer"), std::string::npos) << StatusLine();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), CMD_STOP), SHELL_STOP_LABEL);
    GuiEndWithNode(link, *node, {file});
}

TEST(GuiDeadLine, ThreeConnectsInARowTakeTheTicksOfTheFirst) {
    GuiStartProgramAccepted();
    if (HasFatalFailure()) {
        return;
    }
    SerLink link;
    SimNodePtr node = NodeInItsBootloaders(link);
    EnterNode17();
    const int first = ConnectTicks();
    ASSERT_TRUE(McycleIsConnected());
    SimFaults late;  // answers that come late: the second connect learns how late
    late.udSeed = 5;
    late.ubLatePercent = 20;
    late.udLateMs = 400;
    SimNodeSetFaults(*node, late);
    ConnectTicks();
    ASSERT_TRUE(McycleIsConnected());
    SimNodeSetFaults(*node, SimFaults{});
    EXPECT_EQ(ConnectTicks(), first);
    EXPECT_TRUE(McycleIsConnected());
    GuiEndWithNode(link, *node, {});
}
