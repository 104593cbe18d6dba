// The operator's answer to the next modal pop-up on the Qt Widgets backend. A pop-up runs its own
// event loop from the moment it shows, so the answer waits for its show event and is given from a
// single-shot timer, which runs inside that loop: it reads the pop-up as the operator sees it and
// presses a button, closes it, or picks a file.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "ui/qt/ui_qt_internal.h"
#include "ui/ui_operator.h"

namespace {

using UiQtAnswer = std::function<std::string(const UiPopupSeen&)>;

// Watches every widget's show event for the first modal window while an answer waits.
class UiQtPopupWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

UiQtAnswer uiQtAnswer;

void UiQtPopupWatchOn();
void UiQtAnswerPopup(QWidget* popup, const UiQtAnswer& answer);
UiPopupSeen UiQtSeePopup(QWidget* popup);
std::vector<QAbstractButton*> UiQtPopupButtons(QWidget* popup);
std::string UiQtButtonText(const QAbstractButton* button);
void UiQtCloseLikeEsc(QWidget* popup);
void UiQtRefuse(QWidget* popup, const std::string& why);

}  // namespace

void UiOperatorAnswerNextPopup(std::function<std::string(const UiPopupSeen&)> answer) {
    uiQtAnswer = std::move(answer);
    if (uiQtAnswer) {
        UiQtPopupWatchOn();
    }
}

bool UiOperatorPopupAnswerPending() {
    return static_cast<bool>(uiQtAnswer);
}

namespace {

bool UiQtPopupWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !uiQtAnswer || !watched->isWidgetType()) {
        return false;
    }
    auto* popup = static_cast<QWidget*>(watched);
    if (!popup->isWindow() || !popup->isModal()) {
        return false;
    }
    UiQtAnswer answer = std::move(uiQtAnswer);
    uiQtAnswer = nullptr;
    QPointer<QWidget> shown(popup);
    QTimer::singleShot(0, popup, [shown, answer] {
        if (shown && shown->isVisible()) {
            UiQtAnswerPopup(shown, answer);
        }
    });
    return false;
}

void UiQtPopupWatchOn() {
    static QPointer<UiQtPopupWatch> watch;
    if (!watch && qApp != nullptr) {
        watch = new UiQtPopupWatch(qApp);
        qApp->installEventFilter(watch);
    }
}

void UiQtAnswerPopup(QWidget* popup, const UiQtAnswer& answer) {
    const UiPopupSeen seen = UiQtSeePopup(popup);
    const std::string reply = answer(seen);
    QPointer<QWidget> open(popup);
    if (auto* dialog = qobject_cast<QFileDialog*>(popup)) {
        if (reply.empty()) {
            dialog->reject();
            return;
        }
        // The dialog would answer a missing file with a warning pop-up of its own.
        const QString chosen = QDir::fromNativeSeparators(UiQtStr(reply));
        if (dialog->fileMode() == QFileDialog::ExistingFile && !QFileInfo(chosen).isFile()) {
            UiQtRefuse(popup, "no file \"" + reply + "\" to open");
            return;
        }
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();  // virtual: the file selection checks the name
        if (open && open->isVisible()) {
            UiQtRefuse(popup, "the file selection did not take \"" + reply + "\"");
        }
        return;
    }
    if (reply.empty()) {
        UiQtCloseLikeEsc(popup);
        return;
    }
    for (QAbstractButton* button : UiQtPopupButtons(popup)) {
        if (UiQtButtonText(button) == reply) {
            button->click();
            return;
        }
    }
    UiQtRefuse(popup, "no button \"" + reply + "\"");
}

// Message boxes and other dialogs show their buttons in a button box, left to right; a file
// selection is described by what it offers.
UiPopupSeen UiQtSeePopup(QWidget* popup) {
    UiPopupSeen seen;
    seen.title = UiQtStd(popup->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(popup)) {
        seen.text = UiQtStd(box->text());
    }
    const std::vector<QAbstractButton*> buttons = UiQtPopupButtons(popup);
    for (QAbstractButton* button : buttons) {
        seen.buttons.push_back(UiQtButtonText(button));
    }
    for (QAbstractButton* button : buttons) {
        auto* push = qobject_cast<QPushButton*>(button);
        if (push != nullptr && push->isDefault()) {
            seen.defaultButton = UiQtButtonText(push);
        }
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(popup)) {
        seen.fileSelect = true;
        seen.save = dialog->acceptMode() == QFileDialog::AcceptSave;
        for (const QString& filter : dialog->nameFilters()) {
            // "*.FCT (*.FCT *.fct)": the patterns in brackets, or the whole filter without them.
            const QRegularExpressionMatch inBrackets =
                QRegularExpression(QStringLiteral("\\(([^()]*)\\)\\s*$")).match(filter);
            const QString patterns = inBrackets.hasMatch() ? inBrackets.captured(1) : filter;
            seen.filters.push_back(
                UiQtStd(patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(';'))));
        }
        seen.directory = UiQtStd(QDir::toNativeSeparators(dialog->directory().absolutePath()));
        // With its name field empty a file selection reports its folder as the selected file.
        const QString selected = dialog->selectedFiles().value(0);
        if (!selected.isEmpty() && !QFileInfo(selected).isDir()) {
            seen.proposedName = UiQtStd(QFileInfo(selected).fileName());
        }
    }
    return seen;
}

std::vector<QAbstractButton*> UiQtPopupButtons(QWidget* popup) {
    std::vector<QAbstractButton*> buttons;
    for (QDialogButtonBox* box : popup->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (!button->isHidden()) {
                buttons.push_back(button);
            }
        }
    }
    std::stable_sort(buttons.begin(), buttons.end(), [popup](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(popup, QPoint(0, 0)).x() < b->mapTo(popup, QPoint(0, 0)).x();
    });
    return buttons;
}

// "&Yes" is shown as "Yes" with its access key underlined; "&&" is a plain "&".
std::string UiQtButtonText(const QAbstractButton* button) {
    QString text;
    const QString shown = button->text();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('&') && i + 1 < shown.size()) {
            ++i;
        }
        text += shown[i];
    }
    return UiQtStd(text);
}

// The close box; a message box without an escape button ignores it, and is then rejected, so that
// no answer leaves a pop-up waiting for ever.
void UiQtCloseLikeEsc(QWidget* popup) {
    QPointer<QWidget> open(popup);
    popup->close();
    if (open && open->isVisible()) {
        if (auto* dialog = qobject_cast<QDialog*>(popup)) {
            dialog->reject();
        }
    }
}

void UiQtRefuse(QWidget* popup, const std::string& why) {
    std::fprintf(stderr, "UiOperatorAnswerNextPopup: pop-up \"%s\": %s; closed as by Esc\n",
                 UiQtStd(popup->windowTitle()).c_str(), why.c_str());
    UiQtCloseLikeEsc(popup);
}

}  // namespace
