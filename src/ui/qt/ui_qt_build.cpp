// Turns one control of a panel resource into its widget: the program's resource file is read
// here, at run time, instead of a form designer's output.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "ui/qt/ui_qt_internal.h"
#include "ui/qt/ui_qt_tick_source.h"

namespace {

constexpr int UI_QT_CAPTION_HEIGHT = 22;  // pixels; a caption sits like a label control
constexpr int UI_QT_CAPTION_GAP = 2;      // pixels between a caption and its control
constexpr int UI_QT_ROW_PADDING = 8;      // table row height above the font's line height

// Watches the input controls for the two events that have no signal of their own: a string
// control taking the focus, and the mouse wheel over numerics and rings. The control's panel and
// id ride on the widget as dynamic properties.
class UiQtInputFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

UiQtInputFilter* UiQtFilter();
QWidget* UiQtMakeWidget(int panel, QWidget* window, const UiCtrlResource& resource);
QWidget* UiQtMakeNumeric(int panel, QWidget* window, const UiCtrlResource& resource);
QWidget* UiQtMakeRing(int panel, QWidget* window, const UiCtrlResource& resource);
QWidget* UiQtMakeTextBox(QWidget* window);
QWidget* UiQtMakeTable(QWidget* window, const UiCtrlResource& resource);
QLabel* UiQtMakeCaption(QWidget* window, const UiCtrlResource& resource);
void UiQtAddShortcut(QWidget* window, QWidget* widget, const UiCtrlResource& resource);
void UiQtTag(QWidget* widget, int panel, int control);

}  // namespace

std::unique_ptr<UiQtCtrl> UiQtBuildCtrl(int panel, QWidget* window, const UiCtrlResource& resource) {
    auto ctrl = std::make_unique<UiQtCtrl>();
    ctrl->id = resource.id;
    ctrl->kind = resource.kind;
    ctrl->callback = resource.callback;
    if (resource.kind == UI_CTRL_TIMER) {
        ctrl->intervalMs = resource.intervalMs > 0 ? resource.intervalMs : 1;
        ctrl->catchUp = resource.catchUp;
        const int id = resource.id;
        // Every timer wakes on the multiples of its period (ui_qt_tick_source.h), so the main and
        // the text timer wake the event loop together.
        ctrl->ticks = UiTickSourceCreate(window, ctrl->intervalMs,
                                         [panel, id] { UiQtTimerWake(panel, id, UiQtNowUs()); });
        return ctrl;
    }
    ctrl->widget = UiQtMakeWidget(panel, window, resource);
    ctrl->widget->setObjectName(UiQtStr(resource.name));
    ctrl->widget->setAccessibleName(UiQtStr(resource.label));
    ctrl->widget->setToolTip(UiQtStr(resource.tooltip));
    UiQtAddShortcut(window, ctrl->widget, resource);
    if (resource.width > 0 && resource.height > 0) {
        ctrl->widget->setGeometry(resource.x, resource.y, resource.width, resource.height);
    } else {
        ctrl->widget->adjustSize();
        ctrl->widget->move(resource.x, resource.y);
    }
    ctrl->caption = UiQtMakeCaption(window, resource);
    ctrl->place = ctrl->widget->geometry();
    if (ctrl->caption != nullptr) {
        ctrl->captionPlace = ctrl->caption->geometry();
    }
    ctrl->stretch = resource.stretch;
    return ctrl;
}

void UiQtLayoutPanel(UiQtPanel& panel) {
    if (!panel.window || !panel.designSize.isValid()) {
        return;
    }
    const int dx = panel.window->width() - panel.designSize.width();
    const int dy = panel.window->height() - panel.designSize.height();
    for (auto& ctrl : panel.ctrls) {
        if (ctrl->widget == nullptr) {
            continue;
        }
        const UiStretch& s = ctrl->stretch;
        const QMargins shift(qRound(s.left * dx), qRound(s.top * dy), qRound(s.right * dx),
                             qRound(s.bottom * dy));
        const QRect& p = ctrl->place;
        ctrl->widget->setGeometry(QRect(QPoint(p.left() + shift.left(), p.top() + shift.top()),
                                        QPoint(p.right() + shift.right(), p.bottom() + shift.bottom())));
        if (ctrl->caption != nullptr) {
            const QRect& c = ctrl->captionPlace;
            const int textWidth = ctrl->caption->fontMetrics().horizontalAdvance(ctrl->caption->text()) + 4;
            ctrl->caption->setGeometry(c.x() + shift.left(), c.y() + shift.top(),
                                       std::max(textWidth, ctrl->widget->width()), c.height());
        }
    }
}

