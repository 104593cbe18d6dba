// The program's panels: what the controls are, where they sit, and which callback each has.

#include "shell/shell_panels.h"

#include <string>
#include <vector>

#include "cycle/mcycle.h"
#include "hmi/hmi_queue.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_panel_help.h"
#include "shell/shell_status.h"

namespace {

// The default width of 150 fits the main panel's two button columns: a button at x 16 ends at 166,
// where its neighbour begins. Fields not set here keep the defaults of UiCtrlResource.
UiCtrlResource ShellButton(int id, const char* name, const char* label, UiCtrlCallback callback, int x, int y,
                           int width = 150) {
    UiCtrlResource c;
    c.id = id;
    c.name = name;
    c.kind = UI_CTRL_BUTTON;
    c.label = label;
    c.callback = callback;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = 30;
    return c;
}

// The callback may be null, as for the numbers of the settings panel; then no code of its own runs
// when the value changes.
UiCtrlResource ShellNumeric(int id, const char* name, const char* label, UiCtrlCallback callback, int x,
                            int y, int width, int minimum, int maximum, int initial) {
    UiCtrlResource c;
    c.id = id;
    c.name = name;
    c.kind = UI_CTRL_NUMERIC;
    c.label = label;
    c.callback = callback;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = 26;
    c.minimum = minimum;
    c.maximum = maximum;
    c.initial = initial;
    return c;
}

// A timer is described as a control like the others, so it comes with its panel and reaches its
// callback the same way. It has no label, position or size.
UiCtrlResource ShellTimer(int id, const char* name, UiCtrlCallback callback, int intervalMs, bool catchUp) {
    UiCtrlResource c;
    c.id = id;
    c.name = name;
    c.kind = UI_CTRL_TIMER;
    c.callback = callback;
    c.intervalMs = intervalMs;
    c.catchUp = catchUp;
    return c;
}

UiCtrlResource ShellSwitch(int id, const char* name, const char* label, int x, int y) {
    UiCtrlResource c;
    c.id = id;
    c.name = name;
    c.kind = UI_CTRL_SWITCH;
    c.label = label;
    c.x = x;
    c.y = y;
    c.width = 300;
    c.height = 24;
    // The upper limit of 1 makes this a two-state control, with 1 for on.
    c.maximum = 1;
    return c;
}

// A table (eight rows with a label column), a text box or a progress bar.
UiCtrlResource ShellArea(int id, const char* name, UiCtrlKind kind, const char* label, int x, int y,
                         int width, int height, std::vector<std::string> columns = {}) {
    UiCtrlResource c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.label = label;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    // Columns, row count and label width concern tables alone; a column list given for a text box
    // or a progress bar is dropped.
    if (kind == UI_CTRL_TABLE) {
        c.columns = std::move(columns);
        c.rows = 8;
        c.rowLabelWidth = 120;
    }
    return c;
}

// Sets neither id nor name. A label that has to be addressed later gets them from the caller, as
// STATUS_LINE does.
UiCtrlResource ShellLabel(const char* text, int x, int y, int width) {
    UiCtrlResource c;
    c.kind = UI_CTRL_LABEL;
    c.label = text;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = 22;
    return c;
}

}  // namespace

