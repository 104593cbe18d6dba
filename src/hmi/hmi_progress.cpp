#include "hmi/hmi_progress.h"

#include <string>

#include "hmi/hmi_internal.h"
#include "platform/ui.h"

namespace {

int hiPushedPercent = 0;
std::string hiPushedText;
int hiShownPercent = -1;
std::string hiShownText;

}  // namespace

void HmiSetProgress(int percent, const std::string& text) {
    hiPushedPercent = percent;
    hiPushedText = text;
}

void HmiProgressClear() {
    HmiSetProgress(0, std::string());
}

void HmiShowProgress() {
    const HmiPanelIds& ids = HmiPanels();
    if (hiPushedPercent != hiShownPercent) {
        UiSetCtrlInt(ids.panelMain, ids.progressRun, hiPushedPercent);
        hiShownPercent = hiPushedPercent;
    }
    if (hiPushedText != hiShownText) {
        UiSetCtrlString(ids.panelMain, ids.progressRun, hiPushedText);
        hiShownText = hiPushedText;
    }
}
