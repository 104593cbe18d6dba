/*
 * Turns the fit result for the opened file and the connected node into marks on table rows and a
 * sentence for display. Each refresh computes the wanted marks afresh, then compares them with
 * those remembered per table. The remembered marks let it take back its own suffix from cells that
 * other code also writes, so repeated refreshes neither stack marks nor lose the cell's text.
 */
#include "shell/shell_fit_marks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cycle/mcycle_file_fit.h"
#include "records/rec_user_data.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"

namespace {

constexpr char SHELL_NO_IMAGE[] = "no image";
constexpr char SHELL_NO_CPU[] = "no CPU";
constexpr char SHELL_OTHER_DEVICE[] = "other device";
constexpr char SHELL_MARK_SEPARATOR[] = " \u2014 ";

struct ShellMarkedTable {
    int control;
    int column;
    std::vector<std::string> marked;  // per row, from row 1: the mark shown, "" for none
};

ShellMarkedTable shellCpuMarks{TABLE_CPU, 2, {}};
ShellMarkedTable shellFileMarks{TABLE_FILE, 1, {}};

// With the mark "no CPU", "1.20 — no CPU" gives "1.20" and a bare "no CPU" gives "". Text
// rewritten since without the mark comes back unchanged.
std::string ShellWithoutMark(const std::string& text, const std::string& mark) {
    if (mark.empty()) {
        return text;
    }
    const std::string tail = std::string(SHELL_MARK_SEPARATOR) + mark;
    if (text == mark) {
        return std::string();
    }
    if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
        return text.substr(0, text.size() - tail.size());
    }
    return text;
}

// Marks the rows given; unmarks those marked before and no longer given. The cell's own text
// (written by the machines or the open command) is kept in front of the mark.
void ShellMarkRows(ShellMarkedTable& table, const std::vector<std::string>& want) {
    const int rows = UiTableRowCount(panelMain, table.control);
    // The longer list sets the count, so rows that dropped out are still visited: with three
    // remembered and one wanted, rows 2 and 3 get an empty mark and are cleaned.
    const size_t count = want.size() > table.marked.size() ? want.size() : table.marked.size();
    table.marked.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(i) + 1;
        const std::string mark = i < want.size() ? want[i] : std::string();
        // Rows without an old or new mark keep whatever colour others gave them. A row beyond the
        // table's end keeps its remembered mark.
        if (row > rows || (mark.empty() && table.marked[i].empty())) {
            continue;
        }
        const std::string cell = UiTableGetCell(panelMain, table.control, table.column, row);
        // The old mark comes off before the new one goes on, so "no CPU" can turn into "other
        // device" without both showing.
        const std::string base = ShellWithoutMark(cell, table.marked[i]);
        const std::string shown =
            mark.empty() ? base : (base.empty() ? mark : base + SHELL_MARK_SEPARATOR + mark);
        if (shown != cell) {
            UiTableSetCell(panelMain, table.control, table.column, row, shown);
        }
        // A machine or the open command may have written the cell or its colour since.
        const bool markRed =
            !mark.empty() &&
            (shown != cell || UiTableGetCellColor(panelMain, table.control, table.column, row) != UI_RGB_RED);
        // White is written once, when the mark goes; red is written again whenever the text was
        // rewritten or the colour was changed.
        if (mark != table.marked[i] || markRed) {
            UiTableSetCellColor(panelMain, table.control, table.column, row,
                                mark.empty() ? UI_RGB_WHITE : UI_RGB_RED);
        }
        table.marked[i] = mark;
    }
}

std::vector<std::string> ShellMarksFor(const std::vector<bool>& has, const char* mark) {
    std::vector<std::string> marks;
    for (bool h : has) {
        marks.emplace_back(h ? "" : mark);
    }
    return marks;
}

}  // namespace

void ShellFitMarksRefresh() {
    const McFileFitRecord fit = McycleFileFit();
    ShellMarkRows(shellCpuMarks, ShellMarksFor(fit.cpuHasImage, SHELL_NO_IMAGE));
    std::vector<std::string> fileMarks = ShellMarksFor(fit.imageHasCpu, SHELL_NO_CPU);
    if (fit.bOtherDevice) {
        // This replaces the marks of images that do have a matching CPU too; the CPU table keeps
        // its own marks.
        std::fill(fileMarks.begin(), fileMarks.end(), std::string(SHELL_OTHER_DEVICE));
    }
    ShellMarkRows(shellFileMarks, fileMarks);
}

std::string ShellFitText() {
    const McFileFitRecord fit = McycleFileFit();
    if (!fit.bChecked || fit.why.empty()) {
        return std::string();
    }
    return "file does not fit node " + std::to_string(RecSettings().ubNodeNo) + ": " + fit.why;
}
