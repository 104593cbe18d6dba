#include "shell/shell_fit_marks.h"

#include <string>
#include <vector>

#include "cycle/mcycle_file_fit.h"
#include "platform/ui.h"
#include "records/rec_user_data.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"

namespace {

constexpr char SHELL_NO_IMAGE[] = "no image";
constexpr char SHELL_NO_CPU[] = "no CPU";
constexpr char SHELL_MARK_SEPARATOR[] = " \u2014 ";

struct ShellMarkedTable {
    int control;
    int column;
    const char* mark;
    std::vector<bool> marked;  // per row, from row 1
};

ShellMarkedTable shellCpuMarks{TABLE_CPU, 2, SHELL_NO_IMAGE, {}};
ShellMarkedTable shellFileMarks{TABLE_FILE, 1, SHELL_NO_CPU, {}};

std::string ShellWithoutMark(const std::string& text, const char* mark) {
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
void ShellMarkRows(ShellMarkedTable& table, const std::vector<bool>& want) {
    const int rows = UiTableRowCount(panelMain, table.control);
    const size_t count = want.size() > table.marked.size() ? want.size() : table.marked.size();
    table.marked.resize(count, false);
    for (size_t i = 0; i < count; ++i) {
        const int row = static_cast<int>(i) + 1;
        const bool mark = i < want.size() && want[i];
        if (row > rows || (!mark && !table.marked[i])) {
            continue;
        }
        const std::string cell = UiTableGetCell(panelMain, table.control, table.column, row);
        const std::string base = ShellWithoutMark(cell, table.mark);
        const std::string shown =
            !mark ? base
                  : (base.empty() ? std::string(table.mark) : base + SHELL_MARK_SEPARATOR + table.mark);
        if (shown != cell) {
            UiTableSetCell(panelMain, table.control, table.column, row, shown);
        }
        // A machine or the open command may have written the cell since: its colour goes too.
        if (mark != table.marked[i] || (mark && shown != cell)) {
            UiTableSetCellColor(panelMain, table.control, table.column, row,
                                mark ? UI_RGB_RED : UI_RGB_WHITE);
        }
        table.marked[i] = mark;
    }
}

std::vector<bool> ShellMissing(const std::vector<bool>& has) {
    std::vector<bool> missing;
    for (bool h : has) {
        missing.push_back(!h);
    }
    return missing;
}

}  // namespace

void ShellFitMarksRefresh() {
    const McFileFitRecord fit = McycleFileFit();
    ShellMarkRows(shellCpuMarks, ShellMissing(fit.cpuHasImage));
    ShellMarkRows(shellFileMarks, ShellMissing(fit.imageHasCpu));
}

std::string ShellFitText() {
    const McFileFitRecord fit = McycleFileFit();
    if (!fit.bChecked || fit.why.empty()) {
        return std::string();
    }
    return "file does not fit node " + std::to_string(RecSettings().ubNodeNo) + ": " + fit.why;
}
