// The operator's eyes on the Qt Widgets backend (ui/ui_operator.h): what the widgets show, read
// from the widgets themselves rather than from the backend's records of what it was told.

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/qt/ui_qt_internal.h"
#include "ui/ui_operator.h"

namespace {

// The queries look up a widget or panel record afresh by number, read the live Qt state and
// convert it to plain values, so nothing read here is kept between calls. UiQtPart adds a checked
// cast to the lookup, which makes an unknown control and one of another widget class end in the
// same neutral answer, such as an empty string or 0. UiCtrlTextFits measures instead of reading:
// UiQtTextArea picks the drawing area by control kind, and the font metrics of the widget give the
// size to compare with it.
constexpr int UI_QT_EDIT_MARGIN = 2;  // pixels Qt's line edit keeps free on each side of its text

QRect UiQtTextArea(const UiQtCtrl& ctrl);
QRect UiQtLineEditTextArea(const QLineEdit& edit);
QLineEdit* UiQtSearchPart(int panel, int control, const char* suffix);
QLabel* UiQtSearchCount(int panel, int control);
template <typename W>
W* UiQtPart(int panel, int control);

}  // namespace

bool UiIsCtrlVisible(int panel, int control) {
    QWidget* widget = UiQtCtrlWidget(panel, control);
    // isVisible() also needs the ancestors shown, so a control of a panel that is not displayed
    // gives false even when it was never hidden itself.
    return widget != nullptr && widget->isVisible();
}

std::string UiGetCtrlTooltip(int panel, int control) {
    QWidget* widget = UiQtCtrlWidget(panel, control);
    return widget != nullptr ? UiQtStd(widget->toolTip()) : std::string();
}

int UiGetPanelOwner(int panel) {
    const UiQtPanel* found = UiQtPanelFind(panel);
    QWidget* parent = found != nullptr && found->window ? found->window->parentWidget() : nullptr;
    // A parent without the property yields an invalid variant, which toInt() turns into 0, the
    // same answer as for a panel without a parent.
    return parent != nullptr ? parent->property("uiPanelWindow").toInt() : 0;
}

std::string UiGetCtrlHint(int panel, int control) {
    auto* edit = qobject_cast<QLineEdit*>(UiQtCtrlWidget(panel, control));
    return edit != nullptr ? UiQtStd(edit->placeholderText()) : std::string();
}

// The window remembers its focus widget also while another window is active.
int UiGetFocusCtrl(int panel) {
    const UiQtPanel* found = UiQtPanelFind(panel);
    QWidget* focus = found != nullptr && found->window ? found->window->focusWidget() : nullptr;
    if (focus == nullptr) {
        return 0;
    }
    // A non-null focus implies that found is valid. The focus may sit in a child of the control:
    // with the cursor in a text box's search field, the id of the text box is returned.
    for (const auto& ctrl : found->ctrls) {
        if (ctrl->id != 0 && ctrl->widget != nullptr &&
            (ctrl->widget == focus || ctrl->widget->isAncestorOf(focus))) {
            return ctrl->id;
        }
    }
    return 0;
}

// Word-wrapped labels and buttons take the text on as many lines as their height holds; fields
// and rings show one line.
bool UiCtrlTextFits(int panel, int control, const std::string& text) {
    const UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->widget == nullptr) {
        return false;
    }
    // UiQtTextArea uses the widget without a check, so controls without one, such as timers, must
    // have been turned away before this call.
    const QRect area = UiQtTextArea(*ctrl);
    const QFontMetrics metrics = ctrl->widget->fontMetrics();
    const QString shown = UiQtStr(text);
    QRect needed;
    if (ctrl->kind == UI_CTRL_LABEL) {
        // The text wraps at the width of the area and grows downwards: in an area 30 pixels high,
        // two lines of 15 fit and a third makes 45 and fails. A single word wider than the area
        // fails on the width.
        needed = metrics.boundingRect(area, Qt::TextWordWrap, shown);
    } else if (ctrl->kind == UI_CTRL_BUTTON || ctrl->kind == UI_CTRL_SWITCH) {
        // The ampersand that marks a shortcut key takes no room, so "&Go" is measured as "Go".
        needed = QRect(QPoint(0, 0), metrics.size(Qt::TextShowMnemonic, shown));
    } else {
        needed = QRect(0, 0, metrics.horizontalAdvance(shown), metrics.height());
    }
    return needed.width() <= area.width() && needed.height() <= area.height();
}

