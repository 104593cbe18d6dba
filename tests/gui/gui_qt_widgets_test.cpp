// Checks the Qt backend only: how its widgets carry what the UI port asks for (focus reasons,
// the override cursor, deferred deletion, fonts, item flags, text formats, search marks, file
// filters in both cases, tick sources). Behaviour seen through the port is tested in the other
// gui_*_test.cpp files, on every backend.

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "gui/gui_panel_fixture.h"
#include "hmi/hmi_log_style.h"
#include "support/temp_folder.h"
#include "ui/qt/ui_qt_internal.h"
#include "ui/qt/ui_qt_tick_source.h"

namespace {

class GuiQtPanelTest : public GuiPanelTest {};

template <typename W>
W* GuiQtWidget(int panel, int control) {
    return dynamic_cast<W*>(UiQtCtrlWidget(panel, control));
}

// The file selection's own name filters, read while the operator cancels it.
QStringList GuiQtOfferedFilters(const UiFileSelect& request) {
    QStringList filters;
    UiOperatorAnswerNextPopup([&filters](const UiPopupSeen&) {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
        }
        return std::string();
    });
    std::string path;
    EXPECT_EQ(UiFileSelectPopup(request, path), 0);
    return filters;
}

}  // namespace

// Qt gives the focus back for reasons of its own: the window activated again, a ring's list
// closed. Only the operator's own entry is reported.
TEST_F(GuiQtPanelTest, FocusReasonsOtherThanTheOperatorsAreNotReported) {
    auto* edit = GuiQtWidget<QWidget>(panel, GUI_STRING);
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent focus(QEvent::FocusIn, reason);
        QApplication::sendEvent(edit, &focus);
    }
    EXPECT_TRUE(GuiEventsOf(EVENT_GOT_FOCUS).empty());
    for (Qt::FocusReason reason : {Qt::MouseFocusReason, Qt::TabFocusReason}) {
        QFocusEvent focus(QEvent::FocusIn, reason);
        QApplication::sendEvent(edit, &focus);
    }
    const auto focus = GuiEventsOf(EVENT_GOT_FOCUS);
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[0].control, GUI_STRING);
}

// The window whose own button discarded it goes once control is back in the event loop.
TEST_F(GuiQtPanelTest, DiscardedWindowIsDeletedBackInTheEventLoop) {
    const int other = UiLoadPanel(GuiTestPanel());
    ASSERT_GT(other, 0);
    QPointer<QWidget> window = UiQtPanelWindow(other);
    UiDiscardPanel(other);
    EXPECT_EQ(UiQtPanelWindow(other), nullptr);
    EXPECT_FALSE(window.isNull()) << "still in use by the event that discarded it";
    UiOperatorProcessEvents();
    EXPECT_TRUE(window.isNull());
}

TEST(GuiQtRuntime, WaitCursorIsTheApplicationsOverrideCursor) {
    UiSetWaitCursor(true);
    UiSetWaitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    UiSetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "set once, restored once";
}

TEST_F(GuiQtPanelTest, TextBoxIsFixedPitchAndTableCellsAreNotEditable) {
    auto* box = GuiQtWidget<QPlainTextEdit>(panel, GUI_LOG);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(QFontInfo(box->font()).fixedPitch());

    UiTableSetCell(panel, GUI_TABLE, 2, 3, "P0012-03");
    UiTableSetCellColor(panel, GUI_TABLE, 2, 3, UI_RGB_GREEN);
    auto* table = GuiQtWidget<QTableWidget>(panel, GUI_TABLE);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->item(2, 1)->text(), "P0012-03");
    EXPECT_EQ(table->item(2, 1)->background().color(), QColor(0, 255, 0));
    EXPECT_FALSE(table->item(2, 1)->flags() & Qt::ItemIsEditable);
    UiDisplayPanel(panel);
    EXPECT_TRUE(table->verticalHeader()->isVisible()) << "row labels are shown";
    UiHidePanel(panel);

    // The bar's colour read through the port is the palette the backend gives each state.
    for (UiProgressState state : {UI_PROGRESS_RUNNING, UI_PROGRESS_OK, UI_PROGRESS_FAILED}) {
        UiSetProgressState(panel, GUI_PROGRESS, state);
        EXPECT_EQ(UiGetProgressBarColour(panel, GUI_PROGRESS), UiQtProgressColour(state).rgb() & 0xFFFFFFu)
            << static_cast<int>(state);
    }
}

// A style is drawn on the whole line, also when the line came in pieces: colour and weight of
// its first and of its last character.
TEST_F(GuiQtPanelTest, LogLineStylesAreDrawnAsColourAndWeight) {
    UiTextBoxSetStyler(panel, GUI_LOG, HmiLogLineStyle);
    const std::string whole =
        "FW OPEN: ready to flash !\n"
        "FW FLASH: CRC verification ERROR\n"
        "FW FLASH: NOT GOOD, TRY AGAIN !\n"
        "FW FLASH: FINISHED O.K.\n"
        "CONNECT: COM 1: connect 38.4 kBaud ... ok\n"
        "COM 1: error while opening\n";
    for (std::size_t at = 0; at < whole.size(); at += 7) {
        UiTextBoxAppend(panel, GUI_LOG, whole.substr(at, 7));
    }
    const struct {
        QColor colour;
        bool bold;
    } expected[] = {
        {QColor(), false},          {QColor(0xC0, 0, 0), false}, {QColor(0xC0, 0, 0), true},
        {QColor(0, 0x80, 0), true}, {QColor(), false},           {QColor(0xC0, 0, 0), false},
    };
    auto* box = GuiQtWidget<QPlainTextEdit>(panel, GUI_LOG);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(UiTextBoxLineCount(panel, GUI_LOG), 6);
    for (int i = 0; i < 6; ++i) {
        const QTextBlock block = box->document()->findBlockByNumber(i);
        for (int offset : {1, block.length() - 1}) {
            QTextCursor inside(block);
            inside.setPosition(block.position() + offset);
            const QTextCharFormat format = inside.charFormat();
            EXPECT_EQ(format.fontWeight() == QFont::Bold, expected[i].bold) << i << " " << offset;
            if (expected[i].colour.isValid()) {
                EXPECT_EQ(format.foreground().color(), expected[i].colour) << i << " " << offset;
            } else {
                EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << i << " " << offset;
            }
        }
    }
}

