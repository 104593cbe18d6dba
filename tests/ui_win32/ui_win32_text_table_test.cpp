// The log text box and the tables of the Win32 backend: the program's lines and what the RichEdit
// shows stay one text; a table cell too narrow for its text shows it as its tip.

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

// A cell too narrow for its text shows the text as its tooltip (the Qt backend has no such tip).
TEST_F(Win32PanelTest, ANarrowTableCellShowsItsTextAsItsTip) {
    UiTableSetCell(panel, W32_TABLE, 2, 3, "P0012-03");
    EXPECT_EQ(UiTableGetCellTooltip(panel, W32_TABLE, 2, 3), "");
    const std::string wide = "a text much wider than the column of the table";
    UiTableSetCell(panel, W32_TABLE, 1, 2, wide);
    EXPECT_EQ(UiTableGetCellTooltip(panel, W32_TABLE, 1, 2), wide);
    EXPECT_EQ(UiTableGetCellTooltip(panel, W32_TABLE, 1, 3), "");
}
