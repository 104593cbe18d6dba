// The headless front end: the program's own start-up on the headless UI backend, then the
// command given, carried out by filling the same controls and firing the same callbacks the
// GUI's operator would; the cycle does the work and the log goes to stdout.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_records.h"
#include "hmi/hmi_queue.h"
#include "platform/headless/ui_headless.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "comqueue/cq_handler.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "shell/shell_state.h"
#include "sim/sim_node.h"

namespace {

constexpr int CLI_OK = 0;
constexpr int CLI_FAILED = 1;
constexpr int CLI_USAGE = 2;
constexpr int CLI_WATCH_TIMER = 1;

// The in-process simulated node behind "--port sim".
struct CliSim {
    SerLink link;
    SimNodePtr node;
};
std::unique_ptr<CliSim> cliSim;

int CliUsageError(const std::string& message) {
    if (!message.empty()) {
        std::fprintf(stderr, "tessaron-cli: %s\n", message.c_str());
    }
    std::fputs(CliUsage(), stderr);
    return CLI_USAGE;
}

// Start-up as the GUI does it, with the operator's acceptance of the terms given by the call.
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
    return true;
}

bool CliBusy() {
    return uwMcycleState != MC_STATE_IDLE || swStackPointer != 0 || ubMcSignalQueueCounter != 0 ||
           UiGetWaitCursor() || ubHiQueueCounter != 0;
}

int CliWatch(int, int, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK && !CliBusy()) {
        UiQuitUserInterface();
    }
    return 0;
}

// Runs the event loop, and so the program's timers, until the cycle rests and the log is out.
void CliRunUntilIdle() {
    static int watchPanel = -1;
    if (watchPanel < 0) {
        UiPanelResource watch;
        watch.resourceId = 100;
        UiCtrlResource timer;
        timer.id = CLI_WATCH_TIMER;
        timer.kind = UI_CTRL_TIMER;
        timer.callback = CliWatch;
        timer.intervalMs = 20;
        watch.controls.push_back(timer);
        watchPanel = UiLoadPanel(watch);
    }
    UiRunUserInterface();
    UiHeadlessFlushEcho();
}

// The settings panel, filled as the operator would and confirmed.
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

void CliPrintCpus() {
    std::printf("\nCPU  %-10s %-10s %-10s\n", "name", "bootloader", "firmware");
    for (int row = 1; row <= ubMcConnectedCpuCnt; ++row) {
        std::printf("%-4d %-10s %-10s %-10s\n", CpuData[row - 1].ubCpuAddress,
                    UiTableGetRowLabel(panelMain, TABLE_CPU, row).c_str(),
                    UiTableGetCell(panelMain, TABLE_CPU, 1, row).c_str(),
                    UiTableGetCell(panelMain, TABLE_CPU, 2, row).c_str());
    }
    std::fflush(stdout);
}

// Chooses the connection on the connection ring and runs the connect; true when connected.
bool CliConnect(const CliOptions& o) {
    UiSetCtrlString(panelMain, STR_NODE_NO, o.node);
    if (!o.udp.empty()) {
        int octets[4] = {0, 0, 0, 0};
        if (std::sscanf(o.udp.c_str(), "%d.%d.%d.%d", &octets[0], &octets[1], &octets[2], &octets[3]) != 4) {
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

int CliCommandConnect(const CliOptions& o) {
    const bool connected = CliConnect(o);
    CliPrintCpus();
    return connected ? CLI_OK : CLI_FAILED;
}

int CliCommandInfo(const CliOptions& o) {
    UiHeadlessSetFileSelection(1, o.operands[0]);
    UiFireCtrlEvent(panelMain, CMD_OPEN_FW, EVENT_COMMIT);
    return (ubMcFlag1 & MCF_FW_READY) ? CLI_OK : CLI_FAILED;
}

int CliCommandPorts() {
    std::printf("Serial ports:\n");
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        const std::string device = SerGetPortDevice(port);
        std::printf("  COM%d  %s\n", port, device.empty() ? "-" : device.c_str());
    }
    return CLI_OK;
}

std::string CliCheckCommand(const CliOptions& o) {
    if (o.command == "ports") {
        return o.operands.empty() ? "" : "ports takes no arguments";
    }
    if (o.command == "info") {
        return o.operands.size() == 1 ? "" : "info takes one FILE";
    }
    if (o.command == "connect") {
        if (!o.operands.empty()) {
            return "connect takes no arguments";
        }
        if (o.port.empty() == o.udp.empty()) {
            return "connect needs either --port DEVICE or --udp ADDRESS";
        }
        return "";
    }
    return o.command.empty() ? "no command given" : "unknown command " + o.command;
}

}  // namespace

int main(int argc, char** argv) {
    const CliOptions options = CliParseOptions(argc, argv);
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return CLI_OK;
    }
    if (!options.error.empty()) {
        return CliUsageError(options.error);
    }
    if (!CliStart(options, argv[0])) {
        return CLI_FAILED;
    }
    const std::string problem = CliCheckCommand(options);
    if (!problem.empty()) {
        return CliUsageError(options.command.empty() ? "" : problem);
    }
    CliApplySettings(options);
    if (options.command == "ports") {
        return CliCommandPorts();
    }
    if (options.command == "info") {
        return CliCommandInfo(options);
    }
    return CliCommandConnect(options);
}
