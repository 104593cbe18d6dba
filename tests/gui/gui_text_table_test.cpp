// The log text box and the tables on the toolkit backend.

#include <string>
#include <vector>

#include "gui/gui_panel_fixture.h"

namespace {

// Changes the log box and the table by program calls and by simulated operator input, then reads
// the result back through the UI port. The box is checked in two forms, as single lines gathered
// by GuiLines and as the whole text, because a final line end shows only in the latter. Tests that
// scroll, type or search display the panel first and hide it at the end. Table columns and rows
// count from 1, while log lines count from 0.
std::vector<std::string> GuiLines(int panel) {
    std::vector<std::string> lines;
    for (int i = 0; i < UiTextBoxLineCount(panel, GUI_LOG); ++i) {
        lines.push_back(UiTextBoxLine(panel, GUI_LOG, i));
    }
    return lines;
}

// The last line is in view.
bool GuiFollowsTheEnd(int panel) {
    // The sum is the index just past the last line in view. A log shorter than the box also
    // passes: one line with room for ten gives 0 + 10 >= 1.
    return UiTextBoxFirstVisibleLine(panel, GUI_LOG) + UiTextBoxVisibleLineCount(panel, GUI_LOG) >=
           UiTextBoxLineCount(panel, GUI_LOG);
}

}  // namespace

TEST_F(GuiPanelTest, TextBoxAppendsAndCountsLines) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open an empty one after it: "one\n" is one line,
    // "a\n\n" is two, "a" and an empty one. Text appended after an open line continues that line.
    const Case cases[] = {
        {{}, {}},
        {{"one\n"}, {"one"}},
        {{"one"}, {"one"}},
        {{"COM 1: target reset ... ", " Done\n"}, {"COM 1: target reset ...  Done"}},
        {{"a\nb\n", "c"}, {"a", "b", "c"}},
        {{"a\n\n"}, {"a", ""}},
        {{"\n"}, {""}},
        {{"100% done, P0012-03\n", ""}, {"100% done, P0012-03"}},
    };
    for (const Case& c : cases) {
        // The box is shared by all cases, so each starts from an empty one.
        UiTextBoxClear(panel, GUI_LOG);
        std::string whole;
        for (const std::string& piece : c.pieces) {
            UiTextBoxAppend(panel, GUI_LOG, piece);
            whole += piece;
        }
        EXPECT_EQ(GuiLines(panel), c.lines) << whole;
        // Tells apart what the lines cannot: "one\n" and "one" give the same single line but must
        // come back as different text.
        EXPECT_EQ(UiGetCtrlString(panel, GUI_LOG), whole);
    }
    // The last case left one line, so both 5 and -1 are outside the box and read as empty text.
    EXPECT_EQ(UiTextBoxLine(panel, GUI_LOG, 5), "");
    EXPECT_EQ(UiTextBoxLine(panel, GUI_LOG, -1), "");
}

// The blinking progress text of the erase machine is appended without a line end and taken away
// again as the last line.
TEST_F(GuiPanelTest, TextBoxDeletesLinesByIndex) {
    struct Case {
        const char* text;
        int index;
        const char* after;
    };
    const Case cases[] = {
        {"a\nb\n", 1, "a\n"}, {"a\nerasing..", 1, "a\n"}, {"a\nb\nc\n", 0, "b\nc\n"}, {"a\nb\nc", 1, "a\nc"},
        {"only", 0, ""},      {"a\nb\n", 2, "a\nb\n"},    {"a\nb\n", -1, "a\nb\n"},
    };
    for (const Case& c : cases) {
        UiTextBoxClear(panel, GUI_LOG);
        UiTextBoxAppend(panel, GUI_LOG, c.text);
        UiTextBoxDeleteLine(panel, GUI_LOG, c.index);
        EXPECT_EQ(UiGetCtrlString(panel, GUI_LOG), c.after) << c.text << " without " << c.index;
    }

    // After the open last line went, the next text starts a line of its own.
    UiTextBoxClear(panel, GUI_LOG);
    // These two pieces form a single open line, so deleting the last line removes both and leaves
    // the box empty.
    UiTextBoxAppend(panel, GUI_LOG, "FW FLASH: CPU1 ");
    UiTextBoxAppend(panel, GUI_LOG, "erasing..");
    UiTextBoxDeleteLine(panel, GUI_LOG, UiTextBoxLineCount(panel, GUI_LOG) - 1);
    UiTextBoxAppend(panel, GUI_LOG, "next\n");
    EXPECT_EQ(GuiLines(panel), std::vector<std::string>{"next"});
}

