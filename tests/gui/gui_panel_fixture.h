#pragma once
// Loads the test panel for one test and discards it afterwards, with an answer to a pop-up that
// did not come taken back.

#include <gtest/gtest.h>

#include "gui/gui_support.h"

class GuiPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiEvents().clear();
        GuiDropped().clear();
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
