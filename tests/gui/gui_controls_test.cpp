// Controls on the toolkit backend: what the operator does reaches the callbacks, what the program
// sets does not, and values, dimming and panel events behave as the program expects.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/gui_panel_fixture.h"
#include "support/numeric_range_cases.h"

TEST_F(GuiPanelTest, OperatorActionsCommitToTheirCallback) {
    struct Case {
        const char* what;
        int control;
        std::function<void(int panel)> act;
        int valueAfter;
    };
    const Case cases[] = {
        {"click", GUI_BUTTON, [](int p) { UiOperatorClick(p, GUI_BUTTON); }, 0},
        {"arrow step", GUI_NUMERIC, [](int p) { UiOperatorKey(p, GUI_NUMERIC, "Up"); }, 51},
        {"number and Enter", GUI_NUMERIC,
         [](int p) {
             UiOperatorType(p, GUI_NUMERIC, "53");
             EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty()) << "not on every keystroke";
             UiOperatorKey(p, GUI_NUMERIC, "Enter");
         },
         53},
        {"arrow in the ring", GUI_RING, [](int p) { UiOperatorKey(p, GUI_RING, "Down"); }, 1},
        {"ring entry chosen", GUI_RING, [](int p) { UiOperatorChooseRingItem(p, GUI_RING, 100); }, 100},
        {"same ring entry again", GUI_RING, [](int p) { UiOperatorChooseRingItem(p, GUI_RING, 100); }, 100},
        {"switch", GUI_SWITCH, [](int p) { UiOperatorClick(p, GUI_SWITCH); }, 0},
        {"text and Enter", GUI_STRING,
         [](int p) {
             UiOperatorType(p, GUI_STRING, "0x20");
             EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty()) << "not on every keystroke";
             UiOperatorKey(p, GUI_STRING, "Enter");
         },
         0},
        {"a button's key", GUI_KEYED,
         [](int p) {
             UiDisplayPanel(p);  // keys reach a window on the screen
             UiOperatorKey(p, 0, "Ctrl+O");
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuiEvents().clear();
        c.act(panel);
        const auto commits = GuiEventsOf(EVENT_COMMIT);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].panel, panel);
        EXPECT_EQ(commits[0].control, c.control);
        EXPECT_EQ(UiGetCtrlInt(panel, c.control), c.valueAfter);
    }
    EXPECT_EQ(UiGetCtrlString(panel, GUI_STRING), "0x20");
}

TEST_F(GuiPanelTest, ValuesSetByTheProgramDoNotCommit) {
    UiSetCtrlInt(panel, GUI_NUMERIC, 700);
    UiSetCtrlInt(panel, GUI_RING, 100);
    UiSetCtrlInt(panel, GUI_SWITCH, 0);
    UiSetCtrlInt(panel, GUI_PROGRESS, 40);
    UiSetCtrlString(panel, GUI_STRING, "0x7F");
    UiSetCtrlString(panel, GUI_LABEL, "changed");
    EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());

    EXPECT_EQ(UiGetCtrlInt(panel, GUI_NUMERIC), 700);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_NUMERIC), "700");
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 100);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_RING), "gateway");
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_SWITCH), 0);
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_PROGRESS), 40);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_STRING), "0x7F");
    EXPECT_EQ(UiGetCtrlString(panel, GUI_LABEL), "changed");

    // A numeric keeps to its range and takes digits only; a ring ignores a value it does not offer.
    UiSetCtrlInt(panel, GUI_NUMERIC, 5000);
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_NUMERIC), 1000);
    UiSetCtrlInt(panel, GUI_RING, 7);
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 100);
    EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());
    UiOperatorType(panel, GUI_NUMERIC, "1x2");  // the letter is refused: "12"
    UiOperatorKey(panel, GUI_NUMERIC, "Enter");
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_NUMERIC), 12);
    GuiEvents().clear();

    UiSetRingItemLabel(panel, GUI_RING, 2, "COM2 (USB serial)");
    UiSetCtrlInt(panel, GUI_RING, 2);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_RING), "COM2 (USB serial)");
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 2);
    const std::vector<UiRingItem> items = UiGetRingItems(panel, GUI_RING);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].label, "COM2 (USB serial)");
    EXPECT_EQ(items[3].value, 100);
    UiSetRingItemLabel(panel, GUI_RING, 2, "COM2 (gone)");  // relabelling keeps the choice
    EXPECT_EQ(UiGetCtrlString(panel, GUI_RING), "COM2 (gone)");
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 2);

    // A list refilled shows its first entry; a label set afterwards is kept as the choice moves.
    UiSetRingItems(panel, GUI_RING, {{"a", 5}, {"b", 6}});
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 5);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_RING), "a");
    UiSetRingItemLabel(panel, GUI_RING, 6, "COM6 (USB serial)");
    UiSetCtrlInt(panel, GUI_RING, 6);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_RING), "COM6 (USB serial)");
    EXPECT_EQ(UiGetRingItems(panel, GUI_RING).size(), 2u);
    UiOperatorProcessEvents();
    EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());
}

