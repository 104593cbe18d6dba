#pragma once
// A small panel of every control kind for the Win32 backend's own tests, and a log of the events
// its callbacks receive. The tests act and look through ui.h and ui_operator.h as the toolkit-level
// GUI tests do; where they check what the system's controls hold, they read the controls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui.h"
#include "ui/ui_operator.h"

struct Win32Event {
    int panel;
    int control;  // 0 for a panel event
    int event;
    int data1;
    int data2;
};

enum : int {
    W32_BUTTON = 1,
    W32_NUMERIC = 2,
    W32_STRING = 3,
    W32_RING = 4,
    W32_SWITCH = 5,
    W32_LOG = 6,
    W32_TABLE = 7,
    W32_LABEL = 8,
    W32_PROGRESS = 9,
    W32_MAIN_TIMER = 10,
    W32_TEXT_TIMER = 11,
    W32_KEYED = 12,  // a button with the key "Ctrl+O"
};

std::vector<Win32Event>& Win32Events();
std::vector<Win32Event> Win32EventsOf(int event);
// What the control callbacks answer to the wheel, and the files dropped onto the panel.
extern int win32WheelAnswer;
extern std::vector<std::vector<std::string>> win32Dropped;

UiPanelResource Win32TestPanel();

// The test panel, loaded and shown for one test and discarded afterwards.
class Win32PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int panel = -1;
};