namespace {

bool UiQtInputFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::Wheel) {
        return false;
    }
    const int panel = watched->property("uiPanel").toInt();
    const int control = watched->property("uiCtrl").toInt();
    const UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // Coming back to the window or from a pop-up is not the operator entering the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            UiFireCtrlEvent(panel, control, EVENT_GOT_FOCUS);
        }
        return false;
    }
    if (ctrl->kind != UI_CTRL_NUMERIC && ctrl->kind != UI_CTRL_RING) {
        return false;
    }
    const int notches = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    if (UiFireCtrlEvent(panel, control, EVENT_MOUSE_WHEEL, 0, notches) == 1) {
        event->accept();
        return true;
    }
    return false;
}

UiQtInputFilter* UiQtFilter() {
    static QPointer<UiQtInputFilter> filter;
    if (!filter) {
        filter = new UiQtInputFilter(qApp);
    }
    return filter;
}

// A button's key clicks it, so it reaches the button's callback with the button's refusals, and
// does nothing while the button is dimmed; a text box's key opens its search field.
void UiQtAddShortcut(QWidget* window, QWidget* widget, const UiCtrlResource& resource) {
    if (resource.shortcut.empty()) {
        return;
    }
    const QString name = UiQtStr(resource.name);
    if (resource.kind == UI_CTRL_TEXTBOX) {
        UiQtAddSearch(window, widget, name, UiQtStr(resource.shortcut));
        return;
    }
    auto* button = qobject_cast<QPushButton*>(widget);
    if (button == nullptr) {
        return;
    }
    auto* key = new QShortcut(QKeySequence(UiQtStr(resource.shortcut)), window);
    key->setObjectName(name + QStringLiteral("_KEY"));
    QObject::connect(key, &QShortcut::activated, button, [button] {
        if (button->isEnabled()) {
            button->click();
        }
    });
}

void UiQtTag(QWidget* widget, int panel, int control) {
    widget->setProperty("uiPanel", panel);
    widget->setProperty("uiCtrl", control);
    widget->installEventFilter(UiQtFilter());
}

QWidget* UiQtMakeWidget(int panel, QWidget* window, const UiCtrlResource& resource) {
    const int id = resource.id;
    const QString label = UiQtStr(resource.label);
    switch (resource.kind) {
        case UI_CTRL_BUTTON: {
            auto* button = new QPushButton(label, window);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, button,
                             [panel, id] { UiFireCtrlEvent(panel, id, EVENT_COMMIT); });
            return button;
        }
        case UI_CTRL_NUMERIC:
            return UiQtMakeNumeric(panel, window, resource);
        case UI_CTRL_STRING: {
            auto* edit = new QLineEdit(UiQtStr(resource.initialText), window);
            edit->setPlaceholderText(UiQtStr(resource.hint));
            UiQtTag(edit, panel, id);
            QObject::connect(edit, &QLineEdit::editingFinished, edit,
                             [panel, id] { UiFireCtrlEvent(panel, id, EVENT_COMMIT); });
            return edit;
        }
        case UI_CTRL_RING:
            return UiQtMakeRing(panel, window, resource);
        case UI_CTRL_SWITCH: {
            auto* check = new QCheckBox(label, window);
            check->setChecked(resource.initial != 0);
            QObject::connect(check, &QCheckBox::clicked, check,
                             [panel, id] { UiFireCtrlEvent(panel, id, EVENT_COMMIT); });
            return check;
        }
        case UI_CTRL_TEXTBOX:
            return UiQtMakeTextBox(window);
        case UI_CTRL_TABLE:
            return UiQtMakeTable(window, resource);
        case UI_CTRL_LABEL: {
            auto* text = new QLabel(label, window);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            return text;
        }
        case UI_CTRL_PROGRESS: {
            auto* bar = new QProgressBar(window);
            bar->setRange(0, 100);
            if (resource.maximum > resource.minimum) {
                bar->setRange(resource.minimum, resource.maximum);
            }
            bar->setValue(resource.initial);
            return bar;
        }
        case UI_CTRL_TIMER:
            break;
    }
    // A timer has no widget and never comes here; an unknown kind shows as an empty label.
    return new QLabel(window);
}

