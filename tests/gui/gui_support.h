#pragma once
// A small panel of every control kind for the UI backend tests, a log of the events its callbacks
// receive, and the operator's answers to pop-ups. Only the UI port is used, so the tests run on
// every toolkit backend.

#include <functional>
#include <string>
#include <vector>

#include "ui/ui.h"
#include "ui/ui_operator.h"

struct GuiEvent {
    int panel;
    int control;  // 0 for a panel event
    int event;
    int data1;
    int data2;
};

enum : int {
    GUI_BUTTON = 1,
    GUI_NUMERIC = 2,
    GUI_STRING = 3,
    GUI_RING = 4,
    GUI_SWITCH = 5,
    GUI_LOG = 6,
    GUI_TABLE = 7,
    GUI_LABEL = 8,
    GUI_PROGRESS = 9,
    GUI_MAIN_TIMER = 10,
    GUI_TEXT_TIMER = 11,
    GUI_KEYED = 12,  // a button with the key "Ctrl+O"
};

// Events seen by the callbacks below, and what they answer to the mouse wheel.
std::vector<GuiEvent>& GuiEvents();
// The paths of each drop onto the test panel, in order.
std::vector<std::vector<std::string>>& GuiDropped();
extern int guiWheelAnswer;
// Called by the timer callback on every tick (nullptr for nothing).
extern void (*guiTickHook)(int panel, int control);

int GuiCtrlCallback(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GuiPanelCallback(int panel, int event, void* callbackData, int eventData1, int eventData2);

UiPanelResource GuiTestPanel();
// Events of one kind, in order.
std::vector<GuiEvent> GuiEventsOf(int event);

// Answers the next pop-up as the operator would: reply is the button to press ("" for Esc) or,
// in a file selection, the file to choose ("" cancels). What the pop-up showed goes to seen.
void GuiAnswerNextPopup(const std::string& reply, UiPopupSeen* seen = nullptr);

// Runs what once from inside the event loop of UiRunUserInterface, as soon as it runs (from a
// timer of a panel of its own, which goes with it).
void GuiSoonInEventLoop(std::function<void()> what);
