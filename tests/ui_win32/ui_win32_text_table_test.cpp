// The log text box, its search field, the tables and the progress bar of the Win32 backend: the
// program's lines and what the RichEdit shows stay one text.

#include "hmi/hmi_log_style.h"
#include "ui/win32/ui_win32_internal.h"
#include "ui_win32/ui_win32_support.h"

namespace {

std::vector<std::string> Win32Lines(int panel) {
    std::vector<std::string> lines;
    for (int i = 0; i < UiTextBoxLineCount(panel, W32_LOG); ++i) {
        lines.push_back(UiTextBoxLine(panel, W32_LOG, i));
    }
    return lines;
}

// What the RichEdit holds, its paragraph ends as "\n".
std::string Win32Shown(int panel) {
    UiOperatorProcessEvents();
    std::string shown = UiWin32WindowText(UiWin32CtrlFind(panel, W32_LOG)->hwnd);
    std::string lines;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\r') {
            lines += '\n';
            if (i + 1 < shown.size() && shown[i + 1] == '\n') {
                ++i;
            }
        } else {
            lines += shown[i];
        }
    }
    return lines;
}

}  // namespace

TEST_F(Win32PanelTest, TextBoxAppendsDeletesAndShowsTheSameText) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        int deleted;  // line deleted afterwards, -1 none
        const char* after;
    };
    const Case cases[] = {
        {{}, {}, -1, ""},
        {{"one\n"}, {"one"}, -1, "one\n"},
        {{"COM 1: target reset ... ", " Done\n"}, {"COM 1: target reset ...  Done"}, -1, nullptr},
        {{"a\nb\n", "c"}, {"a", "b", "c"}, -1, nullptr},
        {{"a\n\n"}, {"a", ""}, -1, nullptr},
        {{"a\nb\n"}, {"a", "b"}, 1, "a\n"},
        {{"a\n", "erasing.."}, {"a", "erasing.."}, 1, "a\n"},
        {{"a\nb\nc\n"}, {"a", "b", "c"}, 0, "b\nc\n"},
        {{"a\nb\nc"}, {"a", "b", "c"}, 1, "a\nc"},
        {{"Grüße €\n", "x"}, {"Grüße €", "x"}, 0, "x"},
    };
    for (const Case& c : cases) {
        UiTextBoxClear(panel, W32_LOG);
        std::string whole;
        for (const std::string& piece : c.pieces) {
            UiTextBoxAppend(panel, W32_LOG, piece);
            whole += piece;
        }
        EXPECT_EQ(Win32Lines(panel), c.lines) << whole;
        EXPECT_EQ(UiGetCtrlString(panel, W32_LOG), whole);
        EXPECT_EQ(Win32Shown(panel), whole);
        if (c.deleted >= 0) {
            UiTextBoxDeleteLine(panel, W32_LOG, c.deleted);
            EXPECT_EQ(UiGetCtrlString(panel, W32_LOG), c.after) << whole << " without " << c.deleted;
            EXPECT_EQ(Win32Shown(panel), c.after);
        }
    }
    // After the open last line went, the next text starts a line of its own.
    UiTextBoxClear(panel, W32_LOG);
    UiTextBoxAppend(panel, W32_LOG, "FW FLASH: CPU1 ");
    UiTextBoxAppend(panel, W32_LOG, "erasing..");
    UiTextBoxDeleteLine(panel, W32_LOG, UiTextBoxLineCount(panel, W32_LOG) - 1);
    UiTextBoxAppend(panel, W32_LOG, "next\n");
    EXPECT_EQ(Win32Lines(panel), std::vector<std::string>{"next"});
    EXPECT_EQ(Win32Shown(panel), "next\n");
}

