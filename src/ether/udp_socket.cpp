#include "ether/udp_socket.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ether/udp_internal.h"
#include "platform/udp.h"
#include "records/rec_text.h"

uint8_t ubUdpEthDestIp[4];
uint8_t ubUdpEthSrcIp[4];
uint32_t udUdpEthDestIp_DWORD;
uint32_t udUdpEthSrcIp_DWORD;

namespace {

char ubIpAddr[20][16];
uint8_t ubIpAddrCounter;
char chUdpEthCompIpAdress[16];
char chUdpEthDestIpAdress[16];
char chUdpEthSrcIpAdress[16];
UdpPortsRecord udpPorts;
bool udpOpen;

void UdpLog(std::vector<std::string>& log, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log.push_back(RecFormatV(format, args));
    va_end(args);
}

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
    return static_cast<uint16_t>(udpPorts.udDestination & 0xFFFF);
}

bool UdpFromGateway(const std::string& sender, uint16_t port) {
    uint8_t octets[4];
    uint32_t address = 0;
    UdpConvertAddress(sender.c_str(), octets, address);
    return address == udUdpEthDestIp_DWORD && port == UdpDestinationPort();
}

// 127.x.x.x, by its first octet.
bool UdpIsLoopback(const char* text) {
    return std::strncmp(text, "127.", 4) == 0;
}

// The dotted address, its number and octets, and its prefix: up to and with the second dot.
void UdpSetGateway(const char* gateway) {
    if (gateway != chUdpEthDestIpAdress) {
        std::snprintf(chUdpEthDestIpAdress, sizeof(chUdpEthDestIpAdress), "%s", gateway);
    }
    UdpConvertAddress(chUdpEthDestIpAdress, ubUdpEthDestIp, udUdpEthDestIp_DWORD);
    const char* dot = std::strchr(chUdpEthDestIpAdress, '.');
    dot = dot != nullptr ? std::strchr(dot + 1, '.') : nullptr;
    const size_t length = dot != nullptr ? static_cast<size_t>(dot + 1 - chUdpEthDestIpAdress)
                                         : std::strlen(chUdpEthDestIpAdress);
    std::snprintf(chUdpEthCompIpAdress, sizeof(chUdpEthCompIpAdress), "%.*s", static_cast<int>(length),
                  chUdpEthDestIpAdress);
}

}  // namespace

int16_t UdpStartup(const char* gateway, const UdpPortsRecord& ports, std::vector<std::string>& log) {
    UdpSetGateway(gateway);
    std::vector<std::string> addresses;
    if (!PlatformUdpLocalAddresses(addresses)) {
        return -1;
    }
    return UdpStartupWith(gateway, ports, addresses, log);
}

int UdpChooseLocalAddress(const char* prefix, const std::vector<std::string>& localAddresses,
                          std::vector<std::string>& log) {
    int chosen = -1;
    ubIpAddrCounter = 0;
    // A loopback address reaches only this host: it serves a gateway on loopback and no other.
    const bool gatewayOnLoopback = UdpIsLoopback(prefix);
    const size_t prefixLength = std::strlen(prefix);
    for (const std::string& address : localAddresses) {
        if (ubIpAddrCounter >= UDP_MAX_LOCAL_ADDRESSES) {
            break;
        }
        std::snprintf(ubIpAddr[ubIpAddrCounter], sizeof(ubIpAddr[0]), "%s", address.c_str());
        UdpLog(log, "LAN %2d       %s \n", ubIpAddrCounter + 1, ubIpAddr[ubIpAddrCounter]);
        // The prefix is the gateway's first two octets with their dots: it must start the address,
        // so that 110.1.2.3 is not taken for a gateway in 10.1.x.x.
        const char* text = ubIpAddr[ubIpAddrCounter];
        if (chosen < 0 && std::strncmp(text, prefix, prefixLength) == 0 &&
            (gatewayOnLoopback || !UdpIsLoopback(text))) {
            chosen = ubIpAddrCounter;
        }
        ++ubIpAddrCounter;
    }
    if (chosen < 0) {
        UdpLog(log, "ERROR:       LAN Host %sxx.xx not found ! \n", prefix);
    }
    return chosen;
}

