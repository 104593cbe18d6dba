#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "comqueue/cq_internal.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "ether/qx_frame.h"
#include "ether/udp_socket.h"
#include "hmi/hmi_queue.h"
#include "platform/udp.h"
#include "shell/shell_panels.h"
#include "support/headless_program.h"
#include "support/telegrams.h"

namespace {

// Repeats check until it holds or the deadline passes. The socket is real loopback UDP, which
// delivers at once; the deadline only bounds a machine that does not.
template <typename Check>
bool WaitUntil(Check check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Chooses as the startup does and logs the listed lines as its caller does.
int ChooseAndLog(const char* prefix, const std::vector<std::string>& addresses) {
    std::vector<std::string> lines;
    const int chosen = UdpChooseLocalAddress(prefix, addresses, lines);
    for (const std::string& line : lines) {
        HmiLog("%s", line.c_str());
    }
    return chosen;
}

class Ether : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestStartProgram());
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UdpSetAddresses("192.168.1.20", "192.168.1.200");
        CqSetDataChannel(CQ_CHANNEL_UDP);
    }
    // An answer as the gateway sends it: from the gateway to the PC.
    Bytes GatewayAnswer(uint16_t type, uint16_t identifier) const {
        return GatewayCanFrame(type, gateway_, pc_, identifier, {0x8A, 0, 1, 2, 3, 4, 5, 6});
    }
    // The addresses set above, fourth octet first.
    uint8_t pc_[4] = {20, 1, 168, 192};
    uint8_t gateway_[4] = {200, 1, 168, 192};
};

TEST_F(Ether, RequestFrameCarriesBothAddressesTheIdentifierAndItsCheck) {
    uint8_t frame[QX_CAN_FRAME_LEN];
    const uint8_t data[8] = {0x40, 0, 0x0A, 0, 0, 0, 0, 0};
    ASSERT_EQ(QxBuildCanFrame(frame, QX_TYPE_REQUEST, 0x605, data), 31);
    EXPECT_EQ(std::memcmp(frame, "QXCAN", 5), 0);
    EXPECT_EQ(frame[5], 0x19);
    EXPECT_EQ(frame[6], 0x00);
    const uint8_t addresses[8] = {20, 1, 168, 192, 200, 1, 168, 192};
    EXPECT_EQ(std::memcmp(frame + 7, addresses, 8), 0);
    EXPECT_EQ(frame[15], 1);
    EXPECT_EQ(frame[16], 1);
    EXPECT_EQ(frame[17], 0);
    EXPECT_EQ(frame[18], 8);
    EXPECT_EQ(frame[19], 0x05);
    EXPECT_EQ(frame[20], 0x06);
    EXPECT_EQ(std::memcmp(frame + 21, data, 8), 0);
    EXPECT_TRUE(GatewayCheckOk(frame));
}

TEST_F(Ether, BlockFramesHoldAtMost512Bytes) {
    std::vector<uint8_t> block(600, 0x5A);
    uint8_t frame[QX_HEADER_LEN + QX_MAX_BLOCK + 2];
    EXPECT_EQ(QxBuildBlockFrame(frame, sizeof(frame), block.data(), 256), 276);
    EXPECT_EQ(frame[5], 0x14);
    EXPECT_EQ(QxBuildBlockFrame(frame, sizeof(frame), block.data(), 512), 532);
    EXPECT_EQ(QxBuildBlockFrame(frame, sizeof(frame), block.data(), 513), -1);

    EXPECT_EQ(QxEtherWriteBlockData(block.data(), 600), 1)
        << "a block too long for a frame fails its element";
}

TEST_F(Ether, ReaderChecksSumTagAddressesAndType) {
    CqCanMsgRecord message{};
    auto good = GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x585);
    EXPECT_EQ(QxCheckCanFrame(good.data(), false, message), QX_READ_OK);
    EXPECT_EQ(message.udCanId, 0x585u);
    EXPECT_EQ(message.ubCanLen, 8);
    EXPECT_EQ(message.ubCanData[0], 0x8A);

    auto badSum = good;
    badSum[25] ^= 0x01;
    EXPECT_EQ(QxCheckCanFrame(badSum.data(), false, message), QX_READ_CRC_ERROR);

    const struct {
        const char* name;
        int offset;
    } foreign[] = {{"tag", 0}, {"sender", 7}, {"receiver", 12}};
    for (const auto& f : foreign) {
        auto frame = good;
        frame[f.offset] ^= 0x20;
        GatewaySeal(frame);
        EXPECT_EQ(QxCheckCanFrame(frame.data(), false, message), QX_READ_ERROR) << f.name;
    }

    auto sdoAnswer = GatewayAnswer(QX_TYPE_SDO_ANSWER, 0x591);
    EXPECT_EQ(QxCheckCanFrame(sdoAnswer.data(), false, message), QX_READ_ERROR);
    EXPECT_EQ(QxCheckCanFrame(sdoAnswer.data(), true, message), QX_READ_OK);
    EXPECT_EQ(QxCheckCanFrame(good.data(), true, message), QX_READ_ERROR);
}

