// The main panel's connection controls: the connection ring, the node number, the gateway
// address. Choosing a connection closes the previous one and posts the connect signal.

#include "shell/shell_connect.h"

#include <cstdio>
#include <string>
#include <vector>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_expected_cpus.h"
#include "ether/qx_frame.h"
#include "ether/udp_socket.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "platform/serial.h"
#include "records/rec_node_no.h"
#include "records/rec_user_data.h"
#include "shell/shell_busy.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_cmdline.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_fields.h"
#include "shell/shell_internal.h"
#include "shell/shell_panel_help.h"
#include "shell/shell_panels.h"
#include "shell/shell_prefs.h"
#include "shell/shell_status.h"
#include "uart/uart.h"
#include "ui/ui.h"

namespace {

// The ring showed a connection being made or held at the last refresh.
bool shellRingInUse = false;

void ShellLogNow(const std::string& text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

void ShellCloseChannelNow() {
    const UserDataRecord& settings = RecSettings();
    if (!(settings.ubOptions & OPT_CHANNEL_OPEN)) {
        return;
    }
    if (settings.ubDataChannel == DATA_CHANNEL_UDP) {
        UdpShutdown();
        ShellLogNow("UDP: closed\n");
    } else {
        SerCloseCom(settings.uwComPort);
        ShellLogNow("COM " + std::to_string(settings.uwComPort) + ": closed\n");
        RecSettingsSetComPort(0);
    }
    RecSettingsSetChannelOpen(false);
}

// Flash and erase are dimmed whenever a connection is chosen; reset as well when the connection
// is given up, since no target is left to reset.
void ShellDimTargetButtons(bool withReset) {
    HmiButtonDeactive(static_cast<uint8_t>(panelMain), CMD_FLASH_ALL);
    HmiButtonDeactive(static_cast<uint8_t>(panelMain), CMD_ERASE_ALL);
    if (withReset) {
        HmiButtonDeactive(static_cast<uint8_t>(panelMain), CMD_TARGET_RESET);
    }
}

void ShellClearCpuRows() {
    for (uint8_t row = 1; row <= McycleCpuRows() && row != 0; ++row) {
        HmiSetTableColFwCell(panelMain, row, HMI_COLOR_WHITE);
        HmiSetTableColBootCell(panelMain, row, HMI_COLOR_WHITE);
        HmiTableOut("", static_cast<uint16_t>(panelMain), TABLE_CPU, 2, row);
        HmiTableOut("", static_cast<uint16_t>(panelMain), TABLE_CPU, 1, row);
        HmiSetTableCellLabel(panelMain, row, "");
    }
}

// The ring entry of the connection in use: the gateway while its channel is the UDP one (also
// while its connect runs), else the serial port (0 when none).
uint8_t ShellRingInUse() {
    if (RecSettings().ubDataChannel == DATA_CHANNEL_UDP && (RecSettings().ubOptions & OPT_CHANNEL_OPEN)) {
        return RING_CONNECT_UDP;
    }
    return static_cast<uint8_t>(RecSettings().uwComPort);
}

void ShellConnectUdp(const uint8_t (&ip)[4]) {
    CqSetDataChannel(CQ_CHANNEL_UDP);
    char gateway[16];
    std::snprintf(gateway, sizeof(gateway), "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    std::vector<std::string> lines;
    const int started = QxEtherInitSocket(gateway, {ShellUdpPortSource(), ShellUdpPortDestination()}, lines);
    for (const std::string& line : lines) {
        HmiLog("%s", line.c_str());
    }
    if (started != 0) {
        HmiLog("CONNECT UDP: channel error\n");
        HmiSetRingCom(0);
        HmiSetCursor(0);
        return;
    }
    RecSettingsSetChannelOpen(true);
    HmiLog("CONNECT UDP: %s\n", gateway);
    M16FlashSetComTimeout(RecSettings().udTime2);
    RecSettingsSetDataChannel(DATA_CHANNEL_UDP);
    McycleSignalQueuePut(MC_SIGNAL_CONNECT);
}

}  // namespace

void ShellCmdConnect(const ShellConnectChoice& choice) {
    if (ShellBusy()) {
        HmiSetRingCom(ShellRingInUse());
        return;
    }
    // A slip must not address another node on the bus: nothing is closed or opened.
    if (choice.ring != 0 && (choice.ubNodeNo < REC_NODE_MIN || choice.ubNodeNo > REC_NODE_MAX)) {
        ShellLogNow("CONNECT: node number \"" + ShellFieldsNodeText() +
                    "\" refused: enter 1..247, decimal or 0x hexadecimal\n");
        ShellFieldsMarkNode(true);
        HmiSetRingCom(ShellRingInUse());
        return;
    }
    ShellStatusSetNotice("");
    CqSetDataChannel(CQ_CHANNEL_NONE);
    McycleSetExpectedCpus(choice.expectedCpus);
    ShellLabelComPorts();  // adapters come and go: show what stands behind the entries now
    RecSettingsSetNodeNo(choice.ubNodeNo);
    ShellDimTargetButtons(choice.ring == 0);
    ShellClearCpuRows();

    if (choice.ring == 0) {
        ShellCloseChannelNow();
        McycleClrConnection();
        M16FlashDataExchangeReset();
        CqComQueueInit();
    } else if (choice.ring >= 1 && choice.ring <= SER_PORT_COUNT) {
        ShellCloseChannelNow();
        M16FlashSetComTimeout(RecSettings().udTime2);
        RecSettingsSetComPort(static_cast<uint16_t>(choice.ring));
        RecSettingsSetDataChannel(DATA_CHANNEL_SERIAL);
        McycleSignalQueuePut(MC_SIGNAL_CONNECT);
    } else if (choice.ring == RING_CONNECT_UDP) {
        ShellCloseChannelNow();
        ShellConnectUdp(choice.ubGatewayIp);
    }
}

namespace {

void ShellConnectTo(int ring) {
    ShellConnectChoice choice{};
    choice.ring = ring;
    choice.ubNodeNo = RecSettings().ubNodeNo;
    for (int i = 0; i < 4; ++i) {
        choice.ubGatewayIp[i] = RecSettings().ubGatewayIp[i];
    }
    ShellPrefsRingChosen(ring);
    ShellCmdConnect(choice);
    ShellPrefsSave();
}

// "COM1" or "gateway": what the Connect button offers.
std::string ShellRingName(int ring) {
    return ring == RING_CONNECT_UDP ? std::string("gateway") : "COM" + std::to_string(ring);
}

// Gives up the connection in use because the node number changed: the next connect addresses
// the new node. Without a connection (a port left open by a failed connect included) nothing is
// closed; the next ring choice closes the port.
void ShellDropForNewNode(const std::string& text) {
    if (!McycleIsConnected()) {
        return;
    }
    HmiLog("CONNECT: connection dropped: node number changed to %s\n", text.c_str());
    ShellStatusSetNotice("connection dropped: node number changed");
    McycleClrConnection();
    M16FlashDataExchangeReset();
    CqComQueueInit();
    CqSetDataChannel(CQ_CHANNEL_NONE);
    HmiSetRingCom(0);
    HmiClrControlTable(McycleCpuRows());
    ShellDimTargetButtons(true);
    const UserDataRecord& settings = RecSettings();
    if (settings.ubOptions & OPT_CHANNEL_OPEN) {
        if (settings.ubDataChannel == DATA_CHANNEL_UDP) {
            UdpShutdown();
            HmiLog("UDP: closed\n");
        } else {
            UartCloseCom(settings.uwComPort);
            HmiLog("COM %d: closed\n", settings.uwComPort);
        }
        RecSettingsSetChannelOpen(false);
    }
}

}  // namespace

int RING_CONNECT_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_MOUSE_WHEEL) {
        return 1;
    }
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ShellConnectTo(UiGetCtrlInt(panelMain, RING_CONNECT));
    return 0;
}

