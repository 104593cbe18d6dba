// A progress bar's state: the colour of its bar and whether it shows anything at all.

#include <QColor>
#include <QPalette>
#include <QProgressBar>
#include <QVariant>

#include "ui/qt/ui_qt_internal.h"

namespace {

// A progress bar's state lives on the widget itself as a dynamic property under this name, and its
// colour and label are worked out from it. Setting a state stores the property, recolours the bar
// and then rebuilds the label, which combines the stored state with the bar's text property. A
// control that is not a progress bar is ignored when set and reads as idle.
constexpr char UI_QT_PROGRESS_STATE[] = "uiProgressState";

QProgressBar* UiQtProgressBar(int panel, int control) {
    UiQtCtrl* ctrl = UiQtCtrlFind(panel, control);
    if (ctrl == nullptr || ctrl->kind != UI_CTRL_PROGRESS) {
        return nullptr;
    }
    // The cast checks nothing at run time; the kind test above is what makes it valid.
    return static_cast<QProgressBar*>(ctrl->widget);
}

}  // namespace

QColor UiQtProgressColour(UiProgressState state) {
    switch (state) {
        case UI_PROGRESS_OK:
            return QColor(0x2E, 0x9E, 0x3E);
        case UI_PROGRESS_FAILED:
            return QColor(0xD3, 0x2F, 0x2F);
        case UI_PROGRESS_STOPPED:
            return QColor(0xE0, 0x8A, 0x00);
        case UI_PROGRESS_IDLE:
        case UI_PROGRESS_RUNNING:
            break;
    }
    // Idle and running bars take the application's own highlight colour.
    return QPalette().color(QPalette::Highlight);
}

// Idle shows an empty bar without "0%"; a result keeps its colour until the state changes.
void UiSetProgressState(int panel, int control, UiProgressState state) {
    QProgressBar* bar = UiQtProgressBar(panel, control);
    if (bar == nullptr) {
        return;
    }
    // Stored first, because UiQtProgressFormat at the end reads the state back from the property.
    bar->setProperty(UI_QT_PROGRESS_STATE, static_cast<int>(state));
    bar->setTextVisible(state != UI_PROGRESS_IDLE);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, UiQtProgressColour(state));
    // White reads on the three result colours. The other states take the colour from a fresh
    // QPalette, since the bar's own palette may still hold the white of an earlier result.
    palette.setColor(QPalette::HighlightedText,
                     state == UI_PROGRESS_OK || state == UI_PROGRESS_FAILED || state == UI_PROGRESS_STOPPED
                         ? QColor(Qt::white)
                         : QPalette().color(QPalette::HighlightedText));
    bar->setPalette(palette);
    UiQtProgressFormat(*bar);
}

// Qt replaces %p with the percentage: a running bar at 42 percent with the text "Copying" shows
// "Copying   42%", and after a failure or stop just "Copying".
void UiQtProgressFormat(QProgressBar& bar) {
    const QString text = bar.property(UI_QT_PROGRESS_TEXT).toString();
    const auto state = static_cast<UiProgressState>(bar.property(UI_QT_PROGRESS_STATE).toInt());
    if (state == UI_PROGRESS_FAILED || state == UI_PROGRESS_STOPPED) {
        bar.setFormat(text);
    } else {
        bar.setFormat(text.isEmpty() ? QStringLiteral("%p%") : text + QStringLiteral("   %p%"));
    }
}

UiProgressState UiGetProgressState(int panel, int control) {
    QProgressBar* bar = UiQtProgressBar(panel, control);
    if (bar == nullptr) {
        return UI_PROGRESS_IDLE;
    }
    return static_cast<UiProgressState>(bar->property(UI_QT_PROGRESS_STATE).toInt());
}
