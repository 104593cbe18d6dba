#pragma once
// A small panel for the Win32 backend's own tests. They act and look through ui.h and
// ui_operator.h as the GUI's tests do (tests/gui); where they check what the system's windows
// hold, they read the windows.

#include <gtest/gtest.h>

#include "ui/ui.h"
#include "ui/ui_operator.h"

enum : int {
    W32_BUTTON = 1,
    W32_SWITCH = 2,
    W32_LOG = 3,
    W32_TABLE = 4,
};

UiPanelResource Win32TestPanel();

// The test panel, loaded and shown for one test and discarded afterwards.
class Win32PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int panel = -1;
};
