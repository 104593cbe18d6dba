#include "shell/shell_status.h"

#include <cstdio>
#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"
#include "hmi/hmi_queue.h"
#include "records/rec_path.h"
#include "records/rec_user_data.h"
#include "shell/shell_fields.h"
#include "shell/shell_fit_marks.h"
#include "shell/shell_internal.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "shell/shell_stop.h"
#include "ui/ui.h"

namespace {

std::string shellOpenFile;  // name of the file the open command made ready
std::string shellNotice;    // what the operator must know beside the connection and the file

// By the system's rules: a Windows path ends its folders with '\\' as well as '/'.
std::string ShellFileName(const std::string& path) {
    return RecPathText(RecPath(path).filename());
}

std::string ShellWhere() {
    const int ring = UiGetCtrlInt(panelMain, RING_CONNECT);
    if (ring == RING_CONNECT_UDP) {
        return "gateway " + ShellFieldsGatewayText();
    }
    return ring > 0 ? "COM" + std::to_string(ring) : std::string();
}

std::string ShellConnectionText() {
    const std::string where = ShellWhere();
    if (where.empty()) {
        return "not connected";
    }
    std::string text = where + ", node " + std::to_string(ShellNodeNumber());
    if (!McycleIsConnected()) {
        // Nothing else keeps the program busy while no node is connected.
        return text + (UiGetWaitCursor() ? ", connecting" : ", not connected");
    }
    char device[21] = {};
    if (PBC_DeviceFound() && PBC_GetDeviceName(device) == 1) {
        text += ", " + std::string(device);
    }
    const unsigned cpus = McycleConnectedCpuCount();
    return text + ", " + std::to_string(cpus) + (cpus == 1 ? " CPU" : " CPUs");
}

std::string ShellFileText() {
    if (shellOpenFile.empty() || !McycleFirmwareReady()) {
        return "no file open";
    }
    std::string text = ShellFileName(shellOpenFile);
    const ContDataRecord& file = FwContData();
    // The file's own version: its images' revisions (a container's version text may lag behind).
    std::string versions;
    for (const ImgFileDataRecord& image : file.ptrImage) {
        if (image.ubImageType & IMG_TYPE_USER_DATA) {
            continue;
        }
        char revision[16];
        std::snprintf(revision, sizeof revision, "P%04u-%02u", static_cast<unsigned>(image.uwFirmwareMajor),
                      static_cast<unsigned>(image.uwFirmwareMinor));
        if (versions.find(revision) == std::string::npos) {
            versions += (versions.empty() ? "" : " ") + std::string(revision);
        }
    }
    if (versions.empty()) {
        versions = file.chVersion;
    }
    if (!versions.empty()) {
        text += ", version " + versions;
    }
    return text;  // the file table names its CPUs
}

// "COM1, node 17, KVU7-M-OPAL-XS, 3 CPUs   |   demo.fct, version P0281-03   |   idle": one line
// at the window's smallest; why a file does not fit is on the bar, in the log and the marks.
std::string ShellStatusText() {
    const std::string fit = ShellFitText().empty()
                                ? std::string()
                                : "file does not fit node " + std::to_string(ShellNodeNumber());
    return ShellConnectionText() + "   |   " + ShellFileText() + "   |   " +
           (fit.empty() ? "" : fit + "   |   ") + (shellNotice.empty() ? "" : shellNotice + "   |   ") +
           (UiGetWaitCursor() ? "busy" : "idle");
}

// The program's own title stays first; the node and the file follow it once there are some.
std::string ShellTitleText() {
    std::string title = std::string("Quendrix | OMBR - Tessaron   Rev. ") + ShellVersionText();
    if (McycleIsConnected() || UiGetCtrlInt(panelMain, RING_CONNECT) != 0) {
        title += " \u2014 node " + std::to_string(ShellNodeNumber());
    }
    if (!shellOpenFile.empty() && McycleFirmwareReady()) {
        title += " \u2014 " + ShellFileName(shellOpenFile);
    }
    return title;
}

}  // namespace

unsigned ShellNodeNumber() {
    return RecSettings().ubNodeNo;
}

void ShellStatusSetNotice(const std::string& notice) {
    shellNotice = notice;
}

void ShellStatusRefresh() {
    ShellFitMarksRefresh();
    const std::string status = ShellStatusText();
    if (status != UiGetCtrlString(panelMain, STATUS_LINE)) {
        UiSetCtrlString(panelMain, STATUS_LINE, status);
    }
    const std::string title = ShellTitleText();
    if (title != UiGetPanelTitle(panelMain)) {
        UiSetPanelTitle(panelMain, title);
    }
}

void ShellStatusSetFile(const std::string& path) {
    shellOpenFile = path;
}

int SHELL_TXT_TIMER_Callback(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2) {
    TXT_TIMER_Callback(panel, control, event, callbackData, eventData1, eventData2);
    if (event == EVENT_TIMER_TICK) {
        ShellStopRefresh();
        ShellCommandsRefresh();
        ShellStatusRefresh();
    }
    return 0;
}