TEST_F(GuiPanelTest, TextBoxIsReadOnlyAndFollowsTheEnd) {
    UiDisplayPanel(panel);
    UiTextBoxAppend(panel, GUI_LOG, "line\n");
    // The focus is set first so that the keys really reach the box; otherwise unchanged text would
    // prove nothing.
    UiOperatorFocus(panel, GUI_LOG);
    UiOperatorKey(panel, GUI_LOG, "X");
    UiOperatorKey(panel, GUI_LOG, "Enter");
    EXPECT_EQ(UiGetCtrlString(panel, GUI_LOG), "line\n") << "the operator cannot type into the log";

    for (int i = 0; i < 200; ++i) {
        UiTextBoxAppend(panel, GUI_LOG, "line\n");
    }
    // Lets the toolkit handle what is pending before the scroll position is read.
    UiOperatorProcessEvents();
    EXPECT_GT(UiTextBoxFirstVisibleLine(panel, GUI_LOG), 0);
    EXPECT_TRUE(GuiFollowsTheEnd(panel));
    // An operator who scrolled back is left there.
    UiOperatorWheel(panel, GUI_LOG, 100);
    // Confirms that the wheel reached the top, so the same check after the next append shows that
    // appending did not move the view.
    EXPECT_EQ(UiTextBoxFirstVisibleLine(panel, GUI_LOG), 0);
    UiTextBoxAppend(panel, GUI_LOG, "more\n");
    EXPECT_EQ(UiTextBoxFirstVisibleLine(panel, GUI_LOG), 0);
    // Back at the end, it follows again.
    UiOperatorWheel(panel, GUI_LOG, -100);
    // The append comes after the scroll, so the check covers following new text and not only where
    // the wheel stopped.
    UiTextBoxAppend(panel, GUI_LOG, "more\n");
    EXPECT_TRUE(GuiFollowsTheEnd(panel));
    UiHidePanel(panel);
}

