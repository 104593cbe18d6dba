// Controls of the Qt backend: what the operator does reaches the callbacks, what the program sets
// does not, and values, dimming and panel events behave as the program expects.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "gui/gui_panel_fixture.h"
#include "support/numeric_range_cases.h"

namespace {

void GuiKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void GuiWheel(QWidget* widget, int notches) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

}  // namespace

TEST_F(GuiPanelTest, OperatorActionsCommitToTheirCallback) {
    struct Case {
        int control;
        std::function<void(GuiPanelTest&)> act;
        int valueAfter;
    };
    const Case cases[] = {
        {GUI_BUTTON, [](GuiPanelTest& t) { t.Widget<QPushButton>(GUI_BUTTON)->click(); }, 0},
        {GUI_NUMERIC, [](GuiPanelTest& t) { t.Widget<QSpinBox>(GUI_NUMERIC)->stepBy(3); }, 53},
        {GUI_RING, [](GuiPanelTest& t) { GuiKey(t.Widget<QComboBox>(GUI_RING), Qt::Key_Down); }, 1},
        {GUI_SWITCH, [](GuiPanelTest& t) { t.Widget<QCheckBox>(GUI_SWITCH)->click(); }, 0},
        {GUI_STRING,
         [](GuiPanelTest& t) {
             auto* edit = t.Widget<QLineEdit>(GUI_STRING);
             edit->setText("0x20");
             GuiKey(edit, Qt::Key_Return);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        GuiEvents().clear();
        c.act(*this);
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
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 100);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_RING), "gateway");
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_SWITCH), 0);
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_PROGRESS), 40);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_STRING), "0x7F");
    EXPECT_EQ(UiGetCtrlString(panel, GUI_LABEL), "changed");

    // A numeric keeps to its range; a ring ignores a value it does not offer.
    UiSetCtrlInt(panel, GUI_NUMERIC, 5000);
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_NUMERIC), 1000);
    UiSetCtrlInt(panel, GUI_RING, 7);
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 100);

    UiSetRingItemLabel(panel, GUI_RING, 2, "COM2 (USB serial)");
    UiSetCtrlInt(panel, GUI_RING, 2);
    EXPECT_EQ(UiGetCtrlString(panel, GUI_RING), "COM2 (USB serial)");
    EXPECT_EQ(UiGetCtrlInt(panel, GUI_RING), 2);
}

TEST_F(GuiPanelTest, MouseWheelIsSwallowedWhenTheCallbackReturnsOne) {
    for (int control : {GUI_RING, GUI_NUMERIC}) {
        SCOPED_TRACE(control);
        QWidget* widget = UiQtCtrlWidget(panel, control);
        const int before = UiGetCtrlInt(panel, control);

        guiWheelAnswer = 1;
        GuiEvents().clear();
        GuiWheel(widget, -1);
        EXPECT_EQ(GuiEventsOf(EVENT_MOUSE_WHEEL).size(), 1u);
        EXPECT_EQ(UiGetCtrlInt(panel, control), before);

        guiWheelAnswer = 0;
        GuiWheel(widget, -1);
        EXPECT_NE(UiGetCtrlInt(panel, control), before);
    }
}

TEST_F(GuiPanelTest, StringReportsFocusFromTheOperatorOnly) {
    auto* edit = Widget<QLineEdit>(GUI_STRING);
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent focus(QEvent::FocusIn, reason);
        QApplication::sendEvent(edit, &focus);
    }
    EXPECT_TRUE(GuiEventsOf(EVENT_GOT_FOCUS).empty());

    QFocusEvent click(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &click);
    const auto focus = GuiEventsOf(EVENT_GOT_FOCUS);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].control, GUI_STRING);
}