// While an SDO answer is awaited, only an SDO answer is taken; otherwise only a bootloader answer.
TEST_F(Ether, SdoAnswersAreTakenOnlyWhileAwaited) {
    const auto sdoAnswer = GatewayAnswer(QX_TYPE_SDO_ANSWER, 0x591);
    const auto bootAnswer = GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x591);
    CqCanMsgRecord message{};
    EXPECT_EQ(QxCheckCanFrame(sdoAnswer.data(), true, message), QX_READ_OK);
    EXPECT_EQ(message.udCanId, 0x591u);
    EXPECT_EQ(QxCheckCanFrame(bootAnswer.data(), true, message), QX_READ_ERROR);
    EXPECT_EQ(QxCheckCanFrame(sdoAnswer.data(), false, message), QX_READ_ERROR);
}

// The prefix is the gateway's first two octets: it must start the address, and a loopback
// address serves only a gateway on loopback.
TEST_F(Ether, LocalAddressIsTheFirstStartingWithTheGatewayPrefix) {
    const struct {
        const char* prefix;
        std::vector<std::string> addresses;
        int chosen;
    } cases[] = {
        {"192.168.", {"10.0.0.5", "192.168.1.20"}, 1},
        {"10.1.", {"110.1.2.3", "10.1.0.7"}, 1},
        {"10.1.", {"110.1.2.3"}, -1},
        {"192.168.", {"192.168.10.5", "192.168.1.20"}, 0},
        {"127.0.", {"10.0.0.5", "127.0.0.1"}, 1},
        {"", {"127.0.0.1", "10.0.0.5"}, 1},
        {"", {"127.0.0.1"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "prefix \"" << c.prefix << "\", first " << c.addresses[0]);
        EXPECT_EQ(ChooseAndLog(c.prefix, c.addresses), c.chosen);
    }

    TestDrainLineQueue();
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    EXPECT_EQ(ChooseAndLog("192.168.", {"10.0.0.5", "192.168.1.20"}), 1);
    TestDrainLineQueue();
    EXPECT_EQ(TestLogText(), "LAN  1       10.0.0.5 \nLAN  2       192.168.1.20 \n");

    std::vector<std::string> many;
    for (int i = 1; i <= 11; ++i) {
        many.push_back("172.16.0." + std::to_string(i));
    }
    many.back() = "10.1.9.9";
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    EXPECT_EQ(ChooseAndLog("10.1.", many), -1);
    EXPECT_EQ(UdpLocalAddressCount(), 10);
    TestDrainLineQueue();
    EXPECT_EQ(TestLogLines().back(), "ERROR:       LAN Host 10.1.xx.xx not found ! ");
}

// Choosing the gateway on the panel logs the startup's lines in their order, then the connect line.
TEST_F(Ether, ConnectingLogsTheStartupLinesBeforeTheConnectLine) {
    const int octets[] = {127, 0, 0, 1};
    const int controls[] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    for (int i = 0; i < 4; ++i) {
        UiSetCtrlInt(ShellPanelMain(), controls[i], octets[i]);
        UiFireCtrlEvent(ShellPanelMain(), controls[i], EVENT_COMMIT);  // the operator's entry
    }
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, RING_CONNECT_UDP);
    UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
    TestDrainLineQueue();
    const auto lines = TestLogLines();
    UdpShutdown();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "UDP Ethernet connection");
    EXPECT_EQ(lines[1], "Hostname:    " + PlatformUdpHostName() + " ");
    EXPECT_EQ(lines[2].rfind("LAN  1       ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 3], "Selected LAN 127.0.0.1 ");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "CONNECT UDP: 127.0.0.1");
}

TEST_F(Ether, BindingAnIndexPastTheListFails) {
    ASSERT_EQ(ChooseAndLog("127.0.", {"127.0.0.1"}), 0);
    EXPECT_EQ(UdpBind(1), UDP_BAD_INDEX);
    EXPECT_EQ(UdpBind(20), UDP_BAD_INDEX) << "20 does not wrap round to the first address";
    EXPECT_FALSE(UdpIsOpen());
}

using EtherSocket = std::unique_ptr<asio::ip::udp::socket>;

// A UDP socket bound to address and a port the system chooses.
EtherSocket EtherBoundSocket(asio::io_context& io, const char* address) {
    auto socket = std::make_unique<asio::ip::udp::socket>(io);
    std::error_code error;
    socket->open(asio::ip::udp::v4(), error);
    socket->bind(asio::ip::udp::endpoint(asio::ip::make_address_v4(address), 0), error);
    EXPECT_FALSE(error) << error.message();
    return socket;
}

// A gateway on loopback, played by a plain socket.
class LoopbackGateway : public Ether {
protected:
    void SetUp() override {
        Ether::SetUp();
        peer_ = EtherBoundSocket(io_, "127.0.0.1");
        const UdpPortsRecord ports{0, peer_->local_endpoint().port()};
        std::vector<std::string> lines;
        ASSERT_EQ(UdpStartupWith("127.0.0.1", ports, {"127.0.0.1"}, lines), 0);
        const uint8_t loopback[4] = {1, 0, 0, 127};
        std::memcpy(pc_, loopback, 4);
        std::memcpy(gateway_, loopback, 4);
    }
    void TearDown() override {
        UdpShutdown();
        peer_.reset();
    }
    // Learns the tool's address from one request it sends to the gateway.
    void LearnToolAddress() {
        uint8_t probe[QX_CAN_FRAME_LEN];
        const uint8_t data[8] = {};
        ASSERT_EQ(QxEtherWriteCRC16Data(0x601, data), 0);
        ASSERT_TRUE(WaitUntil([&] { return Readable(); }));
        ASSERT_EQ(peer_->receive_from(asio::buffer(probe), tool_), 31u);
    }
    void SendFrom(const EtherSocket& socket, const std::vector<uint8_t>& bytes) {
        if (tool_.port() == 0) {
            LearnToolAddress();
        }
        ASSERT_EQ(socket->send_to(asio::buffer(bytes), tool_), bytes.size());
        ASSERT_TRUE(WaitUntil([] { return UdpPending(); }));
    }
    // A socket of its own at the gateway's address but on another port.
    EtherSocket ForeignPort() { return EtherBoundSocket(io_, "127.0.0.1"); }
    // A datagram from the tool waits at the gateway.
    bool Readable() {
        std::error_code error;
        return peer_->available(error) > 0;
    }
    // The next request the tool has sent, if one waits.
    bool ReceiveRequest(std::vector<uint8_t>& request) {
        if (!Readable()) {
            return false;
        }
        request.resize(600);
        std::error_code error;
        const size_t n = peer_->receive(asio::buffer(request), 0, error);
        request.resize(error ? 0 : n);
        return true;
    }
    void SendToTool(const std::vector<uint8_t>& bytes) { SendFrom(peer_, bytes); }
    asio::io_context io_;  // never run: every call is synchronous
    asio::ip::udp::endpoint tool_;
    EtherSocket peer_;
};

TEST_F(LoopbackGateway, AnswerTravelsAndAShortDatagramIsDroppedWithoutBlocking) {
    CqCanMsgRecord message{};
    EXPECT_EQ(QxEtherReadCRC16Data(false, message), QX_READ_NOTHING);
    SendToTool(std::vector<uint8_t>(20, 0x11));
    EXPECT_EQ(QxEtherReadCRC16Data(false, message), QX_READ_NOTHING);
    SendToTool(GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x581));
    EXPECT_EQ(QxEtherReadCRC16Data(false, message), QX_READ_OK);
    EXPECT_EQ(message.udCanId, 0x581u);
    SendToTool(std::vector<uint8_t>(40, 0x22));
    EXPECT_EQ(QxEtherReadCRC16Data(false, message), QX_READ_ERROR);
}

