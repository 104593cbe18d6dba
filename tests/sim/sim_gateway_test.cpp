// The node behind its Ethernet gateway, byte for byte on loopback. The PC is a plain UDP socket
// at 127.0.0.2 and the gateway listens at 127.0.0.1, so the two address fields differ. The node's
// clock is driven by hand; only the datagrams' way through the loopback is waited for, bounded.

#include "sim/sim_gateway.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "sim_harness.h"

namespace {

constexpr uint8_t kGatewayAddress[4] = {1, 0, 0, 127};  // 127.0.0.1, fourth octet first

struct BadFrame {
    const char* what;
    Bytes frame;
};

// Waits up to ms for a datagram to reach the socket.
bool SocketWait(asio::ip::udp::socket& socket, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::error_code error;
    while (socket.available(error) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    return socket.available(error) > 0;
}

// A non-blocking socket bound to address, port chosen by the system; null when that fails.
std::unique_ptr<asio::ip::udp::socket> OpenSocket(asio::io_context& io, const char* address) {
    auto socket = std::make_unique<asio::ip::udp::socket>(io);
    std::error_code error;
    socket->open(asio::ip::udp::v4(), error);
    if (!error) {
        socket->bind(asio::ip::udp::endpoint(asio::ip::make_address_v4(address), 0), error);
    }
    if (!error) {
        socket->non_blocking(true, error);
    }
    return error ? nullptr : std::move(socket);
}

// The address the socket's datagrams leave from, as a peer at 127.0.0.1 sees it; 0 when none
// arrives.
uint32_t SocketSendsFrom(asio::io_context& io, asio::ip::udp::socket& socket) {
    const auto peer = OpenSocket(io, "127.0.0.1");
    std::error_code error;
    const uint8_t probe = 0;
    if (!peer || socket.send_to(asio::buffer(&probe, 1), peer->local_endpoint(), 0, error) != 1 ||
        !SocketWait(*peer, 2000)) {
        return 0;
    }
    uint8_t byte = 0;
    asio::ip::udp::endpoint from;
    peer->receive_from(asio::buffer(&byte, 1), from, 0, error);
    return error ? 0 : from.address().to_v4().to_uint();
}

class SimGatewayTest : public ::testing::Test {
protected:
    void Start(const SimNodeConfig& config, const std::vector<uint8_t>& moreNodes = {}) {
        node_ = SimNodeCreate(config);
        SimNodeSetTrace(*node_, true);
        nodes_ = {node_.get()};
        for (const uint8_t number : moreNodes) {
            SimNodeConfig other = config;
            other.ubNodeNo = number;
            more_.push_back(SimNodeCreate(other));
            nodes_.push_back(more_.back().get());
        }
        ASSERT_EQ(SimGatewayOpen(gateway_, "127.0.0.1", 0), 0) << gateway_.error;
        // Wine 8 binds a datagram socket to an address that no interface holds (127.0.0.2 on
        // loopback) as 0.0.0.0, so its datagrams leave from 127.0.0.1: there the PC takes
        // 127.0.0.1 as well. Linux and Windows send from 127.0.0.2.
        pc_ = OpenSocket(io_, "127.0.0.2");
        ASSERT_TRUE(pc_);
        if (SocketSendsFrom(io_, *pc_) != 0x7F000002u) {
            pc_ = OpenSocket(io_, "127.0.0.1");
            ASSERT_TRUE(pc_);
        }
        RecPutLe32(pcAddress_, pc_->local_endpoint().address().to_v4().to_uint());
    }

    Bytes CanFrame(uint16_t type, uint16_t id, const Payload& data) const {
        return GatewayCanFrame(type, pcAddress_, kGatewayAddress, id, data);
    }

    Bytes BlockFrame(const Bytes& block) const {
        return GatewayBlockFrame(pcAddress_, kGatewayAddress, block);
    }

    std::vector<BadFrame> BadFrames() const;

    // The sender and receiver fields of a frame from the PC, and of one to it.
    Bytes PcToGateway() const {
        return {pcAddress_[0], pcAddress_[1], pcAddress_[2], pcAddress_[3], 1, 0, 0, 127};
    }
    Bytes GatewayToPc() const {
        return {1, 0, 0, 127, pcAddress_[0], pcAddress_[1], pcAddress_[2], pcAddress_[3]};
    }

    void TearDown() override {
        pc_.reset();
        SimGatewayClose(gateway_);
        if (HasFailure() && node_) {
            for (const std::string& line : SimNodeTrace(*node_)) {
                std::printf("  %s\n", line.c_str());
            }
        }
    }

    void Poll(uint32_t nowMs) {
        SimGatewayPollNodes(nodes_.data(), static_cast<int>(nodes_.size()), gateway_, nowMs);
    }

    // Sends one datagram to the gateway and lets the gateway take it.
    void Send(const Bytes& frame) {
        const asio::ip::udp::endpoint to(asio::ip::make_address_v4("127.0.0.1"), gateway_.uwPort);
        ASSERT_EQ(pc_->send_to(asio::buffer(frame), to), frame.size());
        ASSERT_TRUE(SimGatewayWait(gateway_, 2000));
        Poll(now_);
    }

    // The node's clock runs up to ms, 2 ms at a time, until a datagram reaches the PC.
    std::optional<Bytes> Receive(uint32_t ms = 200) {
        for (uint32_t waited = 0; waited <= ms; waited += 2) {
            Poll(now_ += 2);
            if (PcWait(1)) {
                uint8_t buffer[1024];
                asio::ip::udp::endpoint from;
                std::error_code error;
                const size_t n = pc_->receive_from(asio::buffer(buffer), from, 0, error);
                EXPECT_EQ(from.port(), gateway_.uwPort);
                EXPECT_EQ(from.address().to_v4().to_uint(), 0x7F000001u);
                return error ? std::nullopt : std::optional<Bytes>(Bytes(buffer, buffer + n));
            }
        }
        return std::nullopt;
    }

    // Waits up to ms for a datagram to reach the PC's socket.
    bool PcWait(int ms) { return SocketWait(*pc_, ms); }

    std::optional<Bytes> Exchange(const Bytes& frame) {
        Send(frame);
        return Receive();
    }

    // Runs the node's clock on, as the PC does between requests.
    void Wait(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 2) {
            Poll(now_ += 2);
        }
    }

    SimNodePtr node_;
    std::vector<SimNodePtr> more_;  // further nodes on the gateway's bus
    std::vector<SimNode*> nodes_;
    SimGateway gateway_;
    asio::io_context io_;
    std::unique_ptr<asio::ip::udp::socket> pc_;  // the PC's end, at 127.0.0.2
    uint8_t pcAddress_[4] = {};                  // its address, fourth octet first
    uint32_t now_ = 0;
};

SimNodeConfig BootNode(uint8_t nodeNo) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.ubNodeNo = nodeNo;
    config.bStartInBoot = true;
    config.cpu[0].uwBootMajor = 42;
    config.cpu[0].uwBootMinor = 7;
    config.cpu[0].ubBlockUnits = 1;
    return config;
}

