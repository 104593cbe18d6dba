// Controls of the Win32 backend: what the operator does reaches the callbacks, what the program
// sets does not, and values, dimming, keys and panel events behave as the program expects.

#include <functional>

#include "ui_win32/ui_win32_support.h"

TEST_F(Win32PanelTest, OperatorActionsCommitToTheirCallback) {
    struct Case {
        int control;
        std::function<void(int)> act;
        int valueAfter;
    };
    const Case cases[] = {
        {W32_BUTTON, [](int p) { UiOperatorClick(p, W32_BUTTON); }, 0},
        {W32_NUMERIC, [](int p) { UiOperatorKey(p, W32_NUMERIC, "Up"); }, 51},
        {W32_NUMERIC,
         [](int p) {
             UiOperatorType(p, W32_NUMERIC, "700");
             UiOperatorKey(p, W32_NUMERIC, "Enter");
         },
         700},
        {W32_RING, [](int p) { UiOperatorKey(p, W32_RING, "Down"); }, 1},
        {W32_RING, [](int p) { UiOperatorChooseRingItem(p, W32_RING, 100); }, 100},
        {W32_SWITCH, [](int p) { UiOperatorClick(p, W32_SWITCH); }, 0},
        {W32_STRING,
         [](int p) {
             UiOperatorType(p, W32_STRING, "0x20");
             UiOperatorKey(p, W32_STRING, "Enter");
         },
         0},
        {W32_KEYED, [](int p) { UiOperatorKey(p, 0, "Ctrl+O"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        Win32Events().clear();
        c.act(panel);
        const auto commits = Win32EventsOf(EVENT_COMMIT);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].panel, panel);
        EXPECT_EQ(commits[0].control, c.control);
        EXPECT_EQ(UiGetCtrlInt(panel, c.control), c.valueAfter);
    }
    EXPECT_EQ(UiGetCtrlString(panel, W32_STRING), "0x20");
    // Choosing the entry that is already the current one is a choice as well.
    Win32Events().clear();
    UiOperatorChooseRingItem(panel, W32_RING, 100);
    EXPECT_EQ(Win32EventsOf(EVENT_COMMIT).size(), 1u);
}

TEST_F(Win32PanelTest, ValuesSetByTheProgramDoNotCommit) {
    UiSetCtrlInt(panel, W32_NUMERIC, 700);
    UiSetCtrlInt(panel, W32_RING, 100);
    UiSetCtrlInt(panel, W32_SWITCH, 0);
    UiSetCtrlInt(panel, W32_PROGRESS, 40);
    UiSetCtrlString(panel, W32_STRING, "0x7F");
    UiSetCtrlString(panel, W32_LABEL, "changed");
    UiSetRingItems(panel, W32_RING, {{"a", 5}, {"b", 6}});
    UiOperatorProcessEvents();
    EXPECT_TRUE(Win32EventsOf(EVENT_COMMIT).empty());

    EXPECT_EQ(UiGetCtrlInt(panel, W32_NUMERIC), 700);
    EXPECT_EQ(UiGetCtrlString(panel, W32_NUMERIC), "700");
    EXPECT_EQ(UiGetCtrlInt(panel, W32_RING), 5);
    EXPECT_EQ(UiGetCtrlString(panel, W32_RING), "a");
    EXPECT_EQ(UiGetCtrlInt(panel, W32_SWITCH), 0);
    EXPECT_EQ(UiGetCtrlInt(panel, W32_PROGRESS), 40);
    EXPECT_EQ(UiGetCtrlString(panel, W32_STRING), "0x7F");
    EXPECT_EQ(UiGetCtrlString(panel, W32_LABEL), "changed");

    // A numeric keeps to its range, also for what is typed; a ring ignores a value it does not offer.
    UiSetCtrlInt(panel, W32_NUMERIC, 5000);
    EXPECT_EQ(UiGetCtrlInt(panel, W32_NUMERIC), 1000);
    UiOperatorType(panel, W32_NUMERIC, "1x2");  // digits only: "12"
    UiOperatorKey(panel, W32_NUMERIC, "Enter");
    EXPECT_EQ(UiGetCtrlInt(panel, W32_NUMERIC), 12);
    UiSetCtrlInt(panel, W32_RING, 7);
    EXPECT_EQ(UiGetCtrlInt(panel, W32_RING), 5);

    UiSetRingItemLabel(panel, W32_RING, 6, "COM2 (USB serial)");
    UiSetCtrlInt(panel, W32_RING, 6);
    EXPECT_EQ(UiGetCtrlString(panel, W32_RING), "COM2 (USB serial)");
    UiSetRingItemLabel(panel, W32_RING, 6, "COM2 (gone)");  // relabelling keeps the choice
    EXPECT_EQ(UiGetCtrlString(panel, W32_RING), "COM2 (gone)");
    EXPECT_EQ(UiGetCtrlInt(panel, W32_RING), 6);
}

TEST_F(Win32PanelTest, MouseWheelIsSwallowedWhenTheCallbackReturnsOne) {
    for (int control : {W32_RING, W32_NUMERIC}) {
        SCOPED_TRACE(control);
        const int before = UiGetCtrlInt(panel, control);
        win32WheelAnswer = 1;
        Win32Events().clear();
        UiOperatorWheel(panel, control, -1);
        const auto wheels = Win32EventsOf(EVENT_MOUSE_WHEEL);
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(wheels[0].data2, -1);
        EXPECT_EQ(UiGetCtrlInt(panel, control), before);
        EXPECT_TRUE(Win32EventsOf(EVENT_COMMIT).empty());

        win32WheelAnswer = 0;
        UiOperatorWheel(panel, control, -1);
        EXPECT_NE(UiGetCtrlInt(panel, control), before);
        EXPECT_EQ(Win32EventsOf(EVENT_COMMIT).size(), 1u);
    }
    EXPECT_EQ(UiGetCtrlInt(panel, W32_NUMERIC), 49);
}

TEST_F(Win32PanelTest, FieldsReportFocusFromTheOperatorOnly) {
    UiSetActiveCtrl(panel, W32_STRING);
    EXPECT_EQ(UiGetFocusCtrl(panel), W32_STRING);
    UiSetActiveCtrl(panel, W32_NUMERIC);
    UiOperatorProcessEvents();
    EXPECT_TRUE(Win32EventsOf(EVENT_GOT_FOCUS).empty());

    for (int control : {W32_STRING, W32_RING, W32_NUMERIC}) {
        SCOPED_TRACE(control);
        Win32Events().clear();
        UiOperatorFocus(panel, control);
        const auto focus = Win32EventsOf(EVENT_GOT_FOCUS);
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(focus[0].control, control);
        EXPECT_EQ(UiGetFocusCtrl(panel), control);
    }
    // Leaving a field with a changed value commits it; Tab enters the next field as the operator.
    UiOperatorFocus(panel, W32_STRING);
    UiOperatorType(panel, W32_STRING, "17");
    Win32Events().clear();
    UiOperatorKey(panel, W32_STRING, "Tab");
    ASSERT_EQ(Win32EventsOf(EVENT_COMMIT).size(), 1u);
    EXPECT_EQ(Win32EventsOf(EVENT_COMMIT)[0].control, W32_STRING);
    ASSERT_EQ(Win32EventsOf(EVENT_GOT_FOCUS).size(), 1u);
    EXPECT_EQ(Win32EventsOf(EVENT_GOT_FOCUS)[0].control, W32_RING);  // the next in resource order
    // The log lets Tab go on: the table, the label and the bar take no focus, the keyed button does.
    UiSetActiveCtrl(panel, W32_LOG);
    UiOperatorKey(panel, W32_LOG, "Tab");
    EXPECT_EQ(UiGetFocusCtrl(panel), W32_KEYED);
}

TEST_F(Win32PanelTest, DimmingControlsAndPanels) {
    UiSetCtrlDimmed(panel, W32_BUTTON, true);
    UiSetCtrlDimmed(panel, W32_KEYED, true);
    EXPECT_TRUE(UiIsCtrlDimmed(panel, W32_BUTTON));
    UiOperatorClick(panel, W32_BUTTON);
    UiOperatorKey(panel, 0, "Ctrl+O");  // a dimmed button's key does nothing either
    EXPECT_TRUE(Win32EventsOf(EVENT_COMMIT).empty());

    // A dimmed panel takes no input; undimming it keeps the control's own dimming.
    UiSetPanelDimmed(panel, true);
    EXPECT_TRUE(UiIsPanelDimmed(panel));
    UiOperatorClick(panel, W32_SWITCH);
    EXPECT_TRUE(Win32EventsOf(EVENT_COMMIT).empty());
    UiSetPanelDimmed(panel, false);
    EXPECT_FALSE(UiIsPanelDimmed(panel));
    EXPECT_TRUE(UiIsCtrlDimmed(panel, W32_BUTTON));
    UiOperatorClick(panel, W32_SWITCH);
    EXPECT_EQ(Win32EventsOf(EVENT_COMMIT).size(), 1u);

    UiSetCtrlDimmed(panel, W32_BUTTON, false);
    UiOperatorClick(panel, W32_BUTTON);
    EXPECT_EQ(Win32EventsOf(EVENT_COMMIT).size(), 2u);
}

TEST_F(Win32PanelTest, CloseBoxAndEscGoToThePanelCallback) {
    UiOperatorCloseBox(panel);
    EXPECT_TRUE(UiIsPanelVisible(panel));  // the callback decides; this one does not hide the panel
    const auto closes = Win32EventsOf(EVENT_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].panel, panel);

    // Esc reaches the panel whichever control has the focus, and not while the panel is dimmed.
    UiOperatorKey(panel, W32_STRING, "Esc");
    UiOperatorKey(panel, 0, "Esc");
    UiSetPanelDimmed(panel, true);
    UiOperatorKey(panel, 0, "Esc");
    UiSetPanelDimmed(panel, false);
    const auto keys = Win32EventsOf(EVENT_KEYPRESS);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].control, 0);
    EXPECT_EQ(keys[0].data1, UI_KEY_ESC);
    EXPECT_EQ(keys[1].data1, UI_KEY_ESC);
    UiOperatorKey(panel, W32_STRING, "A");
    EXPECT_EQ(Win32EventsOf(EVENT_KEYPRESS).size(), 2u);
    EXPECT_NE(UiGetCtrlString(panel, W32_STRING).find('a'), std::string::npos);  // the letter went in

    UiHidePanel(panel);
    EXPECT_FALSE(UiIsPanelVisible(panel));
    EXPECT_FALSE(UiIsCtrlVisible(panel, W32_BUTTON));
}