// Positions are those at the opening size. The content runs from x 16 to 1044, which leaves 16 at
// either side of the 1060: the left column ends at 316, and the tables, log and progress bar begin
// at 336. When a control is moved or widened, its neighbours have to be checked by hand, since
// nothing here computes the layout.
UiPanelResource ShellMainPanelResource() {
    UiPanelResource panel;
    panel.resourceId = PANEL_MAIN;
    panel.title = "Tessaron";
    panel.callback = MAIN_Callback;
    // Opens at 1060 x 748 where the screen has room; fits a 1024 x 600 work area. The left
    // column keeps its place; the tables share the extra width, the log takes most of the extra
    // height, the bar and the status line keep to the bottom.
    panel.width = 1060;
    panel.height = 748;
    panel.minWidth = 960;
    panel.minHeight = 560;

    // Connection column.
    panel.controls.push_back(ShellLabel("Connection", 16, 12, 150));
    // Rings and the node field are filled in directly, because the helpers above do not take items
    // or a hint.
    UiCtrlResource ring;
    ring.id = RING_CONNECT;
    ring.name = "RING_CONNECT";
    ring.kind = UI_CTRL_RING;
    ring.callback = RING_CONNECT_Callback;
    ring.x = 16;
    ring.y = 36;
    ring.width = 300;
    ring.height = 28;
    // An item pairs its text with a value. 0 means no connection, 1 to 8 are the COM port numbers,
    // and the gateway has the value RING_CONNECT_UDP, which must therefore stay different from 0
    // to 8.
    ring.items.push_back({"not connected", 0});
    for (int port = 1; port <= 8; ++port) {
        ring.items.push_back({"COM" + std::to_string(port), port});
    }
    ring.items.push_back({"Ethernet gateway (UDP)", RING_CONNECT_UDP});
    panel.controls.push_back(ring);

    panel.controls.push_back(ShellLabel("Node number", 16, 74, 120));
    UiCtrlResource node;
    node.id = STR_NODE_NO;
    node.name = "STR_NODE_NO";
    node.kind = UI_CTRL_STRING;
    node.callback = STR_NODE_NO_Callback;
    node.x = 136;
    node.y = 72;
    node.width = 58;
    node.height = 26;
    node.hint = "1..247";  // a first start offers no node: 0 would be refused
    panel.controls.push_back(node);
    // Connects the port last chosen with the node number entered, in one step.
    panel.controls.push_back(
        ShellButton(CMD_CONNECT, "CMD_CONNECT", "Connect", CMD_CONNECT_Callback, 200, 70, 116));

    panel.controls.push_back(ShellLabel("Gateway address", 16, 108, 150));
    // The two arrays run in step with SHELL_DEFAULT_GATEWAY: index i picks the id, the name and
    // the first value of one address part. Fields 70 wide start every 76 pixels, at x 16, 92, 168
    // and 244, so the last ends at 314, just inside the column. The limits 0 and 255 are the range
    // of one part.
    const int ipIds[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
    const char* ipNames[4] = {"NUM_IP_1", "NUM_IP_2", "NUM_IP_3", "NUM_IP_4"};
    for (int i = 0; i < 4; ++i) {
        panel.controls.push_back(ShellNumeric(ipIds[i], ipNames[i], "", MAIN_NUM_IP_Callback, 16 + i * 76,
                                              132, 70, 0, 255, SHELL_DEFAULT_GATEWAY[i]));
    }

    // Commands.
    panel.controls.push_back(ShellLabel("Firmware", 16, 176, 150));
    panel.controls.push_back(
        ShellButton(CMD_OPEN_FW, "CMD_OPEN_FW", "Open firmware...", CMD_OPEN_FW_Callback, 16, 200));
    UiCtrlResource recent;  // the last files opened, filled from the remembered choices
    recent.id = RING_RECENT;
    recent.name = "RING_RECENT";
    recent.kind = UI_CTRL_RING;
    recent.label = "Recent files";
    recent.callback = RING_RECENT_Callback;
    recent.x = 166;
    recent.y = 201;
    recent.width = 150;
    recent.height = 28;
    // The prompt takes value 0, which RING_RECENT_Callback never opens as a file. The callback
    // also sets the ring back to 0 after a choice, so the prompt shows again and the same file can
    // be chosen once more.
    recent.items.push_back({SHELL_RECENT_PROMPT, 0});
    panel.controls.push_back(recent);
    panel.controls.push_back(ShellLabel("Target", 16, 244, 150));
    // Button rows that belong together are 36 apart, 30 for the button and 6 for the gap: 268 and
    // 304 here, 372 and 408 below. The last row ends at 438, so the column still fits the minimum
    // height of 560.
    panel.controls.push_back(
        ShellButton(CMD_FLASH_ALL, "CMD_FLASH_ALL", "Flash all CPUs", CMD_FLASH_ALL_Callback, 16, 268));
    panel.controls.push_back(
        ShellButton(CMD_ERASE_ALL, "CMD_ERASE_ALL", "Erase all CPUs", CMD_ERASE_ALL_Callback, 166, 268));
    panel.controls.push_back(ShellButton(CMD_TARGET_RESET, "CMD_TARGET_RESET", "Reset target",
                                         CMD_TARGET_RESET_Callback, 16, 304));
    panel.controls.push_back(
        ShellButton(CMD_SETTINGS, "CMD_SETTINGS", "Settings...", CMD_SETTINGS_Callback, 166, 304));
    panel.controls.push_back(ShellLabel("Log", 16, 348, 150));
    panel.controls.push_back(
        ShellButton(CMD_LOG_CLR, "CMD_LOG_CLR", "Clear log", CMD_LOG_CLR_Callback, 16, 372));
    panel.controls.push_back(
        ShellButton(CMD_LOG_SAVE, "CMD_LOG_SAVE", "Save log...", CMD_LOG_SAVE_Callback, 166, 372));
    panel.controls.push_back(ShellButton(CMD_STOP, "CMD_STOP", SHELL_STOP_LABEL, CMD_STOP_Callback, 16, 408));
    panel.controls.push_back(ShellButton(CMD_EXIT, "CMD_EXIT", "Exit", CMD_EXIT_Callback, 166, 408));

    // Tables, log and progress bar.
    constexpr float tablesShare = 0.3F;  // of the extra height; the log takes the rest
    UiCtrlResource cpus = ShellArea(TABLE_CPU, "TABLE_CPU", UI_CTRL_TABLE, "CPUs", 336, 36, 400, 236,
                                    {"Bootloader", "Firmware"});
    // The four numbers are the shares of the window's extra size that move the left, right, top
    // and bottom edges. With 100 pixels more width, the right edge of this table moves by 50, and
    // so does the left edge of the file table, which keeps the gap of 12 between them. With 100
    // more height, both tables grow by 30.
    cpus.stretch = {0, 0.5F, 0, tablesShare};
    panel.controls.push_back(cpus);
    UiCtrlResource file =
        ShellArea(TABLE_FILE, "TABLE_FILE", UI_CTRL_TABLE, "Firmware file", 748, 36, 296, 236, {"Version"});
    file.stretch = {0.5F, 1, 0, tablesShare};
    panel.controls.push_back(file);
    UiCtrlResource log = ShellArea(TXT_LOG, "TXT_LOG", UI_CTRL_TEXTBOX, "Log", 336, 306, 708, 368);
    // The top edge must use the same share as the bottom of the tables, or the log would overlap
    // them or drift away as the window grows. With 100 pixels more height it moves down by 30 and
    // the bottom by 100, so the log gains 70.
    log.stretch = {0, 1, tablesShare, 1};
    panel.controls.push_back(log);
    UiCtrlResource progress =
        ShellArea(PROGRESS_RUN, "PROGRESS_RUN", UI_CTRL_PROGRESS, "", 336, 684, 708, 22);
    progress.maximum = 100;
    // Equal shares for top and bottom move the bar down without making it taller; the status line
    // does the same.
    progress.stretch = {0, 1, 1, 1};
    panel.controls.push_back(progress);
    // A label with an id, unlike the captions: the id lets it be addressed at run time and lets
    // ShellAddPanelHelp find its tooltip.
    UiCtrlResource status = ShellLabel("", 16, 718, 1028);
    status.id = STATUS_LINE;
    status.name = "STATUS_LINE";
    status.stretch = {0, 1, 1, 1};
    panel.controls.push_back(status);

    // Both timers are part of the main panel, so no separate start-up step creates them. They
    // differ in interval, 2 ms against 4 ms, and in that the first one asks for catching up.
    panel.controls.push_back(ShellTimer(MAIN_TIMER, "MAIN_TIMER", MAIN_TIMER_Callback, 2, true));
    panel.controls.push_back(ShellTimer(TXT_TIMER, "TXT_TIMER", SHELL_TXT_TIMER_Callback, 4, false));
    panel.drop = SHELL_DROP_Callback;
    // Has to follow the last push_back, because it walks the controls already in the list; one
    // added later would get neither tooltip nor key.
    ShellAddPanelHelp(panel);
    return panel;
}

UiPanelResource ShellSettingsPanelResource() {
    UiPanelResource panel;
    panel.resourceId = PANEL_SETT;
    panel.title = "Settings";
    panel.callback = PANEL_SETT_Callback;
    panel.width = 420;
    panel.height = 400;
    // A row here yields a caption and a number field. A further row moves everything below it down
    // by 36, so the panel height has to grow with it.
    const struct {
        int id;
        const char* name;
        const char* label;
        int maximum;
    } numbers[] = {
        {NUM_TIME1, "NUM_TIME1", "Time1 [ms]", 1000000}, {NUM_TIME2, "NUM_TIME2", "Time2 [ms]", 1000000},
        {NUM_TIME3, "NUM_TIME3", "Time3 [ms]", 1000000}, {NUM_TIME4, "NUM_TIME4", "Time4 [ms]", 1000000},
        {NUM_TIME5, "NUM_TIME5", "Time5 [ms]", 1000000}, {NUM_RETRIES, "NUM_RETRIES", "Retries", 1000000},
    };
    int y = 16;
    for (const auto& n : numbers) {
        panel.controls.push_back(ShellLabel(n.label, 20, y + 2, 160));
        // The fields start at 0 and have no callback, so the description itself neither supplies
        // the real settings nor reacts to typing.
        panel.controls.push_back(ShellNumeric(n.id, n.name, n.label, nullptr, 200, y, 190, 0, n.maximum, 0));
        y += 36;
    }
    panel.controls.push_back(ShellLabel("Serial block speed", 20, y + 2, 160));
    UiCtrlResource baud;
    baud.id = RING_BAUD;
    baud.name = "RING_BAUD";
    baud.kind = UI_CTRL_RING;
    baud.x = 200;
    baud.y = y;
    baud.width = 190;
    baud.height = 28;
    // The values 1 to 3 are codes and not speeds; the initial 3 therefore selects 38400 baud.
    baud.items = {{"9600 baud", 1}, {"19200 baud", 2}, {"38400 baud", 3}};
    baud.initial = 3;
    panel.controls.push_back(baud);
    y += 40;
    panel.controls.push_back(ShellSwitch(CHK_BLOCK_TEST, "CHK_BLOCK_TEST", "Test and use block mode", 20, y));
    y += 30;
    panel.controls.push_back(
        ShellSwitch(CHK_DEVICE_CHECK, "CHK_DEVICE_CHECK", "Check device against catalogue", 20, y));
    // The running y is now 346: 16 plus six rows of 36 gives 232 for the speed, then 272 and 302
    // for the switches, then 44 more. The buttons end at 376, within the height of 400.
    y += 44;
    panel.controls.push_back(
        ShellButton(CMD_SETT_HELP, "CMD_SETT_HELP", "Help", CMD_SETT_HELP_Callback, 20, y, 120));
    panel.controls.push_back(
        ShellButton(CMD_SETT_OK, "CMD_SETT_OK", "OK", CMD_SETT_OK_Callback, 270, y, 120));
    ShellAddPanelHelp(panel);
    return panel;
}

UiPanelResource ShellHelpPanelResource() {
    UiPanelResource panel;
    panel.resourceId = PANEL_HELP;
    panel.title = "Help";
    panel.callback = PANEL_HELP_Callback;
    panel.width = 640;
    panel.height = 210;
    // The text box starts empty. Its right edge at 624 is also that of the OK button, 504 plus
    // 120.
    panel.controls.push_back(ShellArea(TXT_HELP, "TXT_HELP", UI_CTRL_TEXTBOX, "", 16, 16, 608, 132));
    panel.controls.push_back(
        ShellButton(CMD_HELP_OK, "CMD_HELP_OK", "OK", CMD_HELP_OK_Callback, 504, 164, 120));
    return panel;
}

// Sets no panel callback, so in this description the two buttons alone carry handlers: one opens
// the way to the main window, the other ends the program. ShellStartUp fills the empty text box
// after the panel is displayed.
UiPanelResource ShellIntroPanelResource() {
    UiPanelResource panel;
    panel.resourceId = PANEL_INTRO;
    panel.title = "Terms of use";
    panel.width = 640;
    panel.height = 300;
    panel.controls.push_back(ShellArea(TXT_INTRO, "TXT_INTRO", UI_CTRL_TEXTBOX, "", 16, 16, 608, 210));
    // Refusing sits at the left edge and accepting at the right, 268 pixels apart, so one is not
    // easily hit for the other.
    panel.controls.push_back(ShellButton(INTRO_CMD_DISCARD, "INTRO_CMD_DISCARD", "DO NOT ACCEPT",
                                         INTRO_CMD_DISCARD_Callback, 16, 244, 170));
    panel.controls.push_back(ShellButton(INTRO_CMD_ACCEPT, "INTRO_CMD_ACCEPT", "ACCEPT",
                                         INTRO_CMD_ACCEPT_Callback, 454, 244, 170));
    return panel;
}
