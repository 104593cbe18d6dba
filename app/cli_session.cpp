#include "cli_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli_exit.h"
#include "cli_log_file.h"
#include "cli_report.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "firmware/fw_open.h"
#include "firmware/int_number.h"
#include "hmi/hmi_queue.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "sim/sim_node.h"
#include "ui/headless/ui_headless.h"
#include "ui/ui.h"
#include "ui/ui_tick_clock.h"

namespace {

constexpr int CLI_WATCH_PANEL = 100;
constexpr int CLI_WATCH_TIMER = 1;
constexpr int CLI_WATCH_MS = 20;
constexpr uint8_t CLI_ACCESS_SERVICE = 9;

// The in-process simulated node behind "--port sim".
struct CliSim {
    SerLink link;
    SimNodePtr node;
};
std::unique_ptr<CliSim> cliSim;

volatile std::sig_atomic_t cliSignalCount = 0;
volatile std::sig_atomic_t cliSignalKind = 0;  // the first stop's PLATFORM_STOP_...
bool cliAbortRequested;
bool cliQuiet;  // --quiet: no log lines and no progress line
double cliConnectSeconds;
int cliOpenFirstLine;  // the log line the last open command began at
int cliLogNext;        // the first log line not yet written to --log FILE

// The log window's lines that are complete and not yet in --log FILE.
void CliLogTake() {
    const int lines = UiTextBoxLineCount(ShellPanelMain(), TXT_LOG);
    const int complete = UiTextBoxLineOpen(ShellPanelMain(), TXT_LOG) ? lines - 1 : lines;
    for (; cliLogNext < complete; ++cliLogNext) {
        CliLogLine(UiTextBoxLine(ShellPanelMain(), TXT_LOG, cliLogNext));
    }
    cliLogNext = std::min(cliLogNext, lines);
}

// The second stop ends the program at once.
void CliOnSignal(int kind) {
    if (cliSignalCount != 0) {
        std::_Exit(CLI_EXIT_INTERRUPTED);
    }
    cliSignalKind = kind;
    cliSignalCount = 1;
}

bool CliBusy() {
    return !McycleIsIdle() || UiGetWaitCursor() || HmiQueuedLines() != 0;
}

int CliWatch(int, int, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    if (!cliQuiet) {
        CliShowProgress();
    }
    CliLogTake();
    if (cliSignalCount != 0 && !cliAbortRequested) {
        cliAbortRequested = true;
        McycleRequestStop();
    }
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
    CliLogTake();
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
    cliQuiet = options.quiet;
    UiHeadlessSetEcho(!options.quiet && !(options.json && options.command == "ports"));
    UiHeadlessSetBeforeEcho(CliClearProgress);
    if (ShellStartUp(argc, argv.data(), false) != SHELL_STARTED) {
        return false;
    }
    UiFireCtrlEvent(ShellPanelIntro(), INTRO_CMD_ACCEPT, EVENT_COMMIT);
    McycleClockSet(UiTickSourceNowUs);  // the event loops run the timers in real time
    return true;
}

void CliApplySettings(const CliOptions& o) {
    UserDataRecord settings = ShellCmdSettingsToEdit();
    uint32_t* const times[5] = {&settings.udTime1, &settings.udTime2, &settings.udTime3, &settings.udTime4,
                                &settings.udTime5};
    for (int i = 0; i < 5; ++i) {
        if (o.time[i]) {
            *times[i] = *o.time[i];
        }
    }
    if (o.retries) {
        settings.udRetries = *o.retries;
    }
    if (o.eraseTimeoutS) {
        settings.udEraseTimeoutMs = *o.eraseTimeoutS * 1000u;
    }
    if (o.baudChoice) {
        const uint8_t bauds[3] = {OPT_BAUD_9600, OPT_BAUD_19200, OPT_BAUD_38400};
        settings.ubOptions =
            static_cast<uint8_t>((settings.ubOptions & ~OPT_BAUD_MASK) | bauds[*o.baudChoice - 1]);
    }
    if (o.noBlockTest) {
        settings.ubOptions &= static_cast<uint8_t>(~OPT_BLOCK_TEST);
    }
    if (o.noDeviceCheck) {
        settings.udDeviceCheck = 0;
    }
    ShellCmdApplySettings(settings);
}

bool CliConnect(const CliOptions& o) {
    ShellConnectChoice choice{};
    choice.ubNodeNo = static_cast<uint8_t>(IntToNumber(o.node.c_str()));
    choice.expectedCpus = o.cpus;
    if (!o.udp.empty()) {
        int octets[4] = {0, 0, 0, 0};
        char tail = 0;
        if (std::sscanf(o.udp.c_str(), "%d.%d.%d.%d%c", &octets[0], &octets[1], &octets[2], &octets[3],
                        &tail) != 4) {
            std::fprintf(stderr, "tessaron-cli: bad gateway address %s\n", o.udp.c_str());
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            choice.ubGatewayIp[i] =
                static_cast<uint8_t>(std::clamp(octets[i], 0, 255));  // as the fields take it
        }
        choice.ring = RING_CONNECT_UDP;
    } else {
        if (o.port == "sim") {
            CliStartSim(o);
        } else {
            SerSetPortDevice(o.com, o.port);
        }
        choice.ring = o.com;
    }
    const auto start = std::chrono::steady_clock::now();
    ShellCmdConnect(choice);
    CliRunUntilIdle();
    cliConnectSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return McycleIsConnected();
}

double CliConnectSeconds() {
    return cliConnectSeconds;
}

bool CliOpenFirmware(const std::string& path) {
    cliOpenFirstLine = UiTextBoxLineCount(ShellPanelMain(), TXT_LOG);
    ShellCmdOpenFirmware(path);
    CliRunUntilIdle();
    return McycleFirmwareReady();
}

// The open command names the cause in its own lines: "FW OPEN: <path>: <reason>", "FW OPEN:
// image <cpu>: <reason>", or a verdict such as "FW OPEN: crc error !"; the closing "file error !"
// says nothing more.
std::string CliOpenProblem(const std::string& path) {
    const std::string prefix = "FW OPEN: ";
    const int lines = UiTextBoxLineCount(ShellPanelMain(), TXT_LOG);
    std::string named;
    std::string verdict;
    for (int i = std::max(cliOpenFirstLine - 1, 0); i < lines; ++i) {
        const std::string line = UiTextBoxLine(ShellPanelMain(), TXT_LOG, i);
        const size_t at = line.find(prefix);
        if (at == std::string::npos) {
            continue;
        }
        const std::string text = line.substr(at + prefix.size());
        const bool aboutFile = text.rfind(path + ": ", 0) == 0 || text.rfind("image ", 0) == 0;
        if (aboutFile && text.find(": ") != std::string::npos && named.empty()) {
            named = text;
        } else if (text.size() > 2 && text.compare(text.size() - 2, 2, " !") == 0 && text != "file error !" &&
                   text != "ready to flash !") {
            verdict = text.substr(0, text.size() - 2);
        }
    }
    if (!named.empty()) {
        return "file refused: " + named;
    }
    // The standard level takes the choice of anything but a container as no choice at all.
    if (verdict == "aborted" && McycleAccessLevel() != CLI_ACCESS_SERVICE && FwOpenExtension(path) != "fct") {
        return "file refused: " + path +
               ": access level 0 opens container files (.fct) only; image files need -l9";
    }
    return "file refused: " + path + ": " + (verdict.empty() ? "not ready to flash" : verdict);
}

void CliRunCommand(void (*command)()) {
    command();
    CliRunUntilIdle();
}

void CliCatchInterrupts() {
    PlatformCatchStops(CliOnSignal, false);
}

bool CliInterrupted() {
    return cliSignalCount != 0;
}

std::string CliStopReason() {
    return CliStopWords(cliSignalKind);
}

std::string CliStopWords(int kind) {
    return kind == PLATFORM_STOP_TERMINATE ? "terminated" : "interrupted by the operator";
}
