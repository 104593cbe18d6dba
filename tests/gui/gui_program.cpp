#include "gui_program.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/qt/ui_qt_internal.h"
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
