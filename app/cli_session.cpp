#include "cli_session.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli_report.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "hmi/hmi_queue.h"
#include "platform/headless/ui_headless.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "platform/ui_tick_clock.h"
#include "records/rec_user_data.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "shell/shell_state.h"
#include "sim/sim_node.h"

namespace {

constexpr int CLI_WATCH_PANEL = 100;
constexpr int CLI_WATCH_TIMER = 1;
constexpr int CLI_WATCH_MS = 20;

// The in-process simulated node behind "--port sim".
struct CliSim {
    SerLink link;
    SimNodePtr node;
};
std::unique_ptr<CliSim> cliSim;

bool CliBusy() {
    return uwMcycleState != MC_STATE_IDLE || swStackPointer != 0 || ubMcSignalQueueCounter != 0 ||
           UiGetWaitCursor() || HmiQueuedLines() != 0;
}

int CliWatch(int, int, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    CliShowProgress();
    if (!CliBusy()) {
        UiQuitUserInterface();
    }
    return 0;
}

// Runs the event loop, and so the program's timers, until the cycle rests and the log is out.
void CliRunUntilIdle() {
    static int watchPanel = -1;
    if (watchPanel < 0) {
        UiPanelResource watch;
        watch.resourceId = CLI_WATCH_PANEL;
        UiCtrlResource timer;
        timer.id = CLI_WATCH_TIMER;
        timer.kind = UI_CTRL_TIMER;
        timer.callback = CliWatch;
        timer.intervalMs = CLI_WATCH_MS;
        watch.controls.push_back(timer);
        watchPanel = UiLoadPanel(watch);
    }
    UiRunUserInterface();
    CliClearProgress();
    UiHeadlessFlushEcho();
}

// A blank three-CPU node whose CPU names are those of a catalogue device.
void CliStartSim(const CliOptions& o) {
    SimNodeConfig config = SimDefaultConfig(3);
    config.ubNodeNo = static_cast<uint8_t>(std::stoul(o.node));
    SimCpuSetName(config.cpu[0], "ZQ1-M300");
    SimCpuSetName(config.cpu[1], "ZQ1_N060");
    SimCpuSetName(config.cpu[2], "VY5_M060");
    cliSim = std::make_unique<CliSim>();
    SerLinkInit(cliSim->link, CqTimerGetCurrentTime);
    cliSim->node = SimNodeCreate(config);
    SimNodeAttachLink(*cliSim->node, cliSim->link);
    SerAttachLink(o.com, &cliSim->link);
}

}  // namespace

bool CliStart(const CliOptions& options, const char* program) {
    static std::vector<std::string> args;
    static std::vector<char*> argv;
    args = {program};
    args.insert(args.end(), options.shellArgs.begin(), options.shellArgs.end());
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    if (ShellStartUp(argc, argv.data(), false) != SHELL_STARTED) {
        return false;
    }
    UiFireCtrlEvent(panelIntro, INTRO_CMD_ACCEPT, EVENT_COMMIT);
    McycleClockSet(UiTickSourceNowUs);  // the event loops run the timers in real time
    return true;
}

void CliApplySettings(const CliOptions& o) {
    UiFireCtrlEvent(panelMain, CMD_SETTINGS, EVENT_COMMIT);
    const int times[5] = {NUM_TIME1, NUM_TIME2, NUM_TIME3, NUM_TIME4, NUM_TIME5};
    for (int i = 0; i < 5; ++i) {
        if (o.time[i]) {
            UiSetCtrlInt(panelSett, times[i], static_cast<int>(*o.time[i]));
        }
    }
    if (o.retries) {
        UiSetCtrlInt(panelSett, NUM_RETRIES, static_cast<int>(*o.retries));
    }
    if (o.eraseTimeoutS) {
        UserData.udEraseTimeoutMs = *o.eraseTimeoutS * 1000u;  // no field on the panel
    }
    if (o.baudChoice) {
        UiSetCtrlInt(panelSett, RING_BAUD, *o.baudChoice);
    }
    if (o.noBlockTest) {
        UiSetCtrlInt(panelSett, CHK_BLOCK_TEST, 0);
    }
    if (o.noDeviceCheck) {
        UiSetCtrlInt(panelSett, CHK_DEVICE_CHECK, 0);
    }
    UiFireCtrlEvent(panelSett, CMD_SETT_OK, EVENT_COMMIT);
}

bool CliConnect(const CliOptions& o) {
    UiSetCtrlString(panelMain, STR_NODE_NO, o.node);
    if (!o.udp.empty()) {
        int octets[4] = {0, 0, 0, 0};
        char tail = 0;
        if (std::sscanf(o.udp.c_str(), "%d.%d.%d.%d%c", &octets[0], &octets[1], &octets[2], &octets[3],
                        &tail) != 4) {
            std::fprintf(stderr, "tessaron-cli: bad gateway address %s\n", o.udp.c_str());
            return false;
        }
        const int fields[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
        for (int i = 0; i < 4; ++i) {
            UiSetCtrlInt(panelMain, fields[i], octets[i]);
        }
        UiSetCtrlInt(panelMain, RING_CONNECT, RING_CONNECT_UDP);
    } else {
        if (o.port == "sim") {
            CliStartSim(o);
        } else {
            SerSetPortDevice(o.com, o.port);
        }
        UiSetCtrlInt(panelMain, RING_CONNECT, o.com);
    }
    UiFireCtrlEvent(panelMain, RING_CONNECT, EVENT_COMMIT);
    CliRunUntilIdle();
    return (ubMcFlag[1] & MCF_CONNECTED) != 0;
}

bool CliOpenFirmware(const std::string& path) {
    UiHeadlessSetFileSelection(1, path);
    UiFireCtrlEvent(panelMain, CMD_OPEN_FW, EVENT_COMMIT);
    CliRunUntilIdle();
    return (ubMcFlag1 & MCF_FW_READY) != 0;
}

void CliPressAndWait(int control) {
    UiFireCtrlEvent(panelMain, control, EVENT_COMMIT);
    CliRunUntilIdle();
}
