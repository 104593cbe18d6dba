#include "shell/shell_busy.h"

#include "cycle/mcycle.h"
#include "shell/shell_internal.h"
#include "shell/shell_panels.h"
#include "ui/ui.h"

bool ShellBusy() {
    if (!UiGetWaitCursor()) {
        return false;
    }
    if (McycleResetUnderWay()) {
        // The reset run's "... target reset ... " line may still wait for its " Done".
        if (UiTextBoxLineOpen(panelMain, TXT_LOG)) {
            UiTextBoxAppend(panelMain, TXT_LOG, "\n");
        }
        UiTextBoxAppend(panelMain, TXT_LOG, "TARGET RESET: running, command refused\n");
    }
    return true;
}
