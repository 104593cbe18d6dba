// Feeds arbitrary datagrams to the gateway reader through a socket played from the input, as the
// command queue's read step would take them: from the gateway or from strangers, of any length.
// Input: one byte of receive flags (any of bits 0 to 2, one per SDO receive format: an SDO answer
// is awaited), then datagrams, each as one origin byte (bit 0: the gateway's address, bit 1: the
// gateway's port), a 16-bit little-endian length and the bytes.
// The reader must never deliver anything but a checked 31-byte frame from the gateway, must read
// no more than its bound per step, and must not read past a buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ether/qx_frame.h"
#include "ether/udp_socket.h"
#include "platform/udp.h"
#include "records/rec_crc.h"

namespace {

constexpr const char* kGateway = "192.168.1.200";
constexpr uint16_t kGatewayPort = 0xC000;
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
    senderPort = d.bGatewayPort ? kGatewayPort : kStrangerPort;
    return n;
}
void PlatformUdpClose() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        std::vector<std::string> lines;
        return UdpStartup(kGateway, {0, kGatewayPort}, lines) == 0;
    }();
    if (!started || size == 0) {
        return 0;
    }
    const bool sdoAnswer = (data[0] & 7) != 0;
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
        const uint8_t result = QxEtherReadCRC16Data(sdoAnswer, message);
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
