// Tables: a virtual list view in report mode. The texts, colours and row labels live in the
// record, and the list view asks for what it draws (LVN_GETDISPINFO, NM_CUSTOMDRAW). Its first
// column holds the row labels (width 0 when the table has none), drawn like a header. Columns and
// rows count from 1 in the program, from 0 here. Tables show results only: no editing, no
// selection that would hide the cell colours, no focus.

#include "ui/win32/ui_win32_internal.h"
// After windows.h, which they need.
#include <windowsx.h>

namespace {

constexpr int UI_WIN32_ROW_PADDING = 8;    // resource pixels of row height above the font's height
constexpr int UI_WIN32_CELL_PADDING = 12;  // resource pixels a cell's text keeps from its edges

UiWin32Table* UiWin32TableOf(int panel, int control, UiWin32Ctrl** owner = nullptr);
bool UiWin32CellAt(const UiWin32Table& table, int column, int row);
void UiWin32FillRow(UiWin32Table& table);
void UiWin32RowHeight(UiWin32Panel& panel, UiWin32Ctrl& ctrl);
bool UiWin32TableDraw(UiWin32Ctrl& ctrl, NMLVCUSTOMDRAW& draw, LRESULT& result);

}  // namespace

// Fills the record before the window exists, because an LVS_OWNERDATA list stores no texts and
// asks for them by row. Columns start at width 0 and get their real widths from UiWin32TableFit.
void UiWin32TableMake(UiWin32Panel& panel, UiWin32Ctrl& ctrl, const UiCtrlResource& resource) {
    ctrl.table = std::make_unique<UiWin32Table>();
    UiWin32Table& table = *ctrl.table;
    for (const std::string& heading : resource.columns) {
        table.columns.push_back(UiWin32Wide(heading));
    }
    table.rowLabelWidth = std::max(resource.rowLabelWidth, 0);
    // The designed size is kept for UiWin32RowHeight, which works out the row height from it
    // however many rows are appended.
    table.designRows = resource.rows;
    table.designHeight = resource.height;
    for (int row = 0; row < resource.rows; ++row) {
        UiWin32FillRow(table);
    }
    ctrl.hwnd = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | LVS_REPORT |
                                    LVS_OWNERDATA | LVS_NOSORTHEADER | LVS_SINGLESEL,
                                0, 0, 10, 10, panel.window, nullptr, UiWin32().instance, nullptr);
    ListView_SetExtendedListViewStyle(ctrl.hwnd, LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    HWND header = ListView_GetHeader(ctrl.hwnd);
    // The user cannot drag the column edges, so the widths set by UiWin32TableFit hold.
    SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) | HDS_NOSIZING);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(L"");
    // The label column is inserted even for a table without row labels. Thus the list view's
    // column n is always the program's column n, and its text is at n - 1 in the record.
    ListView_InsertColumn(ctrl.hwnd, 0, &column);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        column.fmt = LVCFMT_CENTER;
        column.pszText = table.columns[i].data();
        ListView_InsertColumn(ctrl.hwnd, static_cast<int>(i) + 1, &column);
    }
    ListView_SetItemCountEx(ctrl.hwnd, resource.rows, LVSICF_NOINVALIDATEALL);
}

// Rows share the table's height as the resource gives it (rows added later keep that height);
// the heading columns share the width after the label column.
void UiWin32TableFit(UiWin32Panel& panel, UiWin32Ctrl& ctrl) {
    // The row height comes first: taller or shorter rows can bring or remove the vertical scroll
    // bar, which changes the client width read below.
    UiWin32RowHeight(panel, ctrl);
    UiWin32Table& table = *ctrl.table;
    RECT inside;
    GetClientRect(ctrl.hwnd, &inside);
    const int labels = UiWin32Scale(table.rowLabelWidth, panel.dpi);
    ListView_SetColumnWidth(ctrl.hwnd, 0, labels);
    const int columns = static_cast<int>(table.columns.size());
    // Labels wider than the table leave 0 for the others, not a negative width.
    int left = std::max(0, static_cast<int>(inside.right) - labels);
    for (int i = 0; i < columns; ++i) {
        // Dividing what is left by the columns still to come spreads the rounding, so that no
        // strip stays free at the right. For 100 pixels and 3 columns: 100 / 3 = 33, 67 / 2 = 33,
        // 34 / 1 = 34. Without columns the loop does not run, so nothing is divided by 0.
        const int width = left / (columns - i);
        ListView_SetColumnWidth(ctrl.hwnd, i + 1, width);
        left -= width;
    }
}