TEST_F(Win32PanelTest, TitleTooltipsHandlesAndText) {
    UiSetPanelTitle(panel, "Quendrix | OMBR - Tessaron   Rev. SW0077-07 — ü");
    EXPECT_EQ(UiGetPanelTitle(panel), "Quendrix | OMBR - Tessaron   Rev. SW0077-07 — ü");
    EXPECT_EQ(UiGetCtrlTooltip(panel, W32_TABLE), "Tooltip of CPUs");
    EXPECT_TRUE(UiIsCtrlVisible(panel, W32_LABEL));
    EXPECT_TRUE(UiCtrlTextFits(panel, W32_BUTTON, "Press"));
    EXPECT_FALSE(UiCtrlTextFits(panel, W32_BUTTON, "A text far too long for a button of 100 pixels"));
    EXPECT_TRUE(UiCtrlTextFits(panel, W32_LABEL, "A label"));
    EXPECT_FALSE(UiCtrlTextFits(panel, W32_LABEL, "A label that wraps onto a second line of its own"));
    UiSetCtrlString(panel, W32_BUTTON, "Save & quit");  // '&' is shown, not a key
    EXPECT_EQ(UiGetCtrlString(panel, W32_BUTTON), "Save & quit");

    // A discarded panel's handle finds nothing, also after further loads.
    const int second = UiLoadPanel(Win32TestPanel());
    EXPECT_GT(second, panel);
    UiDiscardPanel(second);
    const int third = UiLoadPanel(Win32TestPanel());
    EXPECT_NE(third, second);
    UiSetCtrlInt(second, W32_NUMERIC, 3);
    EXPECT_EQ(UiGetCtrlInt(second, W32_NUMERIC), 0);
    EXPECT_FALSE(UiIsPanelVisible(second));
    EXPECT_EQ(UiGetCtrlInt(third, W32_NUMERIC), 50);
    UiDiscardPanel(third);

    UiPanelResource twice = Win32TestPanel();
    twice.controls.push_back(twice.controls.front());
    EXPECT_LT(UiLoadPanel(twice), 0);
}