int UdpLocalAddressCount() {
    return ubIpAddrCounter;
}

int16_t UdpStartupWith(const char* gateway, const UdpPortsRecord& ports,
                       const std::vector<std::string>& localAddresses, std::vector<std::string>& log) {
    UdpSetGateway(gateway);
    udpPorts = ports;
    UdpShutdown();
    if (PlatformUdpOpen() != 0) {
        return -1;
    }
    UdpLog(log, "UDP Ethernet connection\n");
    UdpLog(log, "Hostname:    %s \n", PlatformUdpHostName().c_str());
    const int chosen = UdpChooseLocalAddress(chUdpEthCompIpAdress, localAddresses, log);
    if (chosen < 0) {
        PlatformUdpClose();
        return 1;
    }
    UdpLog(log, "Selected LAN %s \n", ubIpAddr[chosen]);
    UdpLog(log, "\n");
    return UdpBind(static_cast<uint8_t>(chosen));
}

int16_t UdpBind(uint8_t index) {
    // Only an address of the list can be bound; an index past it is a caller's error, not a wrap.
    if (index >= ubIpAddrCounter) {
        PlatformUdpClose();
        udpOpen = false;
        return UDP_BAD_INDEX;
    }
    std::snprintf(chUdpEthSrcIpAdress, sizeof(chUdpEthSrcIpAdress), "%s", ubIpAddr[index]);
    UdpConvertAddress(chUdpEthSrcIpAdress, ubUdpEthSrcIp, udUdpEthSrcIp_DWORD);
    const int result =
        PlatformUdpBind(chUdpEthSrcIpAdress, static_cast<uint16_t>(udpPorts.udSource & 0xFFFF));
    if (result != 0 && result != PLATFORM_UDP_ADDRESS_IN_USE) {
        PlatformUdpClose();
        udpOpen = false;
        return static_cast<int16_t>(result);
    }
    udpOpen = true;
    return 0;
}

uint8_t UdpSend(const uint8_t* buffer, uint16_t length) {
    return PlatformUdpSend(chUdpEthDestIpAdress, UdpDestinationPort(), buffer, length) == 0 ? 0 : 1;
}

bool UdpPending() {
    return PlatformUdpPendingSize() >= 0;
}

uint8_t UdpReceive(uint8_t* buffer, uint16_t& received, uint16_t wanted) {
    received = 0;
    const int pending = PlatformUdpPendingSize();
    if (pending < 0) {
        return 0;
    }
    std::string sender;
    uint16_t port = 0;
    if (pending != wanted) {
        // Not the size asked for: read only a few bytes, which takes the datagram off the socket,
        // so a flood of such datagrams costs no copy and cannot block the reply behind it.
        uint8_t scrap[16];
        if (PlatformUdpRead(scrap, sizeof(scrap), sender, port) < 0) {
            return 1;
        }
        return pending > wanted && UdpFromGateway(sender, port) ? 1 : 0;
    }
    const int n = PlatformUdpRead(buffer, wanted, sender, port);
    if (n < 0) {
        return 1;
    }
    // Only the gateway answers, from the address and port the requests go to; anyone else's
    // datagram is dropped here, before its check is computed.
    if (n == wanted && UdpFromGateway(sender, port)) {
        received = static_cast<uint16_t>(n);
    }
    return 0;
}

void UdpShutdown() {
    PlatformUdpClose();
    udpOpen = false;
}

bool UdpIsOpen() {
    return udpOpen;
}

const char* UdpGatewayAddress() {
    return chUdpEthDestIpAdress;
}

const char* UdpGatewayPrefix() {
    return chUdpEthCompIpAdress;
}

uint32_t UdpGatewayNumber() {
    return udUdpEthDestIp_DWORD;
}

void UdpSetAddresses(const char* local, const char* gateway) {
    UdpSetGateway(gateway);
    std::snprintf(chUdpEthSrcIpAdress, sizeof(chUdpEthSrcIpAdress), "%s", local);
    UdpConvertAddress(chUdpEthSrcIpAdress, ubUdpEthSrcIp, udUdpEthSrcIp_DWORD);
}