TEST_F(GuiPanelTest, DimmingControlsAndPanels) {
    UiSetCtrlDimmed(panel, GUI_BUTTON, true);
    EXPECT_TRUE(UiIsCtrlDimmed(panel, GUI_BUTTON));
    EXPECT_FALSE(Widget<QPushButton>(GUI_BUTTON)->isEnabled());
    Widget<QPushButton>(GUI_BUTTON)->click();
    EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());

    // A dimmed panel takes no input; undimming it keeps the control's own dimming.
    UiSetPanelDimmed(panel, true);
    EXPECT_TRUE(UiIsPanelDimmed(panel));
    EXPECT_FALSE(Widget<QCheckBox>(GUI_SWITCH)->isEnabled());
    Widget<QCheckBox>(GUI_SWITCH)->click();
    EXPECT_TRUE(GuiEventsOf(EVENT_COMMIT).empty());
    UiSetPanelDimmed(panel, false);
    EXPECT_FALSE(UiIsPanelDimmed(panel));
    EXPECT_TRUE(Widget<QCheckBox>(GUI_SWITCH)->isEnabled());
    EXPECT_FALSE(Widget<QPushButton>(GUI_BUTTON)->isEnabled());
    EXPECT_TRUE(UiIsCtrlDimmed(panel, GUI_BUTTON));

    UiSetCtrlDimmed(panel, GUI_BUTTON, false);
    Widget<QPushButton>(GUI_BUTTON)->click();
    EXPECT_EQ(GuiEventsOf(EVENT_COMMIT).size(), 1u);
}

TEST_F(GuiPanelTest, CloseBoxAndEscGoToThePanelCallback) {
    UiDisplayPanel(panel);
    QWidget* window = UiQtPanelWindow(panel);
    EXPECT_FALSE(window->close());  // the callback decides; this one does not hide the panel
    EXPECT_TRUE(UiIsPanelVisible(panel));
    const auto closes = GuiEventsOf(EVENT_CLOSE);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].panel, panel);

    // Esc reaches the panel whichever control has the focus, and not while the panel is dimmed.
    GuiKey(Widget<QLineEdit>(GUI_STRING), Qt::Key_Escape);
    GuiKey(window, Qt::Key_Escape);
    UiSetPanelDimmed(panel, true);
    GuiKey(window, Qt::Key_Escape);
    const auto keys = GuiEventsOf(EVENT_KEYPRESS);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].control, 0);
    EXPECT_EQ(keys[0].data1, UI_KEY_ESC);
    EXPECT_EQ(keys[1].data1, UI_KEY_ESC);
    GuiKey(Widget<QLineEdit>(GUI_STRING), Qt::Key_A);
    EXPECT_EQ(GuiEventsOf(EVENT_KEYPRESS).size(), 2u);

    UiHidePanel(panel);
    EXPECT_FALSE(UiIsPanelVisible(panel));
}

TEST_F(GuiPanelTest, PanelTitleAndHandles) {
    UiSetPanelTitle(panel, "Quendrix | OMBR - Tessaron   Rev. SW0077-07");
    EXPECT_EQ(UiGetPanelTitle(panel), "Quendrix | OMBR - Tessaron   Rev. SW0077-07");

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

// The terms panel discards itself from its own button's callback.
TEST_F(GuiPanelTest, CallbackMayDiscardItsOwnPanel) {
    UiPanelResource resource = GuiTestPanel();
    resource.controls[0].callback = GuiDiscardingCallback;
    guiDiscardTarget = UiLoadPanel(resource);
    ASSERT_GT(guiDiscardTarget, 0);
    UiDisplayPanel(guiDiscardTarget);
    QPointer<QWidget> window = UiQtPanelWindow(guiDiscardTarget);
    dynamic_cast<QPushButton*>(UiQtCtrlWidget(guiDiscardTarget, GUI_BUTTON))->click();
    EXPECT_EQ(UiQtPanelWindow(guiDiscardTarget), nullptr);
    EXPECT_EQ(UiFireCtrlEvent(guiDiscardTarget, GUI_BUTTON, EVENT_COMMIT), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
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

TEST(GuiRuntime, WaitCursorIsTheBusyMark) {
    EXPECT_FALSE(UiGetWaitCursor());
    UiSetWaitCursor(true);
    UiSetWaitCursor(true);
    EXPECT_TRUE(UiGetWaitCursor());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    UiSetWaitCursor(false);
    EXPECT_FALSE(UiGetWaitCursor());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(GuiRuntime, QuitBeforeTheEventLoopEndsItAtOnce) {
    UiQuitUserInterface();
    EXPECT_EQ(UiRunUserInterface(), 0);
    QTimer::singleShot(0, [] { UiQuitUserInterface(); });
    EXPECT_EQ(UiRunUserInterface(), 0);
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
