// The search field of a text box: opened by its key over the box's top-right corner, Enter finds
// the next match (from the top again after the last) and marks every match, Esc closes it.

#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "ui/qt/ui_qt_internal.h"

namespace {

// UiQtAddSearch gives a text box a line edit and a count label as children and ties a key of the
// window to Open. Return runs FindNext, which moves the box's own text cursor and then has MarkAll
// rebuild the highlights and pass their number to ShowCount. No search position is stored here:
// the box's cursor is where the next search goes on, so a click elsewhere in the text moves that
// point too.
constexpr int UI_QT_SEARCH_WIDTH = 260;  // pixels
constexpr int UI_QT_SEARCH_MARGIN = 4;
constexpr int UI_QT_SEARCH_MARKS = 2000;  // matches marked at most, so a huge log stays quick

class UiQtSearchField : public QLineEdit {
public:
    // The box owns both widgets. The label is a sibling of the field, not its child, because it
    // lies below the field's rectangle and would be clipped inside it; so it has to be hidden,
    // placed and raised separately.
    explicit UiQtSearchField(QPlainTextEdit* box) : QLineEdit(box), uiBox(box), uiCount(new QLabel(box)) {
        uiCount->setAutoFillBackground(true);
        uiCount->hide();
        setPlaceholderText(QStringLiteral("Find (Enter: next, Esc: close)"));
        setProperty("uiOwnEsc", true);  // the panel's Esc handling leaves this key to the field
        setClearButtonEnabled(true);
        // Without an explicit hide, a child made before its window is shown would appear together
        // with it.
        hide();
        connect(this, &QLineEdit::returnPressed, this, [this] { FindNext(); });
        box->installEventFilter(this);
    }

    void Open() {
        // Resizes are ignored while the field is hidden, so its old place may no longer fit the
        // box.
        Place();
        show();
        raise();
        setFocus(Qt::ShortcutFocusReason);
        // Closing keeps the last search text; selected, it can be repeated with Enter or replaced
        // by typing.
        selectAll();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            hide();
            uiCount->hide();
            uiBox->setExtraSelections({});
            uiBox->setFocus(Qt::OtherFocusReason);
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == uiBox && event->type() == QEvent::Resize && isVisible()) {
            Place();
        }
        // The event is only observed; the box must still get it to lay out its text.
        return false;
    }

private:
    void Place() {
        const QScrollBar* bar = uiBox->verticalScrollBar();
        // A box 800 wide with a visible bar of 16 gives right = 780 and width = 260, so the field
        // starts at x = 520. A box 400 wide limits the field to 200.
        const int right = uiBox->width() - (bar->isVisible() ? bar->width() : 0) - UI_QT_SEARCH_MARGIN;
        const int width = std::min(UI_QT_SEARCH_WIDTH, uiBox->width() / 2);
        setGeometry(right - width, UI_QT_SEARCH_MARGIN, width, sizeHint().height());
        // Uses the height the field was given just above, so the field's geometry must be set
        // first.
        uiCount->setGeometry(right - width, UI_QT_SEARCH_MARGIN + height(), width,
                             uiCount->sizeHint().height());
    }

    // "3 matches", "1 match", "not found" (red) under the field; 2000 or more are counted as such.
    void ShowCount(qsizetype count) {
        QString text;
        if (count == 0) {
            text = QStringLiteral("not found");
        } else {
            text = QString::number(count) + (count >= UI_QT_SEARCH_MARKS ? QStringLiteral("+") : QString()) +
                   (count == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
        }
        uiCount->setText(text);
        QPalette palette = uiCount->palette();
        // The normal colour is set again on a hit, or the red of an earlier miss would stay.
        palette.setColor(QPalette::WindowText,
                         count == 0 ? QColor(0xD3, 0x2F, 0x2F) : QPalette().color(QPalette::WindowText));
        uiCount->setPalette(palette);
        uiCount->adjustSize();
        Place();
        uiCount->show();
        uiCount->raise();
    }

    // The box's find starts at its cursor and selects the match, so the next call goes on behind
    // it. In "a b a" with the cursor at the start, Enter selects the first "a", then the second,
    // then the first again. No flags are passed, so case does not matter.
    void FindNext() {
        const QString what = text();
        if (what.isEmpty()) {
            return;
        }
        // Wraps round to the first match; with none the log stays where it was.
        if (!uiBox->find(what)) {
            const QTextCursor first = uiBox->document()->find(what, 0);
            if (!first.isNull()) {
                uiBox->setTextCursor(first);
            }
        }
        MarkAll(what);
    }

    // Extra selections are drawn over the text without changing the document or the cursor. They
    // are as of the last Enter: text appended later is marked and counted at the next one.
    void MarkAll(const QString& what) {
        QList<QTextEdit::ExtraSelection> marks;
        QTextCursor found = uiBox->document()->find(what, 0);
        while (!found.isNull() && marks.size() < UI_QT_SEARCH_MARKS) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = found;
            mark.format.setBackground(QColor(0xFF, 0xE0, 0x60));
            marks.append(mark);
            // The search goes on behind the previous match, so matches do not overlap: "aa" in
            // "aaaa" counts as 2.
            found = uiBox->document()->find(what, found);
        }
        uiBox->setExtraSelections(marks);
        ShowCount(marks.size());
    }

    QPlainTextEdit* uiBox;
    QLabel* uiCount;
};

}  // namespace

void UiQtAddSearch(QWidget* window, QWidget* box, const QString& name, const QString& key) {
    auto* edit = qobject_cast<QPlainTextEdit*>(box);
    if (edit == nullptr) {
        return;
    }
    auto* field = new UiQtSearchField(edit);
    field->setObjectName(name + QStringLiteral("_SEARCH"));
    // The count label is private to the field, so it is found as the box's direct child label
    // without a name; labels already named keep theirs.
    for (QLabel* label : edit->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->objectName().isEmpty()) {
            label->setObjectName(name + QStringLiteral("_COUNT"));
        }
    }
    auto* shortcut = new QShortcut(QKeySequence(key), window);
    shortcut->setObjectName(name + QStringLiteral("_KEY"));
    // With the field as context the connection ends when the field is deleted, so a shortcut that
    // outlives the box cannot open a dead field.
    QObject::connect(shortcut, &QShortcut::activated, field, [field] { field->Open(); });
}