TEST_F(SimGatewayTest, RequestFrameIsAnsweredWithTheAddressesExchanged) {
    Start(BootNode(5));
    const Bytes request = CanFrame(0x0019, 0x605, Function(0, 0x0A));
    ASSERT_EQ(request.size(), 31u);
    EXPECT_EQ(Bytes(request.begin() + 7, request.begin() + 15), PcToGateway());
    EXPECT_EQ(request[19], 0x05);
    EXPECT_EQ(request[20], 0x06);

    const auto answer = Exchange(request);
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->size(), 31u);
    const uint8_t* a = answer->data();
    EXPECT_EQ(std::string(a, a + 5), "QXCAN");
    EXPECT_EQ(Le16(a + 5), 0x001A);
    EXPECT_EQ(Bytes(a + 7, a + 15), GatewayToPc());
    EXPECT_EQ(Bytes(a + 15, a + 19), (Bytes{1, 1, 0, 8}));
    EXPECT_EQ(Le16(a + 19), 0x585);
    EXPECT_EQ(a[21], 0xC0);
    EXPECT_EQ(Le16(a + 27), 42);  // bootloader revision number in data bytes 6-7
    EXPECT_TRUE(GatewayCheckOk(a));
    EXPECT_EQ(gateway_.udFramesIn, 1u);
    EXPECT_EQ(gateway_.udFramesOut, 1u);
}

