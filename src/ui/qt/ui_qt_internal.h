#pragma once
// Records shared by the files of the Qt Widgets backend. Nothing outside src/ui/qt/ and the
// GUI tests includes this header; the rest of the program sees only ui/ui.h.

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui.h"
#include "ui/ui_tick_pacer.h"

class QColor;
class QLabel;
class QTableWidget;
struct UiTickSource;

// One control of a loaded panel. Widgets belong to the panel window (Qt parent), so the record
// only points at them.
struct UiQtCtrl {
    int id = 0;
    UiCtrlKind kind = UI_CTRL_LABEL;
    UiCtrlCallback callback = nullptr;
    QWidget* widget = nullptr;  // nullptr for timers
    QLabel* caption = nullptr;  // label drawn above the control, if any
    QRect place;                // widget and caption as the resource puts them
    QRect captionPlace;
    UiStretch stretch;
    bool dimmed = false;
    uint32_t background = UI_RGB_WHITE;  // as last given by UiSetCtrlBackground
    UiLineStyler styler = nullptr;       // text boxes: how appended lines are drawn
    // Timers: the wake-ups come from a tick source, a child of the panel window.
    UiTickSource* ticks = nullptr;
    int intervalMs = 0;
    bool catchUp = false;
    bool started = false;  // the first wake-up sets the origin of the pacer
    bool inTick = false;   // a callback of this timer is running (nested event loops)
    uint64_t originUs = 0;
    UiTickPacer pacer;
};

struct UiQtPanel {
    int handle = 0;
    int resourceId = 0;
    UiPanelCallback callback = nullptr;
    UiDropCallback drop = nullptr;
    QPointer<QWidget> window;
    bool dimmed = false;
    bool placed = false;  // positioned once, at its first display
    QSize designSize;     // the resource's size, which the controls' places refer to
    std::vector<std::unique_ptr<UiQtCtrl>> ctrls;
};

// Lookups return nullptr for an unknown panel or control (a discarded panel, a wrong id).
UiQtPanel* UiQtPanelFind(int panel);
UiQtCtrl* UiQtCtrlFind(int panel, int control);
const std::map<int, std::unique_ptr<UiQtPanel>>& UiQtPanels();

// Builds the widget (or timer) of one control inside a panel window.
std::unique_ptr<UiQtCtrl> UiQtBuildCtrl(int panel, QWidget* window, const UiCtrlResource& resource);

// Puts a resizable panel's controls where their stretch takes them at the window's size.
void UiQtLayoutPanel(UiQtPanel& panel);

// A text box's search field (Enter finds the next match, Esc closes it), opened by its key.
void UiQtAddSearch(QWidget* window, QWidget* box, const QString& name, const QString& key);

// Gives a new table row its empty, read-only cells and an empty row label (row from 0).
void UiQtTableFillRow(QTableWidget* table, int row);
// A cell's whole text where its column is too narrow to show it, else empty (row, column from 0);
// the table shows it as the cell's tooltip once watched.
QString UiQtCellTip(QTableWidget* table, int row, int column);
void UiQtWatchCellTips(QTableWidget* table);

// Timers: start after loading or undimming, stop before discarding or when dimmed.
void UiQtTimerStart(UiQtCtrl& ctrl);
void UiQtTimerStop(UiQtCtrl& ctrl);
// One wake-up of a timer at nowUs (microseconds on the monotonic clock). The tick source calls it
// with the real clock; tests call it with invented times.
void UiQtTimerWake(int panel, int control, uint64_t nowUs);
uint64_t UiQtNowUs();

// Conversions between the program's UTF-8 strings and Qt.
inline QString UiQtStr(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string UiQtStd(const QString& text) {
    return text.toUtf8().toStdString();
}

// For tests, screenshots and the instance check.
QWidget* UiQtPanelWindow(int panel);
QWidget* UiQtCtrlWidget(int panel, int control);
void UiQtSetInstanceName(const QString& name);
void UiQtRaisePanels();
// A progress bar's text (property) and what it shows: the text and the percentage while it runs
// or after a good end; a failed end shows the text alone, as its bar stops where it stopped.
constexpr char UI_QT_PROGRESS_TEXT[] = "uiProgressText";
class QProgressBar;
void UiQtProgressFormat(QProgressBar& bar);
// The bar colour a progress state shows (the GUI tests compare it).
QColor UiQtProgressColour(UiProgressState state);
