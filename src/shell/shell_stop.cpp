#include "shell/shell_stop.h"

#include <string>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_run_result.h"
#include "hmi/hmi_progress.h"
#include "m16flash/m16flash.h"
#include "records/rec_user_data.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "shell/shell_status.h"
#include "ui/ui.h"

namespace {

// A request unanswered this long is worth saying: the usual answer takes milliseconds.
constexpr unsigned SHELL_NO_ANSWER_SHOWN_MS = 2000;
constexpr const char* SHELL_STOPPING_LABEL = "Stopping...";
constexpr const char* SHELL_NO_STOP_LABEL = "Can't stop: bootloader being replaced";

const char* shellStopAsked = nullptr;  // the log prefix of the activity asked to stop, until it ends
std::string shellWaitNotice;           // the notice this file put on the status line

bool ShellStopRunning() {
    return McycleMachineActive(MC_MACHINE_CONNECT_CONTROL) || McycleMachineActive(MC_MACHINE_FLASH_CONTROL);
}

// The replace phase of a bootloader update must run to its end: a CPU without a bootloader
// cannot be reached again.
bool ShellStopForbidden() {
    return McycleMachineActive(MC_MACHINE_BOOT_UPDATE);
}

void ShellStopShowButton() {
    const bool running = UiGetWaitCursor() && ShellStopRunning();
    const char* label = SHELL_STOP_LABEL;
    if (running && ShellStopForbidden()) {
        label = SHELL_NO_STOP_LABEL;
    } else if (running && shellStopAsked != nullptr) {
        label = SHELL_STOPPING_LABEL;
    }
    const bool dimmed = !running || label != SHELL_STOP_LABEL;
    if (UiIsCtrlDimmed(panelMain, CMD_STOP) != dimmed) {
        UiSetCtrlDimmed(panelMain, CMD_STOP, dimmed);
    }
    if (UiGetCtrlString(panelMain, CMD_STOP) != label) {
        UiSetCtrlString(panelMain, CMD_STOP, label);
    }
}

void ShellStopShowWait() {
    std::string notice;
    const unsigned waited = ShellStopWaitedMs();
    if (UiGetWaitCursor() && waited >= SHELL_NO_ANSWER_SHOWN_MS && !McycleMachineActive(MC_MACHINE_ERASE)) {
        notice = "no answer from node " + std::to_string(RecSettings().ubNodeNo) + " since " +
                 std::to_string(waited / 1000) + " s";
    }
    if (notice == shellWaitNotice) {
        return;
    }
    HmiSetProgressNotice(notice);
    ShellStatusSetNotice(notice);
    shellWaitNotice = notice;
}

}  // namespace

void ShellStopRequest() {
    if (!UiGetWaitCursor() || !ShellStopRunning() || ShellStopForbidden() || shellStopAsked != nullptr) {
        return;
    }
    shellStopAsked = McycleMachineActive(MC_MACHINE_FLASH_CONTROL) ? "FW FLASH: " : "CONNECT: ";
    McycleRequestStop();
    ShellStopShowButton();
}

void ShellStopRefresh() {
    if (shellStopAsked != nullptr && !UiGetWaitCursor() && McycleIsIdle()) {
        UiTextBoxAppend(panelMain, TXT_LOG, std::string(shellStopAsked) + "stopped by the operator\n");
        shellStopAsked = nullptr;
    }
    ShellStopShowButton();
    ShellStopShowWait();
}

unsigned ShellStopWaitedMs() {
    const CqDataElement* element = M16FlashExchangeElement();
    if (element == nullptr || element->udDeadline == 0) {
        return 0;
    }
    // Each try waits its time-out from its sending; the tries before this one waited in full.
    const uint32_t sent = element->udDeadline - element->udTimeoutMs;
    const uint32_t thisTry = CqTimerGetCurrentTime() - sent;
    return static_cast<unsigned>(element->ubRetryCnt * element->udTimeoutMs + thisTry);
}

int CMD_STOP_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ShellStopRequest();
    }
    return 0;
}
