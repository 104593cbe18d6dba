// The datagram socket over loopback, against a peer end of the test's own: what waits is seen
// whole and at once, the sender is reported, a taken port is told apart. Loopback delivers a
// datagram during the send on Linux; the bounded wait only covers a system that does not.

#include "platform/udp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class UdpLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        peer.open(asio::ip::udp::v4());
        peer.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
        // A port nobody holds: the system's choice, given back at once.
        asio::ip::udp::socket probe(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
        ownPort = probe.local_endpoint().port();
        probe.close();
        ASSERT_EQ(PlatformUdpOpen(), 0);
        ASSERT_EQ(PlatformUdpBind("127.0.0.1", ownPort), 0);
    }
    void TearDown() override { PlatformUdpClose(); }

    void FarSend(const Bytes& bytes) {
        peer.send_to(asio::buffer(bytes), {asio::ip::make_address_v4("127.0.0.1"), ownPort});
    }
    int PendingSoon() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int size = PlatformUdpPendingSize();
        while (size < 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
            size = PlatformUdpPendingSize();
        }
        return size;
    }

    asio::io_context io;
    asio::ip::udp::socket peer{io};
    uint16_t ownPort = 0;
};

TEST_F(UdpLoopback, DatagramsArriveWholeWithTheirSender) {
    EXPECT_EQ(PlatformUdpPendingSize(), -1);  // nothing waits: no wait either
    uint8_t buffer[64] = {};
    std::string sender;
    uint16_t senderPort = 0;
    EXPECT_EQ(PlatformUdpRead(buffer, sizeof buffer, sender, senderPort), -1);

    FarSend({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    FarSend({});
    FarSend(Bytes(40, 0x5A));
    ASSERT_EQ(PendingSoon(), 12);
    EXPECT_EQ(PlatformUdpPendingSize(), 12);  // asking again takes nothing off
    EXPECT_EQ(PlatformUdpRead(buffer, sizeof buffer, sender, senderPort), 12);
    EXPECT_EQ(Bytes(buffer, buffer + 12), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(sender, "127.0.0.1");
    EXPECT_EQ(senderPort, peer.local_endpoint().port());
    // An empty datagram is one datagram, of size 0.
    ASSERT_EQ(PendingSoon(), 0);
    EXPECT_EQ(PlatformUdpRead(buffer, sizeof buffer, sender, senderPort), 0);
    // A read shorter than the datagram takes it all off the socket.
    ASSERT_EQ(PendingSoon(), 40);
    EXPECT_EQ(PlatformUdpRead(buffer, 4, sender, senderPort), 4);
    EXPECT_EQ(PlatformUdpPendingSize(), -1);
}

TEST_F(UdpLoopback, SendsReachTheFarEndAndATakenPortIsTold) {
    const uint8_t request[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(PlatformUdpSend("127.0.0.1", peer.local_endpoint().port(), request, 5), 0);
    uint8_t got[16] = {};
    asio::ip::udp::endpoint from;
    EXPECT_EQ(peer.receive_from(asio::buffer(got), from), 5u);
    EXPECT_EQ(from.port(), ownPort);
    EXPECT_EQ(Bytes(got, got + 5), Bytes(request, request + 5));
    EXPECT_EQ(PlatformUdpSend("not an address", 1, request, 5), -1);

    PlatformUdpClose();
    ASSERT_EQ(PlatformUdpOpen(), 0);
    EXPECT_EQ(PlatformUdpBind("127.0.0.1", peer.local_endpoint().port()), PLATFORM_UDP_ADDRESS_IN_USE);
}

TEST(UdpHost, ListsItsLoopbackAddressAndHasAName) {
    std::vector<std::string> addresses;
    ASSERT_TRUE(PlatformUdpLocalAddresses(addresses));
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_FALSE(PlatformUdpHostName().empty());
}

// One reading of an address on every system: Winsock's own parser takes short forms.
TEST(UdpAddress, OnlyFourDecimalOctetsAreAnAddress) {
    const struct {
        const char* text;
        bool valid;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", true, 0x7F000001u},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, ~0u},
        {"192.168.010.7", true, 0xC0A80A07u},
        {"127.0.0", false, 0},
        {"10.1", false, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.", false, 0},
        {"1..2.3", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"1.2.3.0004", false, 0},
        {"::1", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t address = 0xDEADBEEFu;
        EXPECT_EQ(PlatformUdpParseIpv4(c.text, address), c.valid);
        EXPECT_EQ(address, c.valid ? c.address : 0xDEADBEEFu);
    }
    EXPECT_EQ(PlatformUdpBind("127.0.0", 0), -1);
    ASSERT_EQ(PlatformUdpOpen(), 0);
    EXPECT_EQ(PlatformUdpBind("127.0.0", 0), -1);
    EXPECT_EQ(PlatformUdpBind("127.0.0.1", 0), 0);
    PlatformUdpClose();
}

}  // namespace