TEST_F(LoopbackGateway, AnswersFromAnotherSenderAreDropped) {
    EtherSocket stranger = EtherBoundSocket(io_, "127.0.0.2");
    SendFrom(stranger, GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x581));
    stranger.reset();
    CqCanMsgRecord message{};
    EXPECT_EQ(QxEtherReadCRC16Data(false, message), QX_READ_NOTHING);
}

// Forged answers from the gateway's address but another port are not the gateway's: they are
// dropped even when their frame is perfect.
TEST_F(LoopbackGateway, AnswersFromTheGatewaysAddressOnAnotherPortAreDropped) {
    EtherSocket stranger = ForeignPort();
    SendFrom(stranger, GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x581));
    stranger.reset();
    CqCanMsgRecord message{};
    EXPECT_EQ(QxEtherReadCRC16Data(false, message), QX_READ_NOTHING);
    EXPECT_FALSE(UdpPending());
}

// A flood is read at most QX_READS_PER_STEP datagrams per read step, dropped by sender and size
// without its check, and the gateway's answer behind it still comes through.
TEST_F(LoopbackGateway, AFloodIsReadInBoundedStepsAndTheAnswerBehindItTaken) {
    EtherSocket stranger = ForeignPort();
    const int flood = QX_READS_PER_STEP + QX_READS_PER_STEP / 2;
    for (int i = 0; i < flood; ++i) {
        SendFrom(stranger,
                 i % 2 == 0 ? GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x581) : std::vector<uint8_t>(400, 0x33));
    }
    stranger.reset();
    SendToTool(GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x582));
    CqCanMsgRecord message{};
    EXPECT_NE(QxEtherReadCRC16Data(false, message), QX_READ_OK);
    EXPECT_TRUE(UdpPending()) << "one step reads no more than its bound";
    EXPECT_EQ(QxEtherReadCRC16Data(false, message), QX_READ_OK);
    EXPECT_EQ(message.udCanId, 0x582u);
    EXPECT_FALSE(UdpPending());
}