std::vector<UiRingItem> UiGetRingItems(int panel, int control) {
    std::vector<UiRingItem> items;
    if (auto* combo = UiQtPart<QComboBox>(panel, control)) {
        for (int i = 0; i < combo->count(); ++i) {
            // The number is the entry's user data, the same that UiOperatorChooseRingItem searches
            // for, so a value from this list can be passed to it.
            items.push_back({UiQtStd(combo->itemText(i)), combo->itemData(i).toInt()});
        }
    }
    return items;
}

std::string UiTableGetCellTooltip(int panel, int control, int column, int row) {
    auto* table = UiQtPart<QTableWidget>(panel, control);
    if (table == nullptr || column < 1 || column > table->columnCount() || row < 1 ||
        row > table->rowCount()) {
        return std::string();
    }
    // Callers count columns and rows from 1, Qt and UiQtCellTip from 0: cell 1, 1 becomes 0, 0.
    // The range check above must come first.
    return UiQtStd(UiQtCellTip(table, row - 1, column - 1));
}

std::string UiTableGetColumnHeading(int panel, int control, int column) {
    auto* table = UiQtPart<QTableWidget>(panel, control);
    if (table == nullptr || column < 1 || column > table->columnCount()) {
        return std::string();
    }
    const QTableWidgetItem* heading = table->horizontalHeaderItem(column - 1);
    return heading != nullptr ? UiQtStd(heading->text()) : std::string();
}

std::string UiGetProgressShownText(int panel, int control) {
    auto* bar = UiQtPart<QProgressBar>(panel, control);
    return bar != nullptr && bar->isTextVisible() ? UiQtStd(bar->text()) : std::string();
}

uint32_t UiGetProgressBarColour(int panel, int control) {
    auto* bar = UiQtPart<QProgressBar>(panel, control);
    // rgb() carries the alpha in its top byte; the mask drops it, so an opaque 0xFF2040A0 becomes
    // 0x2040A0. A black bar and a control that is no progress bar both give 0.
    return bar != nullptr ? bar->palette().color(QPalette::Highlight).rgb() & 0xFFFFFFu : 0;
}

int UiTextBoxFirstVisibleLine(int panel, int control) {
    auto* box = UiQtPart<QPlainTextEdit>(panel, control);
    // The position is relative to the viewport, so its top left corner finds the topmost text
    // block on view. Blocks count from 0, and a wrapped line counts once.
    return box != nullptr ? box->cursorForPosition(QPoint(0, 0)).blockNumber() : 0;
}

bool UiTextBoxSearchOpen(int panel, int control) {
    const QLineEdit* field = UiQtSearchPart(panel, control, "_SEARCH");
    // isHidden() looks at the field's own state, so an opened search still counts as open while
    // its panel is not displayed.
    return field != nullptr && !field->isHidden();
}

std::string UiTextBoxSearchStatus(int panel, int control) {
    const QLabel* count = UiQtSearchCount(panel, control);
    return count != nullptr && !count->isHidden() ? UiQtStd(count->text()) : std::string();
}

