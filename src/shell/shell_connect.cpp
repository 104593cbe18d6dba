// The main panel's connection controls: the connection ring, the node number, the gateway
// address. Choosing a connection closes the previous one and posts the connect signal.

#include "shell/shell_connect.h"

#include <cstdio>
#include <string>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "ether/qx_frame.h"
#include "ether/udp_socket.h"
#include "firmware/int_number.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "platform/serial.h"
#include "platform/ui.h"
#include "records/rec_bytes.h"
#include "records/rec_user_data.h"
#include "shell/shell_busy.h"
#include "shell/shell_callbacks.h"
#include "shell/shell_panels.h"
#include "shell/shell_state.h"
#include "uart/uart.h"

namespace {

void ShellLogNow(const std::string& text) {
    UiTextBoxAppend(panelMain, TXT_LOG, text);
}

void ShellCloseChannelNow() {
    if (!(UserData.ubOptions & OPT_CHANNEL_OPEN)) {
        return;
    }
    if (UserData.ubDataChannel == DATA_CHANNEL_UDP) {
        UdpShutdown();
        ShellLogNow("UDP: closed\n");
    } else {
        SerCloseCom(UserData.uwComPort);
        ShellLogNow("COM " + std::to_string(UserData.uwComPort) + ": closed\n");
        UserData.uwComPort = 0;
    }
    UserData.ubOptions &= static_cast<uint8_t>(~OPT_CHANNEL_OPEN);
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
    for (uint8_t row = 1; row <= ubMcCpuCounter && row != 0; ++row) {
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
    if (UserData.ubDataChannel == DATA_CHANNEL_UDP && (UserData.ubOptions & OPT_CHANNEL_OPEN)) {
        return RING_CONNECT_UDP;
    }
    return static_cast<uint8_t>(UserData.uwComPort);
}

void ShellConnectUdp() {
    CqSetDataChannel(CQ_CHANNEL_UDP);
    ubUdpEthDestIp[3] = static_cast<uint8_t>(UiGetCtrlInt(panelMain, NUM_IP_1));
    ubUdpEthDestIp[2] = static_cast<uint8_t>(UiGetCtrlInt(panelMain, NUM_IP_2));
    ubUdpEthDestIp[1] = static_cast<uint8_t>(UiGetCtrlInt(panelMain, NUM_IP_3));
    ubUdpEthDestIp[0] = static_cast<uint8_t>(UiGetCtrlInt(panelMain, NUM_IP_4));
    std::snprintf(chUdpEthDestIpAdress, sizeof(chUdpEthDestIpAdress), "%d.%d.%d.%d", ubUdpEthDestIp[3],
                  ubUdpEthDestIp[2], ubUdpEthDestIp[1], ubUdpEthDestIp[0]);
    udUdpEthDestIp_DWORD = RecGetLe32(ubUdpEthDestIp);
    std::snprintf(chUdpEthCompIpAdress, sizeof(chUdpEthCompIpAdress), "%d.%d.", ubUdpEthDestIp[3],
                  ubUdpEthDestIp[2]);
    if (QxEtherInitSocket(chUdpEthDestIpAdress) != 0) {
        HmiLog("CONNECT UDP: channel error\n");
        HmiSetRingCom(0);
        HmiSetCursor(0);
        return;
    }
    UserData.ubOptions |= OPT_CHANNEL_OPEN;
    HmiLog("CONNECT UDP: %s\n", chUdpEthDestIpAdress);
    M16FlashSetComTimeout(UserData.udTime2);
    UserData.ubDataChannel = DATA_CHANNEL_UDP;
    McycleSignalQueuePut(MC_SIGNAL_CONNECT);
}

}  // namespace

int RING_CONNECT_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_MOUSE_WHEEL) {
        return 1;
    }
    if (event != EVENT_COMMIT) {
        return 0;
    }
    if (ShellBusy()) {
        HmiSetRingCom(ShellRingInUse());
        return 0;
    }
    CqSetDataChannel(CQ_CHANNEL_NONE);
    const int choice = UiGetCtrlInt(panelMain, RING_CONNECT);
    ShellLabelComPorts();  // adapters come and go: show what stands behind the entries now
    UserData.ubNodeNo = static_cast<uint8_t>(IntToNumber(UiGetCtrlString(panelMain, STR_NODE_NO).c_str()));
    ShellDimTargetButtons(choice == 0);
    ShellClearCpuRows();

    if (choice == 0) {
        ShellCloseChannelNow();
        McycleClrConnection();
        M16FlashDataExchangeReset();
        CqComQueueInit();
    } else if (choice >= 1 && choice <= SER_PORT_COUNT) {
        ShellCloseChannelNow();
        M16FlashSetComTimeout(UserData.udTime2);
        UserData.uwComPort = static_cast<uint16_t>(choice);
        UserData.ubDataChannel = DATA_CHANNEL_SERIAL;
        McycleSignalQueuePut(MC_SIGNAL_CONNECT);
    } else if (choice == RING_CONNECT_UDP) {
        ShellCloseChannelNow();
        ShellConnectUdp();
    }
    return 0;
}

int STR_NODE_NO_Callback(int, int, int event, void*, int, int) {
    if (event != EVENT_GOT_FOCUS || ShellBusy()) {
        return 0;
    }
    UiSetActiveCtrl(panelMain, STR_NODE_NO);
    McycleClrConnection();
    M16FlashDataExchangeReset();
    CqComQueueInit();
    CqSetDataChannel(CQ_CHANNEL_NONE);
    HmiSetRingCom(0);
    HmiClrControlTable(ubMcCpuCounter);
    ShellDimTargetButtons(true);
    if (UserData.ubOptions & OPT_CHANNEL_OPEN) {
        if (UserData.ubDataChannel == DATA_CHANNEL_UDP) {
            UdpShutdown();
            HmiLog("UDP: closed\n");
        } else {
            UartCloseCom(UserData.uwComPort);
            HmiLog("COM %d: closed\n", UserData.uwComPort);
        }
        UserData.ubOptions &= static_cast<uint8_t>(~OPT_CHANNEL_OPEN);
    }
    return 0;
}

void ShellLabelComPorts() {
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        const std::string device = SerGetPortDevice(port);
        const std::string label = "COM" + std::to_string(port) + (device.empty() ? "" : "   " + device);
        UiSetRingItemLabel(panelMain, RING_CONNECT, port, label);
    }
}

int MAIN_NUM_IP_Callback(int, int, int event, void*, int, int) {
    return event == EVENT_MOUSE_WHEEL ? 1 : 0;
}
