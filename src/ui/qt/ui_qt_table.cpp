// Tables: cells and row labels, columns and rows counted from 1. Every cell holds an item from
// the start, so reading a cell never has to create one.

#include <QBrush>
#include <QEvent>
#include <QHelpEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolTip>

#include "ui/qt/ui_qt_internal.h"

namespace {

// Shows a cell's whole text as its tooltip where the column is too narrow for it.
class UiQtCellTips : public QObject {
public:
    // Being the table's child, the filter is deleted with it and needs no other owner.
    explicit UiQtCellTips(QTableWidget* table) : QObject(table), uiTable(table) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) {
            return false;
        }
        auto* help = static_cast<QHelpEvent*>(event);
        // The position is relative to the viewport the filter watches, which is what indexAt
        // expects.
        const QModelIndex index = uiTable->indexAt(help->pos());
        const QString tip = index.isValid() ? UiQtCellTip(uiTable, index.row(), index.column()) : QString();
        if (tip.isEmpty()) {
            // Takes away the tip of a cell the mouse was over before.
            QToolTip::hideText();
            return false;  // the table's own tooltip, if any
        }
        // The cell's rectangle bounds the tip: it goes when the mouse leaves that cell, and the
        // next cell is asked afresh.
        QToolTip::showText(help->globalPos(), tip, uiTable->viewport(), uiTable->visualRect(index));
        return true;
    }

private:
    QTableWidget* uiTable;
};

QTableWidget* UiQtTable(int panel, int control);
QTableWidgetItem* UiQtCell(int panel, int control, int column, int row);

}  // namespace

// Row and column count from 0 here, as they come from a model index, unlike in the UiTable
// functions. An empty result means no tip is needed.
QString UiQtCellTip(QTableWidget* table, int row, int column) {
    const QTableWidgetItem* cell = table->item(row, column);
    if (cell == nullptr || cell->text().isEmpty()) {
        return QString();
    }
    // The room the view gives a cell's text: its width less the item's margins on both sides.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    // With a column of 100 and a style margin of 2, margin is 3 and room is 94: a text 94 wide
    // gets no tip, one 95 wide does.
    const int room = table->columnWidth(column) - 2 * margin;
    return table->fontMetrics().horizontalAdvance(cell->text()) > room ? cell->text() : QString();
}

// The mouse is over the viewport, not the table's frame, so the tooltip events for cells arrive
// there.
void UiQtWatchCellTips(QTableWidget* table) {
    table->viewport()->installEventFilter(new UiQtCellTips(table));
}

// A wrong panel, control or position is ignored. Only the text changes; colour, flags and
// alignment stay with the item.
void UiTableSetCell(int panel, int control, int column, int row, const std::string& text) {
    QTableWidgetItem* cell = UiQtCell(panel, control, column, row);
    if (cell != nullptr) {
        cell->setText(UiQtStr(text));
    }
}

// An empty string stands both for an empty cell and for one that does not exist.
std::string UiTableGetCell(int panel, int control, int column, int row) {
    QTableWidgetItem* cell = UiQtCell(panel, control, column, row);
    return cell != nullptr ? UiQtStd(cell->text()) : std::string();
}

void UiTableSetCellColor(int panel, int control, int column, int row, uint32_t rgb) {
    QTableWidgetItem* cell = UiQtCell(panel, control, column, row);
    if (cell != nullptr) {
        cell->setBackground(QBrush(QColor::fromRgb(rgb & 0xFFFFFFu)));
    }
}

// A cell that was never coloured shows the white table background.
uint32_t UiTableGetCellColor(int panel, int control, int column, int row) {
    QTableWidgetItem* cell = UiQtCell(panel, control, column, row);
    if (cell == nullptr || cell->background().style() == Qt::NoBrush) {
        return UI_RGB_WHITE;
    }
    // QColor's rgb() carries the alpha in its top byte: red comes back as 0xFFFF0000 and is cut to
    // 0xFF0000, the form UiTableSetCellColor takes.
    return cell->background().color().rgb() & 0xFFFFFFu;
}

void UiTableSetRowLabel(int panel, int control, int row, const std::string& label) {
    QTableWidget* table = UiQtTable(panel, control);
    if (table != nullptr && row >= 1 && row <= table->rowCount()) {
        // The header item is used without a null check, which relies on UiQtTableFillRow having
        // run for every row, the initial ones included.
        table->verticalHeaderItem(row - 1)->setText(UiQtStr(label));
    }
}

std::string UiTableGetRowLabel(int panel, int control, int row) {
    QTableWidget* table = UiQtTable(panel, control);
    if (table == nullptr || row < 1 || row > table->rowCount()) {
        return std::string();
    }
    return UiQtStd(table->verticalHeaderItem(row - 1)->text());
}

void UiTableAppendRow(int panel, int control) {
    QTableWidget* table = UiQtTable(panel, control);
    if (table != nullptr) {
        // The old count is the new row's index from 0: with 3 rows the new one is inserted at 3
        // and callers address it as row 4.
        const int row = table->rowCount();
        table->insertRow(row);
        // insertRow creates no items; unfilled, the row's cells would ignore writes and its label
        // would be a null pointer.
        UiQtTableFillRow(table, row);
    }
}

int UiTableRowCount(int panel, int control) {
    QTableWidget* table = UiQtTable(panel, control);
    return table != nullptr ? table->rowCount() : 0;
}

// Row counts from 0 and must exist already, as must the columns, since only those present get
// items. The table takes ownership of the items, and filling a row again replaces them, losing
// texts and colours.
void UiQtTableFillRow(QTableWidget* table, int row) {
    auto* label = new QTableWidgetItem(QString());
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setVerticalHeaderItem(row, label);
    for (int column = 0; column < table->columnCount(); ++column) {
        auto* cell = new QTableWidgetItem(QString());
        // Enabled alone leaves out selecting and editing, so the operator can only read the cells.
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, cell);
    }
}

namespace {

// The kind check is what makes the static_cast valid; a control of another kind counts as not
// found.
QTableWidget* UiQtTable(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_TABLE) {
        return nullptr;
    }
    return static_cast<QTableWidget*>(ctrl->widget);
}

QTableWidgetItem* UiQtCell(int panel, int control, int column, int row) {
    QTableWidget* table = UiQtTable(panel, control);
    if (table == nullptr || column < 1 || column > table->columnCount() || row < 1 ||
        row > table->rowCount()) {
        return nullptr;
    }
    // Turns to counting from 0 and swaps the order, as item takes the row first: column 2, row 5
    // is item(4, 1).
    return table->item(row - 1, column - 1);
}

}  // namespace