TEST_F(GuiQtPanelTest, SearchMarksEveryMatchAndEscTakesTheMarksAway) {
    UiPanelResource resource = GuiTestPanel();
    for (UiCtrlResource& control : resource.controls) {
        if (control.id == GUI_LOG) {
            control.shortcut = "Ctrl+F";
        }
    }
    const int searchable = UiLoadPanel(resource);
    ASSERT_GT(searchable, 0);
    UiDisplayPanel(searchable);
    UiTextBoxAppend(searchable, GUI_LOG, "CRC one\nother\nCRC two\n");
    UiOperatorKey(searchable, 0, "Ctrl+F");
    UiOperatorSearch(searchable, GUI_LOG, "CRC");
    auto* box = GuiQtWidget<QPlainTextEdit>(searchable, GUI_LOG);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->extraSelections().size(), 2);
    UiOperatorKey(searchable, GUI_LOG, "Esc");
    EXPECT_FALSE(UiTextBoxSearchOpen(searchable, GUI_LOG));
    EXPECT_TRUE(box->extraSelections().isEmpty());
    UiDiscardPanel(searchable);
}

// File names are case-sensitive here: a Windows pattern is offered in both cases, under the label
// the program wrote.
TEST(GuiQtPopup, FileSelectionOffersEachPatternInBothCases) {
    const std::filesystem::path dir = TestTempFolder("tessaron-gui-qt-filters");
    UiFileSelect open;
    open.defaultDirectory = dir.string();
    open.defaultSpec = "*.FCT";
    open.restrictExtension = true;
    EXPECT_EQ(GuiQtOfferedFilters(open), QStringList{"*.FCT (*.FCT *.fct)"});
    UiFileSelect any;
    any.defaultDirectory = dir.string();
    any.defaultSpec = "*.fct;*.FCT";
    any.typeList = "*.BIN;*.bin";
    EXPECT_EQ(GuiQtOfferedFilters(any),
              (QStringList{"*.fct *.FCT (*.fct *.FCT)", "*.BIN (*.BIN *.bin)", "All files (*)"}));
    std::filesystem::remove_all(dir);
}

// The wake-ups themselves, briefly: each timer has a tick source at its own period (a timerfd on
// Linux); dimming stops it, undimming starts it again.
TEST_F(GuiQtPanelTest, TimersWakeFromTickSourcesAtTheirPeriods) {
    const UiQtCtrl* main = UiQtCtrlFind(panel, GUI_MAIN_TIMER);
    const UiQtCtrl* text = UiQtCtrlFind(panel, GUI_TEXT_TIMER);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(main->ticks, nullptr);
    ASSERT_NE(text->ticks, nullptr);
    EXPECT_EQ(UiTickSourcePeriodMs(main->ticks), 2);
    EXPECT_EQ(UiTickSourcePeriodMs(text->ticks), 4);
    EXPECT_TRUE(UiTickSourceActive(main->ticks));
    EXPECT_TRUE(UiTickSourceActive(text->ticks));
#ifdef __linux__
    EXPECT_TRUE(UiTickSourcePrecise(main->ticks));
#endif
    UiSetCtrlDimmed(panel, GUI_MAIN_TIMER, true);
    EXPECT_FALSE(UiTickSourceActive(main->ticks));
    EXPECT_TRUE(UiTickSourceActive(text->ticks));
    UiSetCtrlDimmed(panel, GUI_MAIN_TIMER, false);
    EXPECT_TRUE(UiTickSourceActive(main->ticks));
}

// The file pop-up's columns show their texts whole: a long name, its size, type and date.
TEST(GuiQtPopup, FileSelectionColumnsShowTheirTextsWhole) {
    const std::filesystem::path dir = TestTempFolder("tessaron-gui-qt-columns");
    std::ofstream(dir / "P0281-03 customer placement.fct") << "x";
    UiFileSelect open;
    open.defaultDirectory = dir.string();
    open.defaultSpec = "*.fct";
    std::vector<std::pair<int, int>> columns;  // shown width, width its texts need
    UiOperatorAnswerNextPopup([&columns](const UiPopupSeen&) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* view = dialog != nullptr ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        if (view != nullptr) {
            for (int i = 0; i < 200 && view->model()->rowCount(view->rootIndex()) == 0; ++i) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);  // the folder is read in a thread
            }
            QApplication::processEvents();
            for (int column = 0; column < view->header()->count(); ++column) {
                if (!view->header()->isSectionHidden(column)) {
                    const QString text = view->model()->index(0, column, view->rootIndex()).data().toString();
                    const int icon = column == 0 ? view->iconSize().width() + 8 : 0;
                    // The text and the item's margins, as the view elides it when narrower.
                    const int margins =
                        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
                    const int needs = view->fontMetrics().horizontalAdvance(text) + icon + margins;
                    columns.emplace_back(view->columnWidth(column), needs);
                }
            }
        }
        return std::string();
    });
    std::string path;
    EXPECT_EQ(UiFileSelectPopup(open, path), 0);
    EXPECT_EQ(columns.size(), 4u);
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_GE(columns[i].first, columns[i].second) << "column " << i;
    }
    std::filesystem::remove_all(dir);
}