// Through the queue: a request whose answer comes back damaged, followed by a forged answer from
// another port and a datagram of the wrong length from the gateway, is not settled by any of
// them; it times out, is sent again, and the good answer to the second try ends it.
TEST_F(LoopbackGateway, ADamagedAnswerIsNotReceivedAndTheRequestIsSentAgain) {
    CqComQueueInit();
    CqTimerAdvance(1000 - CqTimerGetCurrentTime());  // the clock at 1000
    LearnToolAddress();
    CqDataElement request{};
    request.ubKind = CQ_KIND_REQUEST;
    request.ubNode = 1;
    request.ubMaxRetries = 3;
    request.udTimeoutMs = 200;
    request.uwTxLen = 10;
    request.ubTxData[0] = 0x40;
    uint8_t handle = 0xFF;
    ASSERT_EQ(CqElementCreate(request, handle), CQ_OK);
    auto tick = [] {
        CqTimerAdvance(2);
        CqReadData(CQ_RX_DATA_TELEGRAM, false);
        CqHandler();
    };

    std::vector<uint8_t> sent;
    tick();
    ASSERT_TRUE(WaitUntil([&] { return ReceiveRequest(sent); }));
    ASSERT_EQ(sent.size(), 31u);
    auto damaged = GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x581);
    damaged[23] ^= 0x40;
    SendToTool(damaged);
    EtherSocket stranger = ForeignPort();
    SendFrom(stranger, GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x581));
    stranger.reset();
    SendToTool(std::vector<uint8_t>(32, 0x44));

    int ticks = 0;
    while (!ReceiveRequest(sent) && ticks < 200) {
        tick();
        ++ticks;
        ASSERT_LE(CqElementPeek(handle)->ubStatus, CQ_STATUS_SENT)
            << "settled by a datagram that is no answer";
    }
    EXPECT_GE(ticks, 100) << "sent again only after its 200 ms time-out";
    EXPECT_EQ(CqElementPeek(handle)->ubRetryCnt, 1);
    SendToTool(GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x581));
    tick();
    EXPECT_EQ(CqElementPeek(handle)->ubStatus, CQ_STATUS_DONE);
    EXPECT_EQ(CqElementPeek(handle)->ubRxData[0], 0x8A);
    EXPECT_EQ(CqElementPeek(handle)->ubRxError, 0);
}

// The queue's read step awaits an SDO answer while the bootloader switch listens for the
// application in any of its three receive formats (switch rows 0 to 3), a bootloader answer
// otherwise; the other kind is dropped.
TEST_F(LoopbackGateway, SdoAnswersAreTakenWhileAnySdoReceiveFlagIsSet) {
    const struct {
        const char* flag;
        uint8_t* byte;
        uint8_t bit;
    } flags[] = {{"MCF_SDO_RX0", &ubMcFlag[0], MCF_SDO_RX0},
                 {"MCF_SDO_RX1", &ubMcFlag1, MCF_SDO_RX1},
                 {"MCF_SDO_RX2", &ubMcFlag[1], MCF_SDO_RX2}};
    // The identifier of the answer the read step took, 0 when it took none.
    auto taken = [this](const std::vector<uint8_t>& answer) {
        SendToTool(answer);
        CqCanMsg = CqCanMsgRecord{};
        McycleTick();  // the cycle's read step names the answer it awaits
        return CqCanMsg.udCanId;
    };
    const auto sdoAnswer = GatewayAnswer(QX_TYPE_SDO_ANSWER, 0x591);
    const auto bootAnswer = GatewayAnswer(QX_TYPE_REQUEST_ANSWER, 0x592);
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flag);
        *f.byte |= f.bit;
        EXPECT_EQ(taken(sdoAnswer), 0x591u);
        EXPECT_EQ(taken(bootAnswer), 0u);
        *f.byte &= static_cast<uint8_t>(~f.bit);
        EXPECT_EQ(taken(sdoAnswer), 0u);
        EXPECT_EQ(taken(bootAnswer), 0x592u);
    }
}

}  // namespace