namespace {

int win32DiscardOnCommit = 0;
int Win32Discarding(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        UiDiscardPanel(panel);
        ++win32DiscardOnCommit;
    }
    return 0;
}

}  // namespace

TEST(Win32Panel, CallbackMayDiscardItsOwnPanel) {
    UiPanelResource resource = Win32TestPanel();
    resource.controls[0].callback = Win32Discarding;
    const int panel = UiLoadPanel(resource);
    ASSERT_GT(panel, 0);
    UiDisplayPanel(panel);
    UiOperatorClick(panel, W32_BUTTON);
    EXPECT_EQ(win32DiscardOnCommit, 1);
    EXPECT_FALSE(UiIsPanelVisible(panel));
    UiOperatorProcessEvents();
}

TEST(Win32Runtime, WaitCursorAndQuitBeforeTheLoop) {
    UiSetWaitCursor(true);
    EXPECT_TRUE(UiGetWaitCursor());
    UiSetWaitCursor(false);
    EXPECT_FALSE(UiGetWaitCursor());
    UiQuitUserInterface();
    EXPECT_EQ(UiRunUserInterface(), 0);
    EXPECT_FALSE(UiGetProjectDir().empty());
    EXPECT_NE(UiSystemName().find("Windows"), std::string::npos) << UiSystemName();
}
