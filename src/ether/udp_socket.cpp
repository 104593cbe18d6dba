#include "ether/udp_socket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hmi/hmi_queue.h"
#include "platform/udp.h"
#include "shell/shell_cmdline.h"

char ubIpAddr[20][16];
uint8_t ubIpAddrCounter;
char chUdpEthCompIpAdress[16];
char chUdpEthDestIpAdress[16];
char chUdpEthSrcIpAdress[16];
uint8_t ubUdpEthDestIp[4];
uint8_t ubUdpEthSrcIp[4];
uint32_t udUdpEthDestIp_DWORD;
uint32_t udUdpEthSrcIp_DWORD;

namespace {

bool udpOpen;

// Dotted text into octets (last octet first) and one number (first octet on top).
void UdpConvertAddress(const char* text, uint8_t octets[4], uint32_t& dword) {
    const char* p = text;
    dword = 0;
    for (int i = 3; i >= 0; --i) {
        octets[i] = static_cast<uint8_t>(std::atoi(p));
        dword |= static_cast<uint32_t>(octets[i]) << (8 * i);
        const char* dot = std::strchr(p, '.');
        p = dot != nullptr ? dot + 1 : p + std::strlen(p);
    }
}

uint16_t UdpDestinationPort() {
    return static_cast<uint16_t>(udUdpPortDestination & 0xFFFF);
}

}  // namespace

int16_t UdpStartup(const char* gateway) {
    std::vector<std::string> addresses;
    if (!PlatformUdpLocalAddresses(addresses)) {
        return -1;
    }
    return UdpStartupWith(gateway, addresses);
}

int UdpChooseLocalAddress(const std::vector<std::string>& localAddresses) {
    int chosen = -1;
    ubIpAddrCounter = 0;
    for (const std::string& address : localAddresses) {
        if (ubIpAddrCounter >= UDP_MAX_LOCAL_ADDRESSES) {
            break;
        }
        std::snprintf(ubIpAddr[ubIpAddrCounter], sizeof(ubIpAddr[0]), "%s", address.c_str());
        char line[64];
        std::snprintf(line, sizeof(line), "LAN %2d       %s \n", ubIpAddrCounter + 1, ubIpAddr[ubIpAddrCounter]);
        HmiLog("%s", line);
        // The prefix is looked for anywhere in the line, as the operator reads it.
        if (chosen < 0 && std::strstr(line, chUdpEthCompIpAdress) != nullptr) {
            chosen = ubIpAddrCounter;
        }
        ++ubIpAddrCounter;
    }
    if (chosen < 0) {
        HmiLog("ERROR:       LAN Host %sxx.xx not found ! \n", chUdpEthCompIpAdress);
    }
    return chosen;
}

int16_t UdpStartupWith(const char* gateway, const std::vector<std::string>& localAddresses) {
    UdpShutdown();
    if (PlatformUdpOpen() != 0) {
        return -1;
    }
    HmiLog("UDP Ethernet connection\n");
    HmiLog("Hostname:    %s \n", PlatformUdpHostName().c_str());
    const int chosen = UdpChooseLocalAddress(localAddresses);
    if (chosen < 0) {
        PlatformUdpClose();
        return 1;
    }
    HmiLog("Selected LAN %s \n", ubIpAddr[chosen]);
    HmiLog("\n");
    std::snprintf(chUdpEthSrcIpAdress, sizeof(chUdpEthSrcIpAdress), "%s", ubIpAddr[chosen]);
    if (gateway != chUdpEthDestIpAdress) {
        std::snprintf(chUdpEthDestIpAdress, sizeof(chUdpEthDestIpAdress), "%s", gateway);
    }
    UdpConvertAddress(chUdpEthDestIpAdress, ubUdpEthDestIp, udUdpEthDestIp_DWORD);
    return UdpBind(static_cast<uint8_t>(chosen));
}

int16_t UdpBind(uint8_t index) {
    std::snprintf(chUdpEthSrcIpAdress, sizeof(chUdpEthSrcIpAdress), "%s", ubIpAddr[index % 20]);
    UdpConvertAddress(chUdpEthSrcIpAdress, ubUdpEthSrcIp, udUdpEthSrcIp_DWORD);
    const int result = PlatformUdpBind(chUdpEthSrcIpAdress, static_cast<uint16_t>(udUdpPortSource & 0xFFFF));
    if (result != 0 && result != PLATFORM_UDP_ADDRESS_IN_USE) {
        PlatformUdpClose();
        return static_cast<int16_t>(result);
    }
    udpOpen = true;
    return 0;
}

uint8_t UdpSend(const uint8_t* buffer, uint16_t length) {
    return PlatformUdpSend(chUdpEthDestIpAdress, UdpDestinationPort(), buffer, length) == 0 ? 0 : 1;
}

uint8_t UdpReceive(uint8_t* buffer, uint16_t& received, uint16_t wanted) {
    received = 0;
    for (;;) {
        const int pending = PlatformUdpPendingSize();
        if (pending < 0) {
            return 0;
        }
        std::string sender;
        uint16_t port = 0;
        if (pending < wanted) {
            // Too short to be the reply: read and drop it so it cannot block the socket.
            uint8_t scrap[16];
            PlatformUdpRead(scrap, sizeof(scrap), sender, port);
            return 0;
        }
        const int n = PlatformUdpRead(buffer, wanted, sender, port);
        if (n < 0 || pending > wanted) {
            return 1;
        }
        // Only the gateway may answer; datagrams from anyone else are dropped unread.
        if (sender != chUdpEthDestIpAdress) {
            continue;
        }
        received = static_cast<uint16_t>(n);
        return 0;
    }
}

void UdpShutdown() {
    PlatformUdpClose();
    udpOpen = false;
}

bool UdpIsOpen() {
    return udpOpen;
}