TEST_F(SimGatewayTest, SdoFramesAreAnsweredAsSdoAndRequestsAfterTheSwitchAsRequests) {
    SimNodeConfig config = BootNode(17);
    config.bStartInBoot = false;  // the application runs and speaks SDO
    Start(config);

    const auto read = Exchange(CanFrame(0x0012, 0x611, {0x40, 0x00, 0x20, 0x00, 0, 0, 0, 0}));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 31u);
    EXPECT_EQ(Le16(read->data() + 5), 0x0013);
    EXPECT_EQ(Le16(read->data() + 19), 0x591);
    EXPECT_EQ(read->at(21), 0x4B);
    EXPECT_TRUE(GatewayCheckOk(read->data()));

    const auto write = Exchange(CanFrame(0x0012, 0x611, {0x2B, 0x00, 0x20, 0x00, 0xA0, 0, 0, 0}));
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(Le16(write->data() + 5), 0x0013);
    EXPECT_EQ(write->at(21), 0x60);

    Wait(300);  // the application restarts into its bootloader
    const auto probe = Exchange(CanFrame(0x0019, 0x611, Function(0, 0x0A)));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(Le16(probe->data() + 5), 0x001A);
    EXPECT_EQ(probe->at(21), 0xC0);
}

TEST_F(SimGatewayTest, BlockFrameFillsTheBufferAtOnce) {
    Start(BootNode(5));
    const auto announced = Exchange(CanFrame(0x0019, 0x605, Request(0x33, 0, 256)));
    ASSERT_TRUE(announced.has_value());
    ASSERT_EQ(announced->at(21), 0xB3);

    Bytes block(256);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    const Bytes frame = BlockFrame(block);
    ASSERT_EQ(frame.size(), 276u);
    Send(frame);
    EXPECT_FALSE(Receive(20).has_value());  // a block is not answered

    const auto check = Exchange(CanFrame(0x0019, 0x605, Function(0, 0x0C, 0x0100)));
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->at(21), 0xC0);
    EXPECT_EQ(Le16(check->data() + 25), CRC16calculation(block.data(), 256));
    EXPECT_EQ(gateway_.udIgnored, 0u);
}

// Three nodes on one gateway: each request reaches the node it names and only that one, and a
// block goes to the node that announced it.
TEST_F(SimGatewayTest, SeveralNodesEachAnswerTheirOwnRequests) {
    Start(BootNode(17), {33, 49});
    for (const uint16_t node : {17, 33, 49}) {
        SCOPED_TRACE(node);
        const auto answer =
            Exchange(CanFrame(0x0019, static_cast<uint16_t>(0x600 + node), Function(0, 0x0A)));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(Le16(answer->data() + 19), 0x580 + node);
        EXPECT_EQ(answer->at(21), 0xC0);
        EXPECT_FALSE(Receive(20).has_value());  // no other node answered as well
    }
    EXPECT_FALSE(Exchange(CanFrame(0x0019, 0x605, Function(0, 0x0A))).has_value());  // no node 5

    const auto announced = Exchange(CanFrame(0x0019, 0x621, Request(0x33, 0, 256)));
    ASSERT_TRUE(announced.has_value());
    ASSERT_EQ(announced->at(21), 0xB3);
    const Bytes block(256, 0x5A);
    Send(BlockFrame(block));
    const auto check33 = Exchange(CanFrame(0x0019, 0x621, Function(0, 0x0C, 0x0100)));
    const auto check17 = Exchange(CanFrame(0x0019, 0x611, Function(0, 0x0C, 0x0100)));
    ASSERT_TRUE(check33.has_value());
    ASSERT_TRUE(check17.has_value());
    EXPECT_EQ(Le16(check33->data() + 25), CRC16calculation(block.data(), 256));
    EXPECT_NE(Le16(check17->data() + 25), Le16(check33->data() + 25));

    const std::vector<std::pair<SimNode*, uint32_t>> expected{
        {nodes_[0], 3}, {nodes_[1], 3}, {nodes_[2], 1}};  // node 17 also saw the one for node 5
    for (const auto& [node, telegrams] : expected) {
        SimNodeDump dump;
        SimNodeGetDump(*node, dump);
        SCOPED_TRACE(dump.ubNodeNo);
        EXPECT_EQ(dump.udTelegramsIn, telegrams);
        EXPECT_EQ(dump.cpu[0].udRequests[0x33], node == nodes_[1] ? 1u : 0u);
    }
}