TEST_F(GuiPanelTest, TableCellsColoursAndRowLabels) {
    EXPECT_EQ(UiTableRowCount(panel, GUI_TABLE), 3);
    EXPECT_EQ(UiTableGetColumnHeading(panel, GUI_TABLE, 1), "Bootloader");
    EXPECT_EQ(UiTableGetColumnHeading(panel, GUI_TABLE, 2), "Firmware");
    // Column comes before row: this is "Firmware" in the third and last row.
    UiTableSetCell(panel, GUI_TABLE, 2, 3, "P0012-03");
    UiTableSetCellColor(panel, GUI_TABLE, 2, 3, UI_RGB_GREEN);
    UiTableSetRowLabel(panel, GUI_TABLE, 3, "PWM4");
    EXPECT_EQ(UiTableGetCell(panel, GUI_TABLE, 2, 3), "P0012-03");
    // The neighbour in the same row keeps its empty text, and below its white colour, so a write
    // touches one cell only.
    EXPECT_EQ(UiTableGetCell(panel, GUI_TABLE, 1, 3), "");
    EXPECT_EQ(UiTableGetCellColor(panel, GUI_TABLE, 2, 3), UI_RGB_GREEN);
    EXPECT_EQ(UiTableGetCellColor(panel, GUI_TABLE, 1, 3), UI_RGB_WHITE);
    EXPECT_EQ(UiTableGetRowLabel(panel, GUI_TABLE, 3), "PWM4");

    UiTableSetCellColor(panel, GUI_TABLE, 2, 3, UI_RGB_RED);
    EXPECT_EQ(UiTableGetCellColor(panel, GUI_TABLE, 2, 3), UI_RGB_RED);
    UiTableSetCellColor(panel, GUI_TABLE, 2, 3, UI_RGB_WHITE);
    EXPECT_EQ(UiTableGetCellColor(panel, GUI_TABLE, 2, 3), UI_RGB_WHITE);

    // Appended rows are complete rows; cells outside the table are ignored.
    UiTableAppendRow(panel, GUI_TABLE);
    EXPECT_EQ(UiTableRowCount(panel, GUI_TABLE), 4);
    UiTableSetRowLabel(panel, GUI_TABLE, 4, "PWM5");
    UiTableSetCell(panel, GUI_TABLE, 1, 4, "P0001-01");
    EXPECT_EQ(UiTableGetRowLabel(panel, GUI_TABLE, 4), "PWM5");
    EXPECT_EQ(UiTableGetCell(panel, GUI_TABLE, 1, 4), "P0001-01");
    EXPECT_EQ(UiTableGetCellColor(panel, GUI_TABLE, 1, 4), UI_RGB_WHITE);
    // Just outside on each side of a table of two columns and four rows: column 0, column 3, row
    // 0, row 5. The label call takes only the row, so in the first two pairs it names row 1, which
    // exists.
    for (auto [column, row] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 5}}) {
        UiTableSetCell(panel, GUI_TABLE, column, row, "x");
        UiTableSetCellColor(panel, GUI_TABLE, column, row, UI_RGB_RED);
        UiTableSetRowLabel(panel, GUI_TABLE, row, "x");
        EXPECT_EQ(UiTableGetCell(panel, GUI_TABLE, column, row), "");
    }
    EXPECT_EQ(UiTableRowCount(panel, GUI_TABLE), 4);
    EXPECT_EQ(UiTableGetColumnHeading(panel, GUI_TABLE, 3), "");

    // The operator clicking into a cell and typing changes nothing.
    UiDisplayPanel(panel);
    // Cell (2, 3) and the appended row's cell (1, 4) still hold the texts set above, which typed
    // keys must not replace.
    UiOperatorFocus(panel, GUI_TABLE);
    UiOperatorKey(panel, GUI_TABLE, "X");
    UiOperatorKey(panel, GUI_TABLE, "Enter");
    EXPECT_EQ(UiTableGetCell(panel, GUI_TABLE, 2, 3), "P0012-03");
    EXPECT_EQ(UiTableGetCell(panel, GUI_TABLE, 1, 4), "P0001-01");
    EXPECT_TRUE(UiIsCtrlVisible(panel, GUI_TABLE));
    UiHidePanel(panel);
    // A control counts as visible only while its panel is shown, though the table itself was never
    // hidden.
    EXPECT_FALSE(UiIsCtrlVisible(panel, GUI_TABLE));
}

// The log's search field (the box's key, wherever the focus is): the matches counted without
// regard to case, the one found brought into view.
TEST_F(GuiPanelTest, SearchCountsMatchesWithoutRegardToCaseAndShowsTheMatch) {
    UiDisplayPanel(panel);
    for (int i = 0; i < 50; ++i) {
        UiTextBoxAppend(panel, GUI_LOG, "CONNECT: COM " + std::to_string(i) + "\n");
    }
    // Control 0 sends the key to the panel as a whole and not to the log box.
    UiOperatorKey(panel, 0, "Ctrl+F");
    ASSERT_TRUE(UiTextBoxSearchOpen(panel, GUI_LOG));
    UiOperatorSearch(panel, GUI_LOG, "com 4");
    EXPECT_EQ(UiTextBoxSearchStatus(panel, GUI_LOG), "11 matches");  // 4 and 40 to 49
    UiOperatorSearch(panel, GUI_LOG, "COM 17");
    EXPECT_EQ(UiTextBoxSearchStatus(panel, GUI_LOG), "1 match");
    EXPECT_EQ(UiTextBoxSelectedLine(panel, GUI_LOG), 17);
    const int shown = UiTextBoxFirstVisibleLine(panel, GUI_LOG);
    EXPECT_LE(shown, 17);
    EXPECT_GE(shown + UiTextBoxVisibleLineCount(panel, GUI_LOG), 17);  // the last one may show in part
    UiHidePanel(panel);
}
