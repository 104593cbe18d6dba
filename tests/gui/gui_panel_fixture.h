#pragma once
// Loads the test panel for one test and discards it afterwards, with an answer to a pop-up that
// did not come taken back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include "gui/gui_support.h"

class GuiPanelTest : public ::testing::Test {
public:
    template <typename W>
    W* Widget(int control) {
        return dynamic_cast<W*>(UiQtCtrlWidget(panel, control));
    }

protected:
    void SetUp() override {
        GuiEvents().clear();
        guiWheelAnswer = 0;
        guiTickHook = nullptr;
        panel = UiLoadPanel(GuiTestPanel());
        ASSERT_GT(panel, 0);
    }

    void TearDown() override {
        UiOperatorAnswerNextPopup(nullptr);
        UiDiscardPanel(panel);
        UiOperatorProcessEvents();
        guiTickHook = nullptr;
    }

    int panel = -1;
};