TEST_F(GuiPanelTest, MouseWheelIsSwallowedWhenTheCallbackReturnsOne) {
    for (int control : {GUI_RING, GUI_NUMERIC}) {
        SCOPED_TRACE(control);
        UiSetCtrlInt(panel, control, control == GUI_RING ? 2 : 50);
        const int before = UiGetCtrlInt(panel, control);

        guiWheelAnswer = 1;
        GuiEvents().clear();
        UiOperatorWheel(panel, control, -1);
        const auto wheels = GuiEventsOf(EVENT_MOUSE_WHEEL);
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(wheels[0].data2, -1);
        EXPECT_EQ(UiGetCtrlInt(panel, control), before);
        EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());

        guiWheelAnswer = 0;
        UiOperatorWheel(panel, control, -1);
        EXPECT_NE(UiGetCtrlInt(panel, control), before);
        EXPECT_EQ(GuiEventsOf(EVENT_COMMIT).size(), 1u) << "a step is a choice";
    }
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_NUMERIC), 49);
}

// A click into a field is the operator entering it; the focus coming back when a pop-up closes
// or the window is made active again is not.
TEST_F(GuiPanelTest, FieldsReportFocusFromTheOperatorOnly) {
    UiDisplayPanel(panel);
    UiSetActiveCtrl(panel, GUI_STRING);  // the program's move
    EXPECT_EQ(UiGetFocusCtrl(panel), GUI_STRING);
    UiSetActiveCtrl(panel, GUI_NUMERIC);
    UiOperatorProcessEvents();
    EXPECT_TRUE(GuiEventsOf(EVENT_GOT_FOCUS).empty());
    for (int control : {GUI_STRING, GUI_NUMERIC, GUI_RING, GUI_STRING}) {
        GuiEvents().clear();
        UiOperatorFocus(panel, control);
        const auto focus = GuiEventsOf(EVENT_GOT_FOCUS);
        ASSERT_EQ(focus.size(), 1u) << control;
        EXPECT_EQ(focus[0].control, control);
        EXPECT_EQ(UiGetFocusCtrl(panel), control);
    }

    GuiEvents().clear();
    GuiAnswerNextPopup("OK");
    EXPECT_EQ(UiMessagePopup("Note", "A pop-up over the panel"), 0);
    UiOperatorProcessEvents();
    EXPECT_EQ(UiGetFocusCtrl(panel), GUI_STRING);
    EXPECT_TRUE(GuiEventsOf(EVENT_GOT_FOCUS).empty()) << "the pop-up closed";
    UiOperatorClick(panel, GUI_BUTTON);  // the panel takes input again
    EXPECT_EQ(GuiEventsOf(EVENT_COMMIT).size(), 1u);

    // Leaving a field with a changed value commits it; Tab enters the next field as the operator.
    UiOperatorFocus(panel, GUI_STRING);
    UiOperatorType(panel, GUI_STRING, "17");
    GuiEvents().clear();
    UiOperatorKey(panel, GUI_STRING, "Tab");
    const auto left = GuiEventsOf(EVENT_COMMIT);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].control, GUI_STRING);
    const auto entered = GuiEventsOf(EVENT_GOT_FOCUS);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].control, GUI_RING);  // the next in the resource's order
    // The log lets Tab go on: the table, the label and the bar take no focus, the keyed button does.
    UiSetActiveCtrl(panel, GUI_LOG);
    UiOperatorKey(panel, GUI_LOG, "Tab");
    EXPECT_EQ(UiGetFocusCtrl(panel), GUI_KEYED);

    GuiEvents().clear();
    const int other = UiLoadPanel(GuiTestPanel());
    ASSERT_GT(other, 0);
    UiDisplayPanel(other);
    UiOperatorFocus(other, GUI_NUMERIC);
    UiOperatorKey(panel, 0, "F5");  // the first window is made active again for its key
    UiDiscardPanel(other);
    UiOperatorProcessEvents();
    for (const GuiEvent& e : GuiEventsOf(EVENT_GOT_FOCUS)) {
        EXPECT_NE(e.panel, panel) << "the window made active again gave control " << e.control;
    }
    UiHidePanel(panel);
}