// The port chosen last, shown on the ring while it connects.
int CMD_CONNECT_Callback(int, int, int event, void*, int, int) {
    const int ring = ShellPrefsRememberedRing();
    if (event != EVENT_COMMIT || ring == 0) {
        return 0;
    }
    if (ShellBusy()) {
        return 0;
    }
    UiSetCtrlInt(panelMain, RING_CONNECT, ring);
    ShellConnectTo(ring);
    return 0;
}

// Entering the field changes nothing; a finished entry with another node than the one in use
// drops the connection to that one. While the tool works with the target the node stays.
int STR_NODE_NO_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    const std::string text = UiGetCtrlString(panelMain, STR_NODE_NO);
    const uint8_t inUse = RecSettings().ubNodeNo;
    uint8_t node = 0;
    const bool same = RecParseNodeNo(text, node) && node == inUse;
    if (same) {
        ShellFieldsTakeNodeText(text);
        return 0;
    }
    if (UiGetWaitCursor()) {
        ShellFieldsSetNodeNo(inUse);
        if (!McycleResetUnderWay()) {
            UiTextBoxAppend(panelMain, TXT_LOG,
                            "CONNECT: node number kept at " + std::to_string(inUse) +
                                " while the tool works with the target\n");
        }
        ShellBusy();  // a reset under way says so
        return 0;
    }
    ShellDropForNewNode(text);
    if (ShellFieldsTakeNodeText(text)) {
        ShellPrefsSave();
    }
    return 0;
}

void ShellConnectRefresh() {
    const bool busy = UiGetWaitCursor() || !McycleIsIdle();
    // A port shows on the ring only while it is connected or connecting: the ring goes back to
    // "not connected" as a connection ends, not at every refresh, so that a list the operator is
    // still going through (Windows moves the ring's choice with every key in the open list) is
    // not reset under the keys.
    const bool inUse = busy || McycleIsConnected();
    if (shellRingInUse && !inUse && UiGetCtrlInt(panelMain, RING_CONNECT) != 0) {
        UiSetCtrlInt(panelMain, RING_CONNECT, 0);
    }
    shellRingInUse = inUse;
    const int ring = ShellPrefsRememberedRing();
    const std::string label = ring == 0 ? std::string("Connect") : "Connect " + ShellRingName(ring);
    if (UiGetCtrlString(panelMain, CMD_CONNECT) != label) {
        UiSetCtrlString(panelMain, CMD_CONNECT, label);
    }
    std::string tooltip = ShellHelpText(CMD_CONNECT);
    if (busy) {
        tooltip += " Dimmed while the tool works with the target.";
    } else if (ring == 0) {
        tooltip += " Dimmed until a port has been chosen in the Connection list.";
    }
    const bool dimmed = busy || ring == 0;
    if (UiIsCtrlDimmed(panelMain, CMD_CONNECT) != dimmed) {
        UiSetCtrlDimmed(panelMain, CMD_CONNECT, dimmed);
    }
    ShellSetTooltip(CMD_CONNECT, tooltip);
}

void ShellLabelComPorts() {
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        const std::string device = SerGetPortDevice(port);
        const std::string label = "COM" + std::to_string(port) + (device.empty() ? "" : "   " + device);
        UiSetRingItemLabel(panelMain, RING_CONNECT, port, label);
    }
}

int MAIN_NUM_IP_Callback(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        ShellFieldsTakeGatewayPart(control, UiGetCtrlInt(panel, control));
    }
    return event == EVENT_MOUSE_WHEEL ? 1 : 0;
}