std::vector<BadFrame> SimGatewayTest::BadFrames() const {
    const Bytes good = CanFrame(0x0019, 0x605, Function(0, 0x0A));
    std::vector<BadFrame> cases;
    Bytes f = good;
    f[29] ^= 0x01;
    cases.push_back({"wrong check", f});
    f = good;
    f[4] = 'M';
    GatewaySeal(f);
    cases.push_back({"foreign tag", f});
    f = good;
    f[5] = 0x1A;  // type 0x001A
    GatewaySeal(f);
    cases.push_back({"a gateway's own type", f});
    f = good;
    f[7] = 9;  // from 127.0.0.9, but the datagram comes from the PC
    GatewaySeal(f);
    cases.push_back({"another sender", f});
    f = good;
    f[11] = 9;  // for 127.0.0.9
    GatewaySeal(f);
    cases.push_back({"another receiver", f});
    f = Bytes(good.begin(), good.end() - 1);
    GatewaySeal(f);
    cases.push_back({"30 bytes", f});
    f = good;
    f.push_back(0);
    GatewaySeal(f);
    cases.push_back({"32 bytes", f});
    cases.push_back({"block of 513 bytes", BlockFrame(Bytes(513, 0x11))});
    return cases;
}

TEST_F(SimGatewayTest, FramesThatAreNotForTheGatewayAreIgnored) {
    Start(BootNode(5));
    uint32_t ignored = 0;
    for (const BadFrame& bad : BadFrames()) {
        SCOPED_TRACE(bad.what);
        Send(bad.frame);
        EXPECT_EQ(gateway_.udIgnored, ++ignored);
        EXPECT_FALSE(Receive(50).has_value());
    }
    EXPECT_EQ(gateway_.udFramesIn, 0u);
    SimNodeDump dump;
    SimNodeGetDump(*node_, dump);
    EXPECT_EQ(dump.udTelegramsIn, 0u);
    // The gateway still serves a good frame afterwards.
    const auto answer = Exchange(CanFrame(0x0019, 0x605, Function(0, 0x0A)));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->at(21), 0xC0);
}

// Corruption changes one byte of the answer's frame after its check: the PC sees a frame of the
// right length whose check fails. Off, every answer is whole.
TEST_F(SimGatewayTest, CorruptedAnswersFailTheirCheck) {
    for (const uint16_t permille : {uint16_t{0}, uint16_t{1000}}) {
        SCOPED_TRACE(::testing::Message() << permille << " per mille");
        Start(BootNode(5));
        SimFaults faults;
        faults.uwCorruptPermille = permille;
        SimNodeSetFaults(*node_, faults);
        for (int i = 0; i < 5; ++i) {
            const auto answer = Exchange(CanFrame(0x0019, 0x605, Function(0, 0x0A)));
            ASSERT_TRUE(answer.has_value());
            ASSERT_EQ(answer->size(), 31u);
            EXPECT_EQ(GatewayCheckOk(answer->data()), permille == 0);
        }
        EXPECT_EQ(gateway_.udCorrupted, permille == 0 ? 0u : 5u);
        EXPECT_EQ(gateway_.udFramesOut, 5u);
        pc_.reset();
        SimGatewayClose(gateway_);
        gateway_ = SimGateway{};
    }
}

TEST(SimGateway, RefusesAnAddressThatIsNotOneHost) {
    SimGateway gateway;
    for (const char* address : {"0.0.0.0", "127.0.0", "255.255.255.255", "::1"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(SimGatewayOpen(gateway, address, 0), -1);
        EXPECT_EQ(gateway.error, "not one IPv4 host address");
        EXPECT_FALSE(gateway.socket);
    }
}

// A port another socket holds is refused with the reason, on every system.
TEST(SimGateway, RefusesAPortInUse) {
    SimGateway first;
    ASSERT_EQ(SimGatewayOpen(first, "127.0.0.1", 0), 0) << first.error;
    SimGateway second;
    EXPECT_EQ(SimGatewayOpen(second, "127.0.0.1", first.uwPort), -1);
    EXPECT_EQ(second.error, "address already in use");
    EXPECT_FALSE(second.socket);
    SimGatewayClose(first);
}

}  // namespace