// The eye for texts cut off: a short text fits its control, one far too long for it does not.
TEST_F(GuiPanelTest, TextFitsItsControlUntilItIsTooLong) {
    const std::string tooLong(200, 'W');
    const struct {
        int control;
        const char* fits;
    } cases[] = {
        {GUI_BUTTON, "Press"}, {GUI_SWITCH, "Check"}, {GUI_LABEL, "A label"},
        {GUI_STRING, "0x12"},  {GUI_RING, "gateway"}, {GUI_NUMERIC, "1000"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(UiCtrlTextFits(panel, c.control, c.fits)) << c.control;
        EXPECT_FALSE(UiCtrlTextFits(panel, c.control, tooLong)) << c.control;
    }
    // A label takes as many lines as its height holds: one here.
    EXPECT_FALSE(UiCtrlTextFits(panel, GUI_LABEL, "one line\nanother line\na third line"));
    EXPECT_FALSE(UiCtrlTextFits(panel, GUI_BUTTON, "one line\nanother line\na third line"));
}

TEST_F(GuiPanelTest, DimmingControlsAndPanels) {
    UiSetCtrlDimmed(panel, GUI_BUTTON, true);
    EXPECT_TRUE(UiIsCtrlDimmed(panel, GUI_BUTTON));
    UiOperatorClick(panel, GUI_BUTTON);
    UiDisplayPanel(panel);
    UiSetCtrlDimmed(panel, GUI_KEYED, true);
    UiOperatorKey(panel, 0, "Ctrl+O");  // a dimmed button's key does nothing either
    EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());
    UiSetCtrlDimmed(panel, GUI_KEYED, false);
    UiHidePanel(panel);

    // A dimmed panel takes no input; undimming it keeps the control's own dimming.
    UiSetPanelDimmed(panel, true);
    EXPECT_TRUE(UiIsPanelDimmed(panel));
    UiOperatorClick(panel, GUI_SWITCH);
    UiOperatorChooseRingItem(panel, GUI_RING, 2);
    EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_SWITCH), 1);
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 0);
    UiSetPanelDimmed(panel, false);
    EXPECT_FALSE(UiIsPanelDimmed(panel));
    EXPECT_TRUE(UiIsCtrlDimmed(panel, GUI_BUTTON));
    UiOperatorClick(panel, GUI_SWITCH);
    EXPECT_EQ(GuiEventsOf(EVENT_COMMIT).size(), 1u);
    UiOperatorClick(panel, GUI_BUTTON);
    EXPECT_EQ(GuiEventsOf(EVENT_COMMIT).size(), 1u) << "the button is still dimmed";

    UiSetCtrlDimmed(panel, GUI_BUTTON, false);
    UiOperatorClick(panel, GUI_BUTTON);
    const auto commits = GuiEventsOf(EVENT_COMMIT);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[1].control, GUI_BUTTON);
}