// Returns true when the notification was handled and result holds the answer; false leaves result
// untouched.
bool UiWin32TableNotify(UiWin32Ctrl& ctrl, NMHDR* header, LRESULT& result) {
    UiWin32Table& table = *ctrl.table;
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
            // The list view may ask for other things than text, and the row is checked against the
            // record before it is used as an index.
            if ((item.mask & LVIF_TEXT) != 0 && item.iItem >= 0 &&
                item.iItem < static_cast<int>(table.cells.size())) {
                const auto row = static_cast<size_t>(item.iItem);
                const std::wstring& text = item.iSubItem == 0
                                               ? table.rowLabels[row]
                                               : table.cells[row][static_cast<size_t>(item.iSubItem) - 1];
                // Copies into the list view's own buffer; a text longer than cchTextMax - 1
                // characters is cut there and still terminated.
                lstrcpynW(item.pszText, text.c_str(), item.cchTextMax);
            }
            result = 0;
            return true;
        }
        case NM_CUSTOMDRAW:
            return UiWin32TableDraw(ctrl, *reinterpret_cast<NMLVCUSTOMDRAW*>(header), result);
        default:
            return false;
    }
}

// The cell under the mouse decides what the table's tooltip says; moving to another cell takes
// the tooltip down, and it comes back with the new cell's text.
void UiWin32TableHover(int panel, UiWin32Ctrl& ctrl, LPARAM lParam) {
    LVHITTESTINFO hit{};
    // These macros keep the sign, so a point left of or above the client area stays negative.
    hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool onCell = ListView_SubItemHitTest(ctrl.hwnd, &hit) >= 0;
    // -1 for both stands for no cell. Leaving the cells therefore counts as a move too, and takes
    // the tooltip down.
    const int row = onCell ? hit.iItem : -1;
    const int column = onCell ? hit.iSubItem : -1;
    UiWin32Table& table = *ctrl.table;
    if (row == table.hoverRow && column == table.hoverColumn) {
        return;
    }
    table.hoverRow = row;
    table.hoverColumn = column;
    UiWin32Panel* owner = UiWin32PanelFind(panel);
    if (owner != nullptr && owner->tooltip != nullptr) {
        SendMessageW(owner->tooltip, TTM_POP, 0, 0);
    }
}

// Row and column count from 0 here, as UiWin32TableHover stores them. Column 0 is the row label,
// which is why column may equal the number of headings. An empty result means there is nothing to
// tell.
std::wstring UiWin32TableCellTip(UiWin32Ctrl& ctrl, int row, int column) {
    UiWin32Table& table = *ctrl.table;
    if (row < 0 || row >= static_cast<int>(table.cells.size()) || column < 0 ||
        column > static_cast<int>(table.columns.size())) {
        return {};
    }
    const std::wstring& text = column == 0
                                   ? table.rowLabels[static_cast<size_t>(row)]
                                   : table.cells[static_cast<size_t>(row)][static_cast<size_t>(column) - 1];
    if (text.empty()) {
        return {};
    }
    UiWin32Panel* panel = UiWin32PanelOfWindow(GetParent(ctrl.hwnd));
    const UINT dpi = panel != nullptr ? panel->dpi : 96;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(ctrl.hwnd, WM_GETFONT, 0, 0));
    const int width = ListView_GetColumnWidth(ctrl.hwnd, column);
    // Only a text that does not fit its column gets a tip. With 12 pixels of padding and a column
    // 80 wide, a text of 70 needs 82 and is returned, while one of 68 needs just 80 and is not.
    const int needed = UiWin32TextWidth(ctrl.hwnd, font, text) + UiWin32Scale(UI_WIN32_CELL_PADDING, dpi);
    return needed > width ? text : std::wstring();
}

// A control that is no table, or a cell outside it, is ignored. The list view holds no copy of the
// text, so the changed row has to be redrawn for the new one to appear.
void UiTableSetCell(int panel, int control, int column, int row, const std::string& text) {
    UiWin32Ctrl* ctrl = nullptr;
    UiWin32Table* table = UiWin32TableOf(panel, control, &ctrl);
    if (table != nullptr && UiWin32CellAt(*table, column, row)) {
        table->cells[static_cast<size_t>(row) - 1][static_cast<size_t>(column) - 1] = UiWin32Wide(text);
        ListView_RedrawItems(ctrl->hwnd, row - 1, row - 1);
    }
}

