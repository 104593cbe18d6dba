// Modal pop-ups: messages, yes/no questions and the file selection.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QStringList>
#include <QTreeView>

#include "ui/qt/ui_qt_internal.h"

namespace {

// Each pop-up is a Qt dialog on the stack run with exec(), so the caller waits in a nested event
// loop until the operator answers, and the answer comes back as a plain number. Without a
// QApplication the calls return at once, with -1, no, cancel or no file. The file selection turns
// semicolon-separated patterns into Qt name filters, runs the dialog and hands back a native path.
// The folder kept here is the only state that outlives a call.
QString uiQtLastDirectory;  // where the last file selection ended, for the next one

QWidget* UiQtPopupParent();
QString UiQtFilter(const QString& spec);
QString UiQtSuffix(const QString& spec);

}  // namespace

int UiMessagePopup(const std::string& title, const std::string& text) {
    if (qApp == nullptr) {
        return -1;
    }
    QMessageBox box(QMessageBox::NoIcon, UiQtStr(title), UiQtStr(text), QMessageBox::Ok, UiQtPopupParent());
    // Left to itself, QMessageBox guesses the format, and a text holding something like "<b>"
    // would lose it as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 0;
}

int UiConfirmPopup(const std::string& title, const std::string& text) {
    if (qApp == nullptr) {
        return 0;
    }
    QMessageBox box(QMessageBox::Question, UiQtStr(title), UiQtStr(text), QMessageBox::Yes | QMessageBox::No,
                    UiQtPopupParent());
    box.setTextFormat(Qt::PlainText);
    // No is both the default and the escape button, so a hasty Enter, Esc and the close box all
    // give 0.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? 1 : 0;
}

int UiYesNoCancelPopup(const std::string& title, const std::string& text) {
    if (qApp == nullptr) {
        return UI_ANSWER_CANCEL;
    }
    QMessageBox box(QMessageBox::Question, UiQtStr(title), UiQtStr(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, UiQtPopupParent());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    // exec() returns the standard button that was pressed; whatever is neither Yes nor No counts
    // as cancel.
    switch (box.exec()) {
        case QMessageBox::Yes:
            return UI_ANSWER_YES;
        case QMessageBox::No:
            return UI_ANSWER_NO;
        default:
            return UI_ANSWER_CANCEL;
    }
}

// The patterns of the program are Windows patterns, where "*.FCT" also finds "x.fct"; on a
// case-sensitive file system each pattern is offered in both cases.
int UiFileSelectPopup(const UiFileSelect& request, std::string& path) {
    // Cleared before anything can return, so a cancelled selection never leaves the caller an old
    // path.
    path.clear();
    if (qApp == nullptr) {
        return 0;
    }
    QString directory = UiQtStr(request.defaultDirectory);
    // A default folder that does not exist is passed over for the last one used, then for the
    // current directory.
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) {
        directory = uiQtLastDirectory.isEmpty() ? QDir::currentPath() : uiQtLastDirectory;
    }
    QString title = UiQtStr(request.title);
    if (title.isEmpty()) {
        title = request.save ? QStringLiteral("Save File") : QStringLiteral("Open File");
    }
    QFileDialog dialog(UiQtPopupParent(), title, directory);
    // The column set-up below needs the "treeView" child, which only Qt's own dialog has.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    const QString spec = UiQtStr(request.defaultSpec);
    if (!spec.isEmpty()) {
        filters << UiQtFilter(spec);
    }
    if (!request.restrictExtension) {
        // Compared in lower case so no type is offered twice: spec "*.FCT" with type list
        // "*.fct;*.TXT" gives the filters for "*.FCT" and "*.TXT", then all files. A restricted
        // request keeps the spec's filter alone.
        QStringList offered = spec.toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& pattern : UiQtStr(request.typeList).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!offered.contains(pattern.toLower())) {
                offered << pattern.toLower();
                filters << UiQtFilter(pattern);
            }
        }
        filters << QStringLiteral("All files (*)");
    }
    dialog.setNameFilters(filters);
    // A name typed without an extension gets the spec's: "run" under "*.FCT" is returned as
    // "run.FCT".
    if (request.save && request.restrictExtension) {
        dialog.setDefaultSuffix(UiQtSuffix(spec));
    }
    if (!request.defaultName.empty()) {
        dialog.selectFile(UiQtStr(request.defaultName));
    }
    // The detail columns (size, type, date) as wide as their texts, the name taking the rest, in
    // a dialog wide enough for all four.
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(qMax(dialog.width(), 880), qMax(dialog.height(), 480));
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all columns, which would otherwise overwrite the name column's
        // stretch.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return 0;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    uiQtLastDirectory = QFileInfo(chosen).absolutePath();
    path = UiQtStd(QDir::toNativeSeparators(chosen));
    // 1 means the file is already there, 2 that it is not, as when saving under a new name.
    return QFileInfo(chosen).isFile() ? 1 : 2;
}

namespace {

// The active window comes first, so a pop-up raised from another pop-up belongs to that one.
// Otherwise the map's order gives the visible panel with the lowest handle, and with none the
// pop-up has no parent.
QWidget* UiQtPopupParent() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (const auto& [handle, panel] : UiQtPanels()) {
        if (panel->window && panel->window->isVisible()) {
            return panel->window;
        }
    }
    return nullptr;
}

// "*.FCT" becomes "*.FCT (*.FCT *.fct)": the label as the program wrote it, the patterns in both cases.
QString UiQtFilter(const QString& spec) {
    QStringList patterns;
    for (const QString& pattern : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Mixed case yields three variants, "*.Fct *.fct *.FCT"; for "*.FCT" the upper-case one
        // repeats the first and is dropped.
        for (const QString& variant :
             {pattern.trimmed(), pattern.trimmed().toLower(), pattern.trimmed().toUpper()}) {
            if (!variant.isEmpty() && !patterns.contains(variant)) {
                patterns << variant;
            }
        }
    }
    const QString label = spec.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
    // Qt matches files against the bracketed part only. Both places are filled in one pass, so a
    // "%2" inside a pattern is left alone.
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

// Only the first pattern counts: "*.FCT;*.TXT" gives "FCT". With no dot, or a wildcard after the
// last one as in "*.*", the result is empty and no suffix is added.
QString UiQtSuffix(const QString& spec) {
    const QString first = spec.split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
    const int dot = first.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || first.mid(dot + 1).contains(QLatin1Char('*'))) {
        return QString();
    }
    return first.mid(dot + 1);
}

}  // namespace
