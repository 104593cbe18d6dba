/*
 * Keeps two sets of values for the progress bar, pushed and shown. The setters only store what is
 * wanted; HmiShowProgress() compares the sets, writes to the bar just what differs and records it
 * as shown.
 */
#include "hmi/hmi_progress.h"

#include <string>

#include "hmi/hmi_internal.h"
#include "ui/ui.h"

namespace {

int hiPushedPercent = 0;
std::string hiPushedText;
UiProgressState hiPushedState = UI_PROGRESS_IDLE;
int hiShownPercent = -1;
std::string hiShownText;
int hiShownState = -1;
bool hiShownOnce = false;  // the bar (perhaps a new one) was set since the last clear
std::string hiNotice;      // shown instead of the pushed text while a run is held up

}  // namespace

void HmiSetProgress(int percent, const std::string& text, UiProgressState state) {
    hiPushedPercent = percent;
    hiPushedText = text;
    hiPushedState = state;
}

void HmiSetProgressNotice(const std::string& notice) {
    hiNotice = notice;
}

void HmiProgressClear() {
    HmiSetProgress(0, std::string(), UI_PROGRESS_IDLE);
    // Makes the next HmiShowProgress() write state, percent and text even where they equal the
    // last shown values; a notice stays set.
    hiShownOnce = false;
}

void HmiShowProgress() {
    const HmiPanelIds& ids = HmiPanels();
    if (!hiShownOnce || hiPushedState != hiShownState) {
        UiSetProgressState(ids.panelMain, ids.progressRun, hiPushedState);
        hiShownState = hiPushedState;
    }
    if (!hiShownOnce || hiPushedPercent != hiShownPercent) {
        UiSetCtrlInt(ids.panelMain, ids.progressRun, hiPushedPercent);
        hiShownPercent = hiPushedPercent;
    }
    // Both branches name existing strings, so the reference binds to one of them without a copy.
    const std::string& text =
        hiNotice.empty() || hiPushedState != UI_PROGRESS_RUNNING ? hiPushedText : hiNotice;
    if (!hiShownOnce || text != hiShownText) {
        UiSetCtrlString(ids.panelMain, ids.progressRun, text);
        hiShownText = text;
    }
    hiShownOnce = true;
}