std::string UiTableGetCell(int panel, int control, int column, int row) {
    UiWin32Table* table = UiWin32TableOf(panel, control);
    if (table == nullptr || !UiWin32CellAt(*table, column, row)) {
        return {};
    }
    return UiWin32Utf8(table->cells[static_cast<size_t>(row) - 1][static_cast<size_t>(column) - 1]);
}

void UiTableSetCellColor(int panel, int control, int column, int row, uint32_t rgb) {
    UiWin32Ctrl* ctrl = nullptr;
    UiWin32Table* table = UiWin32TableOf(panel, control, &ctrl);
    if (table != nullptr && UiWin32CellAt(*table, column, row)) {
        // The colour is kept as 0xRRGGBB; anything above the lower 24 bits is dropped.
        table->colours[static_cast<size_t>(row) - 1][static_cast<size_t>(column) - 1] = rgb & 0xFFFFFFu;
        // The flag tells a cell set to white from one never coloured: the first is drawn white,
        // the second takes the table's background.
        table->coloured[static_cast<size_t>(row) - 1][static_cast<size_t>(column) - 1] = true;
        ListView_RedrawItems(ctrl->hwnd, row - 1, row - 1);
    }
}

// A cell that was never coloured shows the white table background.
uint32_t UiTableGetCellColor(int panel, int control, int column, int row) {
    UiWin32Table* table = UiWin32TableOf(panel, control);
    if (table == nullptr || !UiWin32CellAt(*table, column, row)) {
        // A cell that does not exist answers white as well, so the caller cannot tell the two
        // cases apart.
        return UI_RGB_WHITE;
    }
    return table->colours[static_cast<size_t>(row) - 1][static_cast<size_t>(column) - 1];
}

void UiTableSetRowLabel(int panel, int control, int row, const std::string& label) {
    UiWin32Ctrl* ctrl = nullptr;
    UiWin32Table* table = UiWin32TableOf(panel, control, &ctrl);
    // Checks the row by itself, since UiWin32CellAt would also want a column of at least 1.
    if (table != nullptr && row >= 1 && row <= static_cast<int>(table->cells.size())) {
        table->rowLabels[static_cast<size_t>(row) - 1] = UiWin32Wide(label);
        ListView_RedrawItems(ctrl->hwnd, row - 1, row - 1);
    }
}

std::string UiTableGetRowLabel(int panel, int control, int row) {
    UiWin32Table* table = UiWin32TableOf(panel, control);
    if (table == nullptr || row < 1 || row > static_cast<int>(table->cells.size())) {
        return {};
    }
    return UiWin32Utf8(table->rowLabels[static_cast<size_t>(row) - 1]);
}

