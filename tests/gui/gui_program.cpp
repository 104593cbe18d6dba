#include "gui_program.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "comqueue/cq_handler.h"
#include "platform/qt/ui_qt_internal.h"
#include "platform/serial.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"

void GuiStartProgramAccepted() {
    static char program[] = "tessaron";
    static char* argv[] = {program, nullptr};
    int argc = 1;
    ASSERT_EQ(ShellStartUp(argc, argv, false), SHELL_STARTED);
    auto* accept = dynamic_cast<QPushButton*>(UiQtCtrlWidget(ShellPanelIntro(), INTRO_CMD_ACCEPT));
    ASSERT_NE(accept, nullptr);
    accept->click();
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