TEST_F(GuiPanelTest, CloseBoxAndEscGoToThePanelCallback) {
    UiDisplayPanel(panel);
    UiOperatorCloseBox(panel);  // the callback decides; this one does not hide the panel
    EXPECT_TRUE(UiIsPanelVisible(panel));
    const auto closes = GuiEventsOf(EVENT_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].panel, panel);

    // Esc reaches the panel whichever control has the focus, and not while the panel is dimmed.
    UiOperatorKey(panel, GUI_STRING, "Esc");
    UiOperatorKey(panel, 0, "Esc");
    UiSetPanelDimmed(panel, true);
    UiOperatorKey(panel, 0, "Esc");
    UiSetPanelDimmed(panel, false);
    const auto keys = GuiEventsOf(EVENT_KEYPRESS);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].control, 0);
    EXPECT_EQ(keys[0].panel, panel);
    EXPECT_EQ(keys[0].data1, UI_KEY_ESC);
    EXPECT_EQ(keys[1].data1, UI_KEY_ESC);
    UiOperatorKey(panel, GUI_STRING, "A");
    EXPECT_EQ(GuiEventsOf(EVENT_KEYPRESS).size(), 2u);
    EXPECT_NE(UiGetCtrlString(panel, GUI_STRING).find_first_of("aA"), std::string::npos)
        << "the letter went in";

    UiHidePanel(panel);
    EXPECT_FALSE(UiIsPanelVisible(panel));
}

TEST_F(GuiPanelTest, PanelTitleAndHandles) {
    UiSetPanelTitle(panel,
                    "Quendrix | OMBR - Tessaron   Rev. SW0077-07 \u2014 node 17 \u2014 Gr\u00fc\u00dfe.fct");
    EXPECT_EQ(UiGetPanelTitle(panel),
              "Quendrix | OMBR - Tessaron   Rev. SW0077-07 \u2014 node 17 \u2014 Gr\u00fc\u00dfe.fct");

    // A discarded panel's handle finds nothing, also after further loads.
    const int second = UiLoadPanel(GuiTestPanel());
    EXPECT_GT(second, panel);
    UiDiscardPanel(second);
    const int third = UiLoadPanel(GuiTestPanel());
    EXPECT_NE(third, second);
    UiSetCtrlInt(second, GUI_NUMERIC, 3);
    EXPECT_EQ(UiGetCtrlInt(second, GUI_NUMERIC), 0);
    EXPECT_FALSE(UiIsPanelVisible(second));
    EXPECT_EQ(UiGetCtrlInt(third, GUI_NUMERIC), 50);
    UiDiscardPanel(third);

    UiPanelResource twice = GuiTestPanel();
    twice.controls.push_back(twice.controls.front());
    EXPECT_LT(UiLoadPanel(twice), 0);
}

namespace {

int guiDiscardTarget = 0;

int GuiDiscardingCallback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        UiDiscardPanel(guiDiscardTarget);
    }
    return 0;
}

}  // namespace

// The terms panel discards itself from its own button's callback, clicked or pressed by its key.
TEST_F(GuiPanelTest, CallbackMayDiscardItsOwnPanel) {
    for (const char* how : {"click", "key"}) {
        UiPanelResource resource = GuiTestPanel();
        resource.controls[0].callback = GuiDiscardingCallback;
        resource.controls[0].shortcut = "Ctrl+D";
        guiDiscardTarget = UiLoadPanel(resource);
        ASSERT_GT(guiDiscardTarget, 0);
        UiDisplayPanel(guiDiscardTarget);
        if (std::string(how) == "click") {
            UiOperatorClick(guiDiscardTarget, GUI_BUTTON);
        } else {
            UiOperatorKey(guiDiscardTarget, 0, "Ctrl+D");
        }
        EXPECT_FALSE(UiIsPanelVisible(guiDiscardTarget)) << how;
        EXPECT_EQ(UiGetPanelTitle(guiDiscardTarget), "") << how;
        EXPECT_EQ(UiFireCtrlEvent(guiDiscardTarget, GUI_BUTTON, EVENT_COMMIT), 0) << how;
        UiOperatorProcessEvents();
    }
}

TEST_F(GuiPanelTest, FiredEventsReachTheCallbacks) {
    guiWheelAnswer = 1;
    EXPECT_EQ(UiFireCtrlEvent(panel, GUI_RING, EVENT_MOUSE_WHEEL, 0, -1), 1);
    EXPECT_EQ(UiFireCtrlEvent(panel, GUI_BUTTON, EVENT_COMMIT), 0);
    EXPECT_EQ(UiFirePanelEvent(panel, EVENT_KEYPRESS, UI_KEY_ESC), 0);
    EXPECT_EQ(UiFireCtrlEvent(panel, 99, EVENT_COMMIT), 0);
    ASSERT_EQ(GuiEvents().size(), 3u);
    EXPECT_EQ(GuiEvents()[0].event, EVENT_MOUSE_WHEEL);
    EXPECT_EQ(GuiEvents()[0].data2, -1);
    EXPECT_EQ(GuiEvents()[1].control, GUI_BUTTON);
    EXPECT_EQ(GuiEvents()[2].data1, UI_KEY_ESC);
}