void UiTableAppendRow(int panel, int control) {
    UiWin32Ctrl* ctrl = nullptr;
    UiWin32Table* table = UiWin32TableOf(panel, control, &ctrl);
    if (table != nullptr) {
        // The record grows before the list view hears of the new count, as it may ask for the new
        // row from then on.
        UiWin32FillRow(*table);
        // The flags keep the rows already drawn from being repainted and the scroll position from
        // moving.
        ListView_SetItemCountEx(ctrl->hwnd, static_cast<int>(table->cells.size()),
                                LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        if (UiWin32Panel* owner = UiWin32PanelFind(panel)) {
            UiWin32TableFit(*owner, *ctrl);  // a scroll bar may have come
        }
    }
}

int UiTableRowCount(int panel, int control) {
    UiWin32Table* table = UiWin32TableOf(panel, control);
    // A control that is no table has 0 rows, the same as an empty table.
    return table != nullptr ? static_cast<int>(table->cells.size()) : 0;
}

namespace {

// Finds the record behind a panel and control number, or null if the control is unknown or no
// table. The record still belongs to the control. owner is written only on success, so callers
// test the table before they use it.
UiWin32Table* UiWin32TableOf(int panel, int control, UiWin32Ctrl** owner) {
    UiWin32Ctrl* ctrl = UiWin32CtrlFind(panel, control);
    if (ctrl == nullptr || !ctrl->table) {
        return nullptr;
    }
    if (owner != nullptr) {
        *owner = ctrl;
    }
    return ctrl->table.get();
}

// Takes the program's numbers, which start at 1, so both upper bounds are included. Callers
// subtract 1 to index the record.
bool UiWin32CellAt(const UiWin32Table& table, int column, int row) {
    return column >= 1 && column <= static_cast<int>(table.columns.size()) && row >= 1 &&
           row <= static_cast<int>(table.cells.size());
}

// Adds one blank row to all four lists. They must grow together: a row checked against cells is
// then used as an index into the colours, flags and labels too.
void UiWin32FillRow(UiWin32Table& table) {
    const size_t columns = table.columns.size();
    table.cells.emplace_back(columns);
    table.colours.emplace_back(columns, UI_RGB_WHITE);
    table.coloured.emplace_back(columns, false);
    table.rowLabels.emplace_back();
}

// A list view's rows are as tall as its small image list and a little more (the grid lines, the
// system's spacing): the image list's height is set, the row measured, and set again by the
// difference.
void UiWin32RowHeight(UiWin32Panel& panel, UiWin32Ctrl& ctrl) {
    UiWin32Table& table = *ctrl.table;
    int height = panel.fontHeight + UiWin32Scale(UI_WIN32_ROW_PADDING, panel.dpi);
    // Shares out the designed height after the heading and the borders. With unscaled sizes, 300
    // high, a heading of 24, borders of 2 and 10 rows give 274 / 10 = 27 pixels a row.
    if (table.designRows > 0 && table.designHeight > 0) {
        RECT header{};
        GetWindowRect(ListView_GetHeader(ctrl.hwnd), &header);
        const int border = 2 * GetSystemMetrics(SM_CYBORDER);
        const int free = UiWin32Scale(table.designHeight, panel.dpi) - (header.bottom - header.top) - border;
        // A row never gets lower than its font and padding, even if the designed rows then no
        // longer fit.
        height = std::max(height, free / table.designRows);
    }
    // UiWin32TableFit comes here on every call; an unchanged height needs no new image list.
    if (height == table.rowPixels) {
        return;
    }
    table.rowPixels = height;
    int image = height;
    // The first round measures, the second corrects. If 27 is wanted and an image of 27 gives rows
    // of 28, the next image is 27 + (27 - 28) = 26.
    for (int round = 0; round < 2; ++round) {
        // The list holds no pictures and is one pixel wide; just its height matters.
        HIMAGELIST rows = ImageList_Create(1, image, ILC_COLOR32, 1, 0);
        HIMAGELIST old = ListView_SetImageList(ctrl.hwnd, rows, LVSIL_SMALL);
        // Setting an image list hands back the one before it, which has to be destroyed here. The
        // last one goes with the list view, as LVS_SHAREIMAGELISTS is not set.
        if (old != nullptr) {
            ImageList_Destroy(old);
        }
        RECT row{};
        if (table.cells.empty() || !ListView_GetItemRect(ctrl.hwnd, 0, &row, LVIR_BOUNDS) ||
            row.bottom - row.top == height) {
            return;
        }
        image += height - (row.bottom - row.top);
    }
}

// Row labels like a header, cells in their colour or the table's; no selection shown.
bool UiWin32TableDraw(UiWin32Ctrl& ctrl, NMLVCUSTOMDRAW& draw, LRESULT& result) {
    // Drawing is asked for in steps: the answer for the whole table requests one call per row, the
    // answer for a row requests one per cell, and the cell's call sets the colours.
    UiWin32Table& table = *ctrl.table;
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            result = CDRF_NOTIFYITEMDRAW;
            return true;
        case CDDS_ITEMPREPAINT:
            // Without these state bits the list view draws a selected or focused row like the
            // others.
            draw.nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
            result = CDRF_NOTIFYSUBITEMDRAW;
            return true;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            const auto row = static_cast<size_t>(draw.nmcd.dwItemSpec);
            const int column = draw.iSubItem;
            // The background is settled by rank: the window colour, over it the control's own
            // background if set, then the label column's button face or the cell's own colour.
            COLORREF back = GetSysColor(COLOR_WINDOW);
            if (ctrl.backgroundSet) {
                back = RGB((ctrl.background >> 16) & 0xFF, (ctrl.background >> 8) & 0xFF,
                           ctrl.background & 0xFF);
            }
            // Column 0 must be sorted out first, since column - 1 would be no valid index for it.
            if (column == 0) {
                back = GetSysColor(COLOR_BTNFACE);
            } else if (row < table.cells.size() && table.coloured[row][static_cast<size_t>(column) - 1]) {
                const uint32_t rgb = table.colours[row][static_cast<size_t>(column) - 1];
                // A COLORREF has red in its lowest byte, so the parts are taken out one by one:
                // 0xFFE060 becomes RGB(0xFF, 0xE0, 0x60).
                back = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            }
            draw.clrTextBk = back;
            draw.clrText = GetSysColor(IsWindowEnabled(ctrl.hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
            // This answer makes the list view use the colours just set.
            result = CDRF_NEWFONT;
            return true;
        }
        default:
            result = CDRF_DODEFAULT;
            return true;
    }
}

}  // namespace
