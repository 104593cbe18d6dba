/*
 * Runs the whole program inside a test: start-up and the ACCEPT click come first, a simulated node
 * can then be put behind port 1, and at the end the panels are discarded. The tick functions drive
 * the cycle and the text timer directly, without waiting for timer wake-ups. A test that added a
 * node ends through GuiEndWithNode, which finishes with GuiEndProgram.
 */
#include "gui_program.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"
#include "ui/ui_operator.h"

void GuiStartProgramAccepted() {
    // Static storage keeps the argument strings valid after this function has returned.
    static char program[] = "tessaron";
    static char* argv[] = {program, nullptr};
    int argc = 1;
    ASSERT_EQ(ShellStartUp(argc, argv, false), SHELL_STARTED);
    const int intro = ShellPanelIntro();
    ASSERT_TRUE(UiIsPanelVisible(intro));
    UiOperatorClick(intro, INTRO_CMD_ACCEPT);
    ASSERT_FALSE(UiIsPanelVisible(intro));
}

void GuiEndProgram() {
    UiOperatorAnswerNextPopup(nullptr);
    UiDiscardPanel(ShellPanelHelp());
    UiDiscardPanel(ShellPanelSettings());
    UiDiscardPanel(ShellPanelMain());
    UiOperatorProcessEvents();
}

SimNodePtr GuiNodeOnCom1(SerLink& link, const std::vector<std::string>& cpus) {
    SerLinkInit(link, CqTimerGetCurrentTime);
    SimNodeConfig config = SimDefaultConfig(static_cast<int>(cpus.size()));
    config.ubNodeNo = 17;
    for (size_t i = 0; i < cpus.size(); ++i) {
        SimCpuSetName(config.cpu[i], cpus[i].c_str());
    }
    SimNodePtr node = SimNodeCreate(config);
    SimNodeAttachLink(*node, link);
    SerAttachLink(1, &link);
    return node;
}

uint32_t GuiRequestsSeen(const SimNode& node) {
    SimNodeDump dump;
    SimNodeGetDump(node, dump);
    uint32_t requests = 0;
    for (int cpu = 0; cpu < 3; ++cpu) {
        for (uint32_t count : dump.cpu[cpu].udRequests) {
            requests += count;
        }
        for (uint32_t count : dump.cpu[cpu].udFunctions) {
            requests += count;
        }
    }
    return requests;
}

void GuiEndWithNode(SerLink& link, SimNode& node, const std::vector<std::string>& files) {
    // Undone in the reverse order of GuiNodeOnCom1: the port lets go of the link before the node
    // does.
    SerAttachLink(1, nullptr);
    SimNodeDetachLink(node, link);
    for (const std::string& path : files) {
        // With an error_code, a file that cannot be removed does not throw, so the panels are
        // still discarded.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    GuiEndProgram();
}

void GuiTickBoth() {
    McycleTick();
    UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
}

bool GuiRunUntilIdle() {
    // The limit turns a cycle that never rests into false instead of a hung test.
    for (int i = 0; i < 2'000'000; ++i) {
        GuiTickBoth();
        if (McycleIsIdle() && !UiGetWaitCursor() && HmiQueuedLines() == 0) {
            GuiTickBoth();
            return true;
        }
    }
    return false;
}