TEST_F(Win32PanelTest, TextBoxStylesLinesAndFollowsTheEnd) {
    UiTextBoxSetStyler(panel, W32_LOG, HmiLogLineStyle);
    UiTextBoxAppend(panel, W32_LOG, "FW FLASH: erasing\nFW FLASH: FINISHED O.K.\n");
    UiTextBoxAppend(panel, W32_LOG, "FW FLASH: Block trans ");
    UiTextBoxAppend(panel, W32_LOG, "ERROR\n");
    EXPECT_EQ(UiTextBoxLineStyle(panel, W32_LOG, 0), UI_LINE_NORMAL);
    EXPECT_EQ(UiTextBoxLineStyle(panel, W32_LOG, 1), UI_LINE_RESULT_OK);
    EXPECT_EQ(UiTextBoxLineStyle(panel, W32_LOG, 2), HmiLogLineStyle("FW FLASH: Block trans ERROR"));
    for (int i = 0; i < 200; ++i) {
        UiTextBoxAppend(panel, W32_LOG, "line " + std::to_string(i) + "\n");
    }
    UiOperatorProcessEvents();
    EXPECT_GT(UiTextBoxVisibleLineCount(panel, W32_LOG), 5);
    const int first = UiTextBoxFirstVisibleLine(panel, W32_LOG);
    EXPECT_GE(first + UiTextBoxVisibleLineCount(panel, W32_LOG), UiTextBoxLineCount(panel, W32_LOG) - 1);
    // An operator who scrolled back is left there.
    SendMessageW(UiWin32CtrlFind(panel, W32_LOG)->hwnd, WM_VSCROLL, SB_TOP, 0);
    UiTextBoxAppend(panel, W32_LOG, "more\n");
    UiOperatorProcessEvents();
    EXPECT_EQ(UiTextBoxFirstVisibleLine(panel, W32_LOG), 0);
}

TEST_F(Win32PanelTest, SearchFieldFindsTheNextMatchAndEscClosesIt) {
    for (int i = 0; i < 50; ++i) {
        UiTextBoxAppend(panel, W32_LOG, "CONNECT: COM " + std::to_string(i) + "\n");
    }
    EXPECT_FALSE(UiTextBoxSearchOpen(panel, W32_LOG));
    EXPECT_EQ(UiTextBoxSearchStatus(panel, W32_LOG), "");
    UiOperatorKey(panel, W32_BUTTON, "Ctrl+F");
    ASSERT_TRUE(UiTextBoxSearchOpen(panel, W32_LOG));
    UiOperatorSearch(panel, W32_LOG, "com 4");                       // without regard to case
    EXPECT_EQ(UiTextBoxSearchStatus(panel, W32_LOG), "11 matches");  // 4 and 40 to 49
    UiOperatorSearch(panel, W32_LOG, "COM 17");
    EXPECT_EQ(UiTextBoxSearchStatus(panel, W32_LOG), "1 match");
    const int shown = UiTextBoxFirstVisibleLine(panel, W32_LOG);
    EXPECT_LE(shown, 17);
    EXPECT_GE(shown + UiTextBoxVisibleLineCount(panel, W32_LOG), 17);  // the last one may show in part
    UiOperatorSearch(panel, W32_LOG, "FLASH");
    EXPECT_EQ(UiTextBoxSearchStatus(panel, W32_LOG), "not found");
    Win32Events().clear();
    UiOperatorKey(panel, W32_LOG, "Esc");  // to the search field, which has the focus
    EXPECT_FALSE(UiTextBoxSearchOpen(panel, W32_LOG));
    EXPECT_TRUE(Win32EventsOf(EVENT_KEYPRESS).empty());
    UiOperatorKey(panel, W32_LOG, "Esc");  // now the panel's
    EXPECT_EQ(Win32EventsOf(EVENT_KEYPRESS).size(), 1u);
}