// Files dropped from a file manager arrive as UTF-8 paths in the order given, names beyond ASCII
// whole.
TEST_F(GuiPanelTest, DroppedFilesReachTheDropCallbackInOrder) {
    const std::string folder = (std::filesystem::temp_directory_path() / "fw").string();
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::vector<std::string> paths = {folder + separator + "demo.fct",
                                            folder + separator + "Gr\u00fc\u00dfe \u2014 2.bin"};
    ASSERT_TRUE(UiOperatorDropFiles(panel, paths));
    ASSERT_TRUE(UiOperatorDropFiles(panel, {paths[1]}));
    ASSERT_EQ(GuiDropped().size(), 2u);
    EXPECT_EQ(GuiDropped()[0], paths);
    EXPECT_EQ(GuiDropped()[1], std::vector<std::string>{paths[1]});
}

// The bar's text with the percentage where its state shows one, and its colour at a glance.
TEST_F(GuiPanelTest, ProgressBarShowsItsStateTextAndPercentage) {
    const struct {
        UiProgressState state;
        const char* text;
        const char* shown;
    } cases[] = {
        {UI_PROGRESS_IDLE, "", ""},
        {UI_PROGRESS_RUNNING, "", "40%"},
        {UI_PROGRESS_RUNNING, "CPU 1 of 3", "CPU 1 of 3   40%"},
        {UI_PROGRESS_OK, "3 programmed", "3 programmed   40%"},
        {UI_PROGRESS_FAILED, "failed at ZQ1_N060", "failed at ZQ1_N060"},
    };
    UiSetCtrlInt(panel, GUI_PROGRESS, 40);
    for (const auto& c : cases) {
        UiSetCtrlString(panel, GUI_PROGRESS, c.text);
        UiSetProgressState(panel, GUI_PROGRESS, c.state);
        EXPECT_EQ(UiGetProgressState(panel, GUI_PROGRESS), c.state) << c.text;
        EXPECT_EQ(UiGetProgressShownText(panel, GUI_PROGRESS), c.shown);
    }
    EXPECT_EQ(UiGetProgressBarColour(panel, GUI_PROGRESS), 0xD32F2Fu);
    UiSetProgressState(panel, GUI_PROGRESS, UI_PROGRESS_OK);
    EXPECT_EQ(UiGetProgressBarColour(panel, GUI_PROGRESS), 0x2E9E3Eu);
}

TEST(GuiRuntime, WaitCursorIsTheBusyMark) {
    EXPECT_FALSE(UiGetWaitCursor());
    UiSetWaitCursor(true);
    UiSetWaitCursor(true);
    EXPECT_TRUE(UiGetWaitCursor());
    UiSetWaitCursor(false);
    EXPECT_FALSE(UiGetWaitCursor());
}

TEST(GuiRuntime, QuitBeforeTheEventLoopEndsItAtOnce) {
    UiQuitUserInterface();
    EXPECT_EQ(UiRunUserInterface(), 0);
    // Nothing of the quit is left over: a pop-up afterwards waits for its answer.
    GuiAnswerNextPopup("Yes");
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 1);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    GuiSoonInEventLoop([] { UiQuitUserInterface(); });
    EXPECT_EQ(UiRunUserInterface(), 0);
    UiOperatorProcessEvents();
}

TEST(GuiNumeric, HoldsItsRange) {
    const int panel = UiLoadPanel(NumericRangePanel());
    ASSERT_GT(panel, 0);
    EXPECT_EQ(UiGetCtrlInt(panel, NUMERIC_RANGED), 255);
    for (const NumericRangeCase& c : NUMERIC_RANGE_CASES) {
        UiSetCtrlInt(panel, c.control, c.set);
        EXPECT_EQ(UiGetCtrlInt(panel, c.control), c.read) << "control " << c.control << " set to " << c.set;
    }
    UiDiscardPanel(panel);
    UiOperatorProcessEvents();
}