// A plain text edit keeps a paragraph separator where a selection crosses a line end.
std::string UiTextBoxSelectedText(int panel, int control) {
    auto* box = UiQtPart<QPlainTextEdit>(panel, control);
    if (box == nullptr) {
        return std::string();
    }
    return UiQtStd(box->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

int UiTextBoxSelectedLine(int panel, int control) {
    auto* box = UiQtPart<QPlainTextEdit>(panel, control);
    if (box == nullptr || !box->textCursor().hasSelection()) {
        return -1;
    }
    // selectionStart() is the lower end whichever way the selection was made: one from block 5
    // back to block 3 gives 3.
    return box->document()->findBlock(box->textCursor().selectionStart()).blockNumber();
}

std::vector<UiDrawnPart> UiPanelDrawnParts(int panel) {
    std::vector<UiDrawnPart> parts;
    const UiQtPanel* found = UiQtPanelFind(panel);
    if (found == nullptr) {
        return parts;
    }
    auto rect = [](const QRect& r) { return UiRect{r.x(), r.y(), r.width(), r.height()}; };
    for (const auto& ctrl : found->ctrls) {
        // Timers have no widget. Testing isHidden() rather than isVisible() lets a panel be listed
        // before it is displayed.
        if (ctrl->widget == nullptr || ctrl->widget->isHidden()) {
            continue;
        }
        QString name = ctrl->widget->objectName();
        if (name.isEmpty()) {
            name = ctrl->widget->accessibleName();
        }
        parts.push_back({UiQtStd(name), rect(ctrl->widget->geometry())});
        // A caption follows its control in the list; that of a hidden control is left out too,
        // because the loop has already moved on.
        if (ctrl->caption != nullptr && !ctrl->caption->isHidden()) {
            parts.push_back({UiQtStd(name) + " caption", rect(ctrl->caption->geometry())});
        }
    }
    return parts;
}

namespace {

// Where a control draws its text: a button's or a switch's label area as the style lays it out,
// a field's edit area, a ring's edit field, the whole inside of a label.
QRect UiQtTextArea(const UiQtCtrl& ctrl) {
    QWidget* widget = ctrl.widget;
    QStyle* style = widget->style();
    switch (ctrl.kind) {
        case UI_CTRL_BUTTON: {
            QStyleOptionButton option;
            option.initFrom(widget);
            return style->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
        }
        case UI_CTRL_SWITCH: {
            QStyleOptionButton option;
            option.initFrom(widget);
            return style->subElementRect(QStyle::SE_CheckBoxContents, &option, widget);
        }
        case UI_CTRL_STRING:
            // The cast is unchecked and relies on the kind matching the widget's class, so a kind
            // built from another widget needs its case here changed as well.
            return UiQtLineEditTextArea(*static_cast<QLineEdit*>(widget));
        case UI_CTRL_NUMERIC:
            if (const auto* edit = widget->findChild<QLineEdit*>()) {
                // This rectangle is in the coordinates of the inner edit field, not of the spin
                // box. UiCtrlTextFits compares only width and height, so the origin does not
                // matter there.
                return UiQtLineEditTextArea(*edit);
            }
            break;
        case UI_CTRL_RING: {
            QStyleOptionComboBox option;
            option.initFrom(widget);
            return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, widget);
        }
        case UI_CTRL_LABEL: {
            const auto* label = static_cast<QLabel*>(widget);
            const int margin = label->margin();
            // The label's margin lies inside its contents rectangle and counts on both sides: 100
            // pixels with a margin of 4 leave 92.
            return label->contentsRect().adjusted(margin, margin, -margin, -margin);
        }
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
            // The viewport excludes the frame and any scroll bars shown.
            return static_cast<QAbstractScrollArea*>(widget)->viewport()->rect();
        case UI_CTRL_PROGRESS:
        case UI_CTRL_TIMER:
            break;
    }
    return widget->contentsRect();
}

QRect UiQtLineEditTextArea(const QLineEdit& edit) {
    // The option is filled by hand because QLineEdit's own initStyleOption() is protected. The
    // frame width must be 0 for a frameless field, or the style would take off a border that is
    // not drawn.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect inside = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    // With no text margins, 96 pixels inside the frame leave 92 for text.
    return inside.marginsRemoved(edit.textMargins()).adjusted(UI_QT_EDIT_MARGIN, 0, -UI_QT_EDIT_MARGIN, 0);
}

// The search field and its count are children of the text box, named after it (ui_qt_search.cpp).
QLineEdit* UiQtSearchPart(int panel, int control, const char* suffix) {
    auto* box = UiQtPart<QPlainTextEdit>(panel, control);
    // For a box named LOG and the suffix _SEARCH this finds LOG_SEARCH; a box without a search
    // field gives nullptr.
    return box != nullptr ? box->findChild<QLineEdit*>(box->objectName() + QLatin1String(suffix)) : nullptr;
}

QLabel* UiQtSearchCount(int panel, int control) {
    auto* box = UiQtPart<QPlainTextEdit>(panel, control);
    return box != nullptr ? box->findChild<QLabel*>(box->objectName() + QStringLiteral("_COUNT")) : nullptr;
}

template <typename W>
W* UiQtPart(int panel, int control) {
    // qobject_cast passes nullptr through, so callers need a single check for both a failed lookup
    // and a wrong class.
    return qobject_cast<W*>(UiQtCtrlWidget(panel, control));
}

}  // namespace