TEST_F(Win32PanelTest, TableCellsColoursRowLabelsAndTips) {
    EXPECT_EQ(UiTableRowCount(panel, W32_TABLE), 3);
    EXPECT_EQ(UiTableGetColumnHeading(panel, W32_TABLE, 1), "Bootloader");
    EXPECT_EQ(UiTableGetColumnHeading(panel, W32_TABLE, 2), "Firmware");
    UiTableSetCell(panel, W32_TABLE, 2, 3, "P0012-03");
    UiTableSetCellColor(panel, W32_TABLE, 2, 3, UI_RGB_GREEN);
    UiTableSetRowLabel(panel, W32_TABLE, 3, "PWM4");
    EXPECT_EQ(UiTableGetCell(panel, W32_TABLE, 2, 3), "P0012-03");
    EXPECT_EQ(UiTableGetCell(panel, W32_TABLE, 1, 3), "");
    EXPECT_EQ(UiTableGetCellColor(panel, W32_TABLE, 2, 3), UI_RGB_GREEN);
    EXPECT_EQ(UiTableGetCellColor(panel, W32_TABLE, 1, 3), UI_RGB_WHITE);
    EXPECT_EQ(UiTableGetRowLabel(panel, W32_TABLE, 3), "PWM4");
    UiTableSetCellColor(panel, W32_TABLE, 2, 3, UI_RGB_RED);
    EXPECT_EQ(UiTableGetCellColor(panel, W32_TABLE, 2, 3), UI_RGB_RED);

    // Appended rows are complete rows; cells outside the table are ignored.
    UiTableAppendRow(panel, W32_TABLE);
    EXPECT_EQ(UiTableRowCount(panel, W32_TABLE), 4);
    UiTableSetRowLabel(panel, W32_TABLE, 4, "PWM5");
    UiTableSetCell(panel, W32_TABLE, 1, 4, "P0001-01");
    EXPECT_EQ(UiTableGetRowLabel(panel, W32_TABLE, 4), "PWM5");
    EXPECT_EQ(UiTableGetCell(panel, W32_TABLE, 1, 4), "P0001-01");
    for (auto [column, row] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 5}}) {
        UiTableSetCell(panel, W32_TABLE, column, row, "x");
        UiTableSetCellColor(panel, W32_TABLE, column, row, UI_RGB_RED);
        UiTableSetRowLabel(panel, W32_TABLE, row, "x");
        EXPECT_EQ(UiTableGetCell(panel, W32_TABLE, column, row), "");
    }
    EXPECT_EQ(UiTableRowCount(panel, W32_TABLE), 4);

    // A cell too narrow for its text shows the text as its tooltip.
    EXPECT_EQ(UiTableGetCellTooltip(panel, W32_TABLE, 2, 3), "");
    const std::string wide = "a text much wider than the column of the table";
    UiTableSetCell(panel, W32_TABLE, 1, 2, wide);
    EXPECT_EQ(UiTableGetCellTooltip(panel, W32_TABLE, 1, 2), wide);
}

TEST_F(Win32PanelTest, ProgressBarShowsItsStateTextAndPercentage) {
    struct Case {
        UiProgressState state;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {UI_PROGRESS_IDLE, "", ""},
        {UI_PROGRESS_RUNNING, "", "40%"},
        {UI_PROGRESS_RUNNING, "CPU 1 of 3", "CPU 1 of 3   40%"},
        {UI_PROGRESS_OK, "3 programmed", "3 programmed   40%"},
        {UI_PROGRESS_FAILED, "failed at ZQ1_N060", "failed at ZQ1_N060"},
    };
    UiSetCtrlInt(panel, W32_PROGRESS, 40);
    for (const Case& c : cases) {
        UiSetCtrlString(panel, W32_PROGRESS, c.text);
        UiSetProgressState(panel, W32_PROGRESS, c.state);
        EXPECT_EQ(UiGetProgressState(panel, W32_PROGRESS), c.state);
        EXPECT_EQ(UiGetProgressShownText(panel, W32_PROGRESS), c.shown);
    }
    EXPECT_EQ(UiGetProgressBarColour(panel, W32_PROGRESS), 0xD32F2Fu);
    UiSetProgressState(panel, W32_PROGRESS, UI_PROGRESS_OK);
    EXPECT_EQ(UiGetProgressBarColour(panel, W32_PROGRESS), 0x2E9E3Eu);
}