// Numerics commit when the operator has finished a value (Enter, leaving the field, an arrow
// step, the wheel), not on every keystroke.
QWidget* UiQtMakeNumeric(int panel, QWidget* window, const UiCtrlResource& resource) {
    const int id = resource.id;
    auto* spin = new QSpinBox(window);
    if (resource.maximum > resource.minimum) {
        spin->setRange(resource.minimum, resource.maximum);
    } else {
        spin->setRange(INT_MIN, INT_MAX);
    }
    spin->setValue(resource.initial);
    spin->setKeyboardTracking(false);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    UiQtTag(spin, panel, id);
    QObject::connect(spin, &QSpinBox::valueChanged, spin,
                     [panel, id] { UiFireCtrlEvent(panel, id, EVENT_COMMIT); });
    return spin;
}

// Ring items carry their values as item data; the commit comes only from the operator's choice.
QWidget* UiQtMakeRing(int panel, QWidget* window, const UiCtrlResource& resource) {
    const int id = resource.id;
    auto* combo = new QComboBox(window);
    for (const UiRingItem& item : resource.items) {
        combo->addItem(UiQtStr(item.label), item.value);
    }
    const int index = combo->findData(resource.initial);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
    UiQtTag(combo, panel, id);
    QObject::connect(combo, &QComboBox::activated, combo,
                     [panel, id] { UiFireCtrlEvent(panel, id, EVENT_COMMIT); });
    return combo;
}

QWidget* UiQtMakeTextBox(QWidget* window) {
    auto* box = new QPlainTextEdit(window);
    box->setReadOnly(true);
    box->setUndoRedoEnabled(false);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The system's fixed font is not always reported as fixed-pitch (some "Mono" families are
    // not); take the first family that really is, so the log's columns line up.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char* family :
         {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Courier New", "Monospace"}) {
        if (QFontInfo(font).fixedPitch()) {
            break;
        }
        font = QFont(QString::fromLatin1(family), font.pointSize());
        font.setStyleHint(QFont::TypeWriter);
    }
    box->setFont(font);
    return box;
}

// Tables show results only: no editing, no selection that would hide the cell colours.
QWidget* UiQtMakeTable(QWidget* window, const UiCtrlResource& resource) {
    auto* table = new QTableWidget(resource.rows, static_cast<int>(resource.columns.size()), window);
    QStringList headings;
    for (const std::string& heading : resource.columns) {
        headings << UiQtStr(heading);
    }
    table->setHorizontalHeaderLabels(headings);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    table->setCornerButtonEnabled(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setHighlightSections(false);
    QFont headingFont = table->horizontalHeader()->font();
    headingFont.setBold(true);
    table->horizontalHeader()->setFont(headingFont);
    // The rows of the resource share the table's height; rows added later keep that height.
    QHeaderView* rowHeader = table->verticalHeader();
    rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    int rowHeight = table->fontMetrics().height() + UI_QT_ROW_PADDING;
    if (resource.rows > 0 && resource.height > 0) {
        const int free =
            resource.height - table->horizontalHeader()->sizeHint().height() - 2 * table->frameWidth();
        rowHeight = std::max(rowHeight, free / resource.rows);
    }
    rowHeader->setMinimumSectionSize(1);
    rowHeader->setDefaultSectionSize(rowHeight);
    rowHeader->setHighlightSections(false);
    if (resource.rowLabelWidth > 0) {
        rowHeader->setFixedWidth(resource.rowLabelWidth);
    } else {
        rowHeader->hide();
    }
    for (int row = 0; row < resource.rows; ++row) {
        UiQtTableFillRow(table, row);
    }
    UiQtWatchCellTips(table);
    return table;
}

// Tables, text boxes and progress bars get their label as a caption just above their top edge.
// Buttons, switches and labels show it themselves; numerics, strings and rings keep it as their
// accessible name, since a form places its own label controls beside them.
QLabel* UiQtMakeCaption(QWidget* window, const UiCtrlResource& resource) {
    switch (resource.kind) {
        case UI_CTRL_TEXTBOX:
        case UI_CTRL_TABLE:
        case UI_CTRL_PROGRESS:
            break;
        case UI_CTRL_NUMERIC:
        case UI_CTRL_STRING:
        case UI_CTRL_RING:
        case UI_CTRL_BUTTON:
        case UI_CTRL_SWITCH:
        case UI_CTRL_TIMER:
        case UI_CTRL_LABEL:
            return nullptr;
    }
    if (resource.label.empty()) {
        return nullptr;
    }
    auto* caption = new QLabel(UiQtStr(resource.label), window);
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int width = std::max(resource.width, caption->fontMetrics().horizontalAdvance(caption->text()) + 4);
    caption->setGeometry(resource.x, resource.y - UI_QT_CAPTION_HEIGHT - UI_QT_CAPTION_GAP, width,
                         UI_QT_CAPTION_HEIGHT);
    return caption;
}

}  // namespace
