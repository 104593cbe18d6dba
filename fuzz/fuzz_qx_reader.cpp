// Feeds arbitrary datagrams to the gateway reader through a socket played from the input, as the
// command queue's read step would take them: from the gateway or from strangers, of any length.
// Input: one byte of receive flags, then datagrams, each as one origin byte (bit 0: the gateway's
// address, bit 1: the gateway's port), a 16-bit little-endian length and the bytes.
// The reader must never deliver anything but a checked 31-byte frame from the gateway, must read
// no more than its bound per step, and must not read past a buffer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "ether/qx_frame.h"
#include "ether/udp_socket.h"
#include "hmi/hmi_queue.h"
#include "platform/udp.h"
#include "records/rec_crc.h"
#include "shell/shell_cmdline.h"

// What the reader needs of the modules above it, played here.
uint8_t CqDataChannel() {
    return CQ_CHANNEL_UDP;
}
uint8_t ubMcFlag[2];
uint8_t ubMcFlag1;
uint32_t udUdpPortSource;
uint32_t udUdpPortDestination = 0xC000;

void HmiLog(const char*, ...) {}

namespace {

constexpr const char* kGateway = "192.168.1.200";
constexpr const char* kStranger = "192.168.1.99";
constexpr uint16_t kStrangerPort = 0xC001;

struct FuzzDatagram {
    std::vector<uint8_t> bytes;
    bool bGatewayAddress;
    bool bGatewayPort;
};

std::vector<FuzzDatagram> fuzzQueue;
size_t fuzzNext;
size_t fuzzReadsThisStep;
const FuzzDatagram* fuzzLastRead;

}  // namespace

bool PlatformUdpLocalAddresses(std::vector<std::string>& addresses) {
    addresses = {"10.0.0.5", "192.168.1.20"};
    return true;
}
std::string PlatformUdpHostName() {
    return "fuzz";
}
int PlatformUdpOpen() {
    return 0;
}
int PlatformUdpBind(const std::string&, uint16_t) {
    return 0;
}
int PlatformUdpSend(const std::string&, uint16_t, const uint8_t*, int) {
    return 0;
}
int PlatformUdpPendingSize() {
    return fuzzNext < fuzzQueue.size() ? static_cast<int>(fuzzQueue[fuzzNext].bytes.size()) : -1;
}
// As a datagram socket does: the datagram leaves the queue, cut to the buffer.
int PlatformUdpRead(uint8_t* buffer, int capacity, std::string& senderAddress, uint16_t& senderPort) {
    if (fuzzNext >= fuzzQueue.size()) {
        return -1;
    }
    const FuzzDatagram& d = fuzzQueue[fuzzNext++];
    ++fuzzReadsThisStep;
    fuzzLastRead = &d;
    const int n = static_cast<int>(d.bytes.size()) < capacity ? static_cast<int>(d.bytes.size()) : capacity;
    if (n > 0) {
        std::memcpy(buffer, d.bytes.data(), static_cast<size_t>(n));
    }
    senderAddress = d.bGatewayAddress ? kGateway : kStranger;
    senderPort = d.bGatewayPort ? static_cast<uint16_t>(udUdpPortDestination) : kStrangerPort;
    return n;
}
void PlatformUdpClose() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        std::snprintf(chUdpEthCompIpAdress, sizeof(chUdpEthCompIpAdress), "192.168.");
        return UdpStartup(kGateway) == 0;
    }();
    if (!started || size == 0) {
        return 0;
    }
    ubMcFlag[0] = (data[0] & 1) ? MCF_SDO_RX0 : 0;
    ubMcFlag1 = (data[0] & 2) ? MCF_SDO_RX1 : 0;
    ubMcFlag[1] = (data[0] & 4) ? MCF_SDO_RX2 : 0;
    fuzzQueue.clear();
    fuzzNext = 0;
    size_t at = 1;
    while (at + 3 <= size) {
        FuzzDatagram d;
        d.bGatewayAddress = (data[at] & 1) != 0;
        d.bGatewayPort = (data[at] & 2) != 0;
        size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        length = length < size - at ? length : size - at;
        d.bytes.assign(data + at, data + at + length);
        at += length;
        fuzzQueue.push_back(std::move(d));
    }
    // Every step reads at least one datagram while any waits, so this ends.
    while (fuzzNext < fuzzQueue.size()) {
        fuzzReadsThisStep = 0;
        fuzzLastRead = nullptr;
        CqCanMsgRecord message{};
        const uint8_t result = QxEtherReadCRC16Data(message);
        if (fuzzReadsThisStep == 0 || fuzzReadsThisStep > static_cast<size_t>(QX_READS_PER_STEP)) {
            __builtin_trap();
        }
        if (result == QX_READ_OK) {
            const FuzzDatagram& d = *fuzzLastRead;
            if (!d.bGatewayAddress || !d.bGatewayPort || d.bytes.size() != QX_CAN_FRAME_LEN ||
                CRC16calculation(d.bytes.data(), 29) !=
                    static_cast<uint16_t>(d.bytes[29] | (d.bytes[30] << 8)) ||
                message.ubCanLen > 15 || std::memcmp(d.bytes.data() + 21, message.ubCanData, 8) != 0) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
