// Every text the program can show on a control of the main window fits that control, measured
// with the control's own font at the window's default and at its minimum size.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "gui_program.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"
#include "ui/ui_operator.h"

namespace {

// Measures texts against the controls of the running main panel in three groups: fixed worst cases
// per control, table cells that may fall back on a tooltip, and whatever the labels, buttons and
// rings hold at that moment. The test sets the window size before each pass, since
// ExpectEveryTextFits measures the panel as it stands and uses its argument only in failure
// messages. A new text or a longer one has to be added to TextsTheProgramShows by hand, or only
// its present state is measured.
struct Shown {
    int control;
    std::vector<std::string> texts;
};

// What the program writes into its controls, at its longest.
std::vector<Shown> TextsTheProgramShows() {
    // Ten texts in all: the two fixed ones and COM1 to COM8.
    std::vector<std::string> connect = {"Connect", "Connect gateway"};
    for (int port = 1; port <= 8; ++port) {
        connect.push_back("Connect COM" + std::to_string(port));
    }
    return {
        {CMD_STOP, {SHELL_STOP_LABEL, SHELL_STOPPING_LABEL, SHELL_NO_STOP_LABEL}},
        {CMD_CONNECT, connect},
        {STR_NODE_NO, {"247", "0xF7", "0x11"}},
        {STATUS_LINE,
         {
             "not connected   |   no file open   |   idle",
             "COM8, node 247, KVU7-M-OPAL-XS, 8 CPUs   |   P0281-03.fct, version P0281-03   |   idle",
             "gateway 192.168.100.200, node 247, connecting   |   P0281-03.fct, version P0281-03   |   busy",
             "COM8, node 247, KVU7-N-OPAL-XS, 3 CPUs   |   P0282-01.fct, version P0282-01   |   file does "
             "not "
             "fit node 247   |   idle",
             "COM8, node 247, KVU7-M-OPAL-XS, 3 CPUs   |   P0281-03.fct, version P0281-03   |   no answer "
             "from "
             "node 247 since 120 s   |   busy",
             "COM8, node 247, not connected   |   P0281-03.fct, version P0281-03   |   connection dropped: "
             "node "
             "number changed   |   idle",
         }},
    };
}

// Uses only non-fatal checks, so one text that is too long does not hide the others, and the
// caller still reaches the second size and GuiEndProgram.
void ExpectEveryTextFits(const char* size) {
    const int main = ShellPanelMain();
    for (const Shown& shown : TextsTheProgramShows()) {
        for (const std::string& text : shown.texts) {
            // The text is passed in for measuring, so the program need not be brought into the
            // state that would show it.
            EXPECT_TRUE(UiCtrlTextFits(main, shown.control, text)) << size << ": \"" << text << "\"";
        }
    }
    // A table cell must stay narrow: the whole text is its tooltip where it does not fit.
    const struct {
        // The lengths fall into three groups: short ones that must fit, middle ones that may or
        // may not, and one that cannot fit.
        int table;
        int column;
        std::string text;
    } cells[] = {
        {TABLE_CPU, 2, "P0281-02"},
        {TABLE_CPU, 2, "P0281-02 \u2014 no image"},
        {TABLE_CPU, 2, "erase not confirmed"},
        {TABLE_FILE, 1, "P0282-01 \u2014 other device"},
        {TABLE_CPU, 2, "P0281-02 \u2014 no image, and a text no column of this window is wide enough for"},
    };
    for (const auto& cell : cells) {
        UiTableSetCell(main, cell.table, cell.column, 1, cell.text);
        // Read after the cell is set, because the tooltip depends on the text and the column's
        // present width. It must be empty or the complete text, never a shortened one.
        const std::string tip = UiTableGetCellTooltip(main, cell.table, cell.column, 1);
        EXPECT_TRUE(tip.empty() || tip == cell.text) << size << ": " << cell.text;
        if (cell.text.size() > 60) {
            EXPECT_EQ(tip, cell.text) << size;
        }
        // A version such as "P0281-02" has exactly 8 bytes and must be readable in the cell
        // itself, at both window sizes.
        if (cell.text.size() <= 8) {
            EXPECT_EQ(tip, "") << size << ": " << cell.text << " fits";
        }
        // Leaves the cell empty again for the next entry and the next pass.
        UiTableSetCell(main, cell.table, cell.column, 1, "");
    }
    // What the labels and buttons show now, and every entry of the rings.
    for (const UiCtrlResource& control : ShellMainPanelResource().controls) {
        // Controls with id 0 cannot be addressed one by one, so they are left out.
        if (control.id == 0) {
            continue;
        }
        if (control.kind == UI_CTRL_RING) {
            // Entries come from the running panel and not from its description, since the program
            // can fill a ring while it runs. Each is measured, because the operator may choose any
            // of them.
            for (const UiRingItem& item : UiGetRingItems(main, control.id)) {
                EXPECT_TRUE(UiCtrlTextFits(main, control.id, item.label)) << size << ": " << item.label;
            }
        } else if (control.kind == UI_CTRL_BUTTON || control.kind == UI_CTRL_LABEL) {
            // The current text is measured, which can differ from the label in the panel's
            // description.
            const std::string text = UiGetCtrlString(main, control.id);
            EXPECT_TRUE(UiCtrlTextFits(main, control.id, text))
                << size << ": " << control.name << " " << text;
        }
    }
}

}  // namespace

TEST(GuiTexts, EveryTextTheProgramShowsFitsItsControlAtTheDefaultAndTheMinimumSize) {
    GuiStartProgramAccepted();
    const UiPanelResource resource = ShellMainPanelResource();
    // Both sizes come from the panel's own description, so a change of the default or the minimum
    // there is tested without editing this test.
    UiSetPanelGeometry(ShellPanelMain(), {0, 0, resource.width, resource.height});
    ExpectEveryTextFits("default size");
    UiSetPanelGeometry(ShellPanelMain(), {0, 0, resource.minWidth, resource.minHeight});
    ExpectEveryTextFits("minimum size");
    GuiEndProgram();
}
