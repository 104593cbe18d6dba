// The operator's hands on the Qt Widgets backend (ui/ui_operator.h): every action is the event Qt
// itself would deliver for it, sent through QApplication, so event filters, shortcuts and the
// widgets' own handling (a dimmed widget ignoring input) take part as they do for a real operator.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QSpinBox>
#include <QUrl>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/ui_qt_internal.h"
#include "ui/ui_operator.h"

namespace {

QWidget* UiQtOpWidget(int panel, int control);
QWidget* UiQtOpFocusPart(QWidget* window, QWidget* widget);
void UiQtOpActivate(QWidget* window);
bool UiQtOpParseKey(const std::string& name, int& key, Qt::KeyboardModifiers& modifiers, QString& text);
void UiQtOpSendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace

// Deferred deletions posted outside any event loop wait for one; they are run here as well.
void UiOperatorProcessEvents() {
    if (qApp == nullptr) {
        return;
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// QAbstractButton::click() is the button's own click: nothing while it (or its window) is disabled.
void UiOperatorClick(int panel, int control) {
    if (auto* button = qobject_cast<QAbstractButton*>(UiQtOpWidget(panel, control))) {
        button->click();
    }
}

// A key event sent (not posted) to a widget is first offered to the shortcuts as an override, as
// Qt does for every key press it has not received from the window system.
void UiOperatorKey(int panel, int control, const std::string& key) {
    QWidget* window = UiQtPanelWindow(panel);
    QWidget* widget = control == 0 ? window : UiQtOpWidget(panel, control);
    int code = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    if (window == nullptr || widget == nullptr || !UiQtOpParseKey(key, code, modifiers, text)) {
        std::fprintf(stderr, "UiOperatorKey: no key \"%s\" for panel %d control %d\n", key.c_str(), panel,
                     control);
        return;
    }
    UiQtOpActivate(window);
    QWidget* target = control == 0 ? window : UiQtOpFocusPart(window, widget);
    UiQtOpSendKey(target, code, modifiers, text);
}

// The field's text is selected first, so the typed text replaces it as it does after a triple
// click (nothing typed: the selection deleted); a spin box passes the keys on to its edit field
// and takes the value at Enter.
void UiOperatorType(int panel, int control, const std::string& text) {
    QWidget* widget = UiQtOpWidget(panel, control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->selectAll();
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        spin->selectAll();
    } else {
        return;
    }
    if (text.empty()) {
        UiQtOpSendKey(widget, Qt::Key_Delete, Qt::NoModifier, QString());
    }
    for (const QChar character : UiQtStr(text)) {
        UiQtOpSendKey(widget, 0, Qt::NoModifier, QString(character));
    }
}

// One event per notch, as a mouse wheel sends them (Qt scrolls at most a page per event). A text
// box scrolls in its viewport; numerics and rings take the wheel themselves.
void UiOperatorWheel(int panel, int control, int notches) {
    QPointer<QWidget> widget = UiQtOpWidget(panel, control);
    if (widget == nullptr) {
        return;
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        widget = area->viewport();
    }
    const int step = notches > 0 ? 120 : -120;
    for (int notch = 0; notch < std::abs(notches) && widget; ++notch) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, step), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }
}

// A click into a field activates its window and gives the field the focus for the mouse's reason.
void UiOperatorFocus(int panel, int control) {
    QWidget* window = UiQtPanelWindow(panel);
    QWidget* widget = UiQtOpWidget(panel, control);
    if (window == nullptr || widget == nullptr || !widget->isEnabled() ||
        widget->focusPolicy() == Qt::NoFocus) {
        return;
    }
    UiQtOpActivate(window);
    widget->setFocus(Qt::MouseFocusReason);
}

// The drop-down list's choice: the combo box's current entry changes and it reports the activation.
void UiOperatorChooseRingItem(int panel, int control, int value) {
    auto* combo = qobject_cast<QComboBox*>(UiQtOpWidget(panel, control));
    if (combo == nullptr || !combo->isEnabled()) {
        return;
    }
    const int index = combo->findData(value);
    if (index < 0) {
        std::fprintf(stderr, "UiOperatorChooseRingItem: no entry %d in panel %d control %d\n", value, panel,
                     control);
        return;
    }
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void UiOperatorCloseBox(int panel) {
    if (QWidget* window = UiQtPanelWindow(panel)) {
        window->close();
    }
}

// A file manager's drag: the window is asked at the drag's entry and takes the drop only then.
bool UiOperatorDropFiles(int panel, const std::vector<std::string>& paths) {
    QWidget* window = UiQtPanelWindow(panel);
    if (window == nullptr) {
        return false;
    }
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls << QUrl::fromLocalFile(UiQtStr(path));
    }
    data.setUrls(urls);
    const QPoint centre = window->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return true;
}

void UiOperatorSearch(int panel, int control, const std::string& text) {
    QWidget* box = UiQtOpWidget(panel, control);
    auto* field =
        box != nullptr ? box->findChild<QLineEdit*>(box->objectName() + QStringLiteral("_SEARCH")) : nullptr;
    if (field == nullptr || field->isHidden()) {
        return;
    }
    field->selectAll();
    for (const QChar character : UiQtStr(text)) {
        UiQtOpSendKey(field, 0, Qt::NoModifier, QString(character));
    }
    UiQtOpSendKey(field, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

void UiTimerWakeAt(int panel, int control, uint64_t nowUs) {
    UiQtTimerWake(panel, control, nowUs);
}

namespace {

QWidget* UiQtOpWidget(int panel, int control) {
    return control == 0 ? nullptr : UiQtCtrlWidget(panel, control);
}

// The part of a control that has its window's focus: the control itself, or a child of it.
QWidget* UiQtOpFocusPart(QWidget* window, QWidget* widget) {
    QWidget* focus = window->focusWidget();
    return focus != nullptr && widget->isAncestorOf(focus) ? focus : widget;
}

// The window system reports the activation through the event queue, which is run until it has.
// Hidden windows cannot be activated and are left as they are.
void UiQtOpActivate(QWidget* window) {
    if (window->isActiveWindow() || !window->isVisible()) {
        return;
    }
    window->activateWindow();
    for (int round = 0; round < 10 && !window->isActiveWindow(); ++round) {
        QCoreApplication::processEvents();
    }
}

// "Enter" is the main keyboard's Return key, as the operator presses it.
bool UiQtOpParseKey(const std::string& name, int& key, Qt::KeyboardModifiers& modifiers, QString& text) {
    if (name == "Enter") {
        key = Qt::Key_Return;
        modifiers = Qt::NoModifier;
        text = QStringLiteral("\r");
        return true;
    }
    const QKeySequence sequence = QKeySequence::fromString(UiQtStr(name), QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
        return false;
    }
    key = sequence[0].key();
    modifiers = sequence[0].keyboardModifiers();
    text.clear();
    if (modifiers == Qt::NoModifier && name.size() == 1) {
        text = UiQtStr(name).toLower();
    } else if (key == Qt::Key_Escape) {
        text = QStringLiteral("\x1b");
    } else if (key == Qt::Key_Tab) {
        text = QStringLiteral("\t");
    }
    return true;
}

// The widget may go while its key is handled (a button's callback discarding its panel).
void UiQtOpSendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QPointer<QWidget> alive(target);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    if (alive) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &release);
    }
}

}  // namespace
