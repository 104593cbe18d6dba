#include "hmi/hmi_progress.h"

#include <string>

#include "cycle/mcycle_progress.h"
#include "platform/ui.h"
#include "shell/shell_panels.h"

namespace {

int hiShownPercent = -1;
std::string hiShownText;

}  // namespace

void HmiShowProgress() {
    McProgressRecord progress;
    McycleGetProgress(progress);
    const int percent = progress.bActive ? progress.ubPercent : 0;
    std::string text = progress.bActive ? "CPU " + std::to_string(progress.ubCpuRow) + ": " + progress.chPhase
                                        : std::string();
    if (progress.bActive && progress.chWait[0] != '\0') {
        text = progress.chWait;  // names the CPU itself
    }
    if (percent != hiShownPercent) {
        UiSetCtrlInt(panelMain, PROGRESS_RUN, percent);
        hiShownPercent = percent;
    }
    if (text != hiShownText) {
        UiSetCtrlString(panelMain, PROGRESS_RUN, text);
        hiShownText = text;
    }
}
