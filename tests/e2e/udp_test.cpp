// The programs over a loopback Ethernet gateway, in real time.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/programs.h"
#include "support/telegrams.h"

namespace {

// Drives the command-line tool against a simulator acting as a gateway on loopback UDP. The
// fixture builds both argument lists: Node describes three CPUs on a port left to the system, and
// Cli aims the tool at the port the simulator reports, so the simulator must be running before Cli
// is called. The tests then judge exit codes and output. For the test with forged answers,
// FreeUdpPort picks the tool's own port in advance, so that a background thread in ForeignSender
// can send to it while the flash runs.
class Gateway : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep the folders of parallel runs apart. Only the name
        // is set here; a test that needs the folder has it created.
        dir_ = "/tmp/tessaron-e2e-udp-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    static std::vector<std::string> Node(std::vector<std::string> extra = {}) {
        // Port 0 asks the system for a free port, so the real number has to be read back with
        // Port().
        std::vector<std::string> args{"--udp",    "127.0.0.1:0", "--node",   "17",    "--cpu",
                                      "ZQ1-M300", "--cpu",       "ZQ1_N060", "--cpu", "VY5_M060"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    static ProgramResult Cli(const SimProgram& sim, std::vector<std::string> args) {
        std::vector<std::string> all{"--udp", "127.0.0.1", "-udpportdest:" + sim.Port(), "--node", "17"};
        // The test's arguments go last, so its own options, such as -l9, must stand before the
        // command word within them.
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("tessaron-cli", all, 240);
    }
    std::string dir_;
};

TEST_F(Gateway, FlashesVerifiesErasesAndResetsAThreeCpuNode) {
    const std::string container = MakeDemoContainer(dir_);
    ASSERT_FALSE(container.empty());
    SimProgram sim(Node());
    ASSERT_FALSE(sim.Port().empty());

    const ProgramResult flash = Cli(sim, {"flash", container, "--reset"});
    EXPECT_EQ(flash.exitCode, 0) << flash.output;
    EXPECT_NE(flash.output.find("CONNECT UDP: connection succesful !"), std::string::npos) << flash.output;
    EXPECT_NE(flash.output.find("FW FLASH: FINISHED O.K."), std::string::npos) << flash.output;
    EXPECT_NE(flash.output.find("VY5_M060: target reset ...  Done"), std::string::npos) << flash.output;

    // Runs against the same simulator as the flash, so its connect must find the application
    // P0281-03 that the flash left there.
    const ProgramResult erase = Cli(sim, {"erase"});
    EXPECT_EQ(erase.exitCode, 0) << erase.output;
    EXPECT_NE(erase.output.find("CONNECT UDP: Target application = P0281-03"), std::string::npos)
        << erase.output;
    EXPECT_NE(erase.output.find("FW FLASH: FINISHED O.K."), std::string::npos) << erase.output;
}

TEST_F(Gateway, BootloaderUpdateIsRefusedBeforeTheConnect) {
    const std::string image = dir_ + "/boot.bin";
    // This test makes no demo container, so it creates the folder for the image itself.
    std::system(("mkdir -p " + dir_).c_str());
    const ProgramResult made =
        RunProgram("tessaron-mkfw",
                   {"image", "-o", image, "--type", "boot", "--cpu", "ZQ1-M300", "--fw", "334-1",
                    "--demo-app", "0x4000:0x1000", "--boot-revision", "2-0"},
                   30);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    SimProgram sim(Node({"--dump"}));
    const ProgramResult run = Cli(sim, {"-l9", "flash", image});
    // The file alone says it: refused before the connect, and the gateway hears nothing.
    EXPECT_EQ(run.exitCode, 4) << run.output;
    EXPECT_NE(run.output.find("tessaron-cli: file refused: boot.bin holds a bootloader update: bootloader "
                              "update only possible over RS-232\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("CONNECT UDP"), std::string::npos) << run.output;
    // The tool's output alone would not prove silence on the line, so the simulator's own count of
    // incoming frames must be zero too.
    EXPECT_NE(sim.Stop().find("gateway: frames in 0,"), std::string::npos);
}

TEST_F(Gateway, AFailedBlockTestIsAConnectionError) {
    SimProgram sim(Node({"--crc-fail", "0:0:99"}));
    const ProgramResult run = Cli(sim, {"connect"});
    // The injected failure ends with 3, the same code the serial test expects when nothing answers
    // at all.
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_NE(run.output.find("CONNECT UDP: connection error !"), std::string::npos) << run.output;
}

// A free local UDP port for the tool, so that a stranger can aim at it.
std::string FreeUdpPort() {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the initialisation above, so bind picks a free one and
    // getsockname reads it back into address.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    // The probe must be closed before the tool starts, or the tool could not bind the same port.
    close(probe);
    return std::to_string(ntohs(address.sin_port));
}

// Sends, from the gateway's address but its own port, perfect-looking answers to node 17 that
// would end every request with an error code, until stopped.
class ForeignSender {
public:
    explicit ForeignSender(const std::string& toolPort) {
        socket_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binds to the gateway's address with port 0, so the system gives a port other than the
        // one the running gateway holds. Only the source port then tells these datagrams from real
        // ones.
        bind(socket_, reinterpret_cast<sockaddr*>(&own), sizeof(own));
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<uint16_t>(std::stoi(toolPort)));
        // The fourth octet comes first, so this is 127.0.0.1.
        const uint8_t loopback[4] = {1, 0, 0, 127};
        // 0x591 is 0x580 plus node number 17 (0x11), the identifier under which that node's
        // answers arrive.
        const Bytes frame = GatewayCanFrame(0x001A, loopback, loopback, 0x591,
                                            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        // Started last, because the thread reads socket_ and to_ without a lock and both must be
        // set by then. The frame is captured by copy, as the local one ends with the constructor.
        thread_ = std::thread([this, frame] {
            while (!stop_) {
                for (int i = 0; i < 8; ++i) {
                    sendto(socket_, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
                           sizeof(to_));
                    ++sent_;
                }
                // Eight frames and then a pause of 2 ms give at most about 4000 a second, and keep
                // the thread from taking a whole processor core.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~ForeignSender() {
        // The order matters: the flag ends the loop, join waits for the last round, and only then
        // is the socket closed, so no send can hit a closed descriptor. Destroying a thread that
        // is still joinable would end the whole program.
        stop_ = true;
        thread_.join();
        close(socket_);
    }
    // Counts the calls to sendto, not datagrams known to have arrived.
    int Sent() const { return sent_; }

private:
    int socket_ = -1;
    sockaddr_in to_{};
    // Both atomics are shared between the sending thread and the test's thread: one carries the
    // stop request in, the other the count out.
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

// Damaged and lost answers are sent again; forged answers from another port never end a request.
TEST_F(Gateway, DamagedAnswersAndAForeignSenderAreRiddenThrough) {
    const std::string container = MakeDemoContainer(dir_);
    ASSERT_FALSE(container.empty());
    // With this seed the gateway damages answers during the connect and the flash alike.
    SimProgram sim(Node({"--corrupt", "30", "--drop", "30", "--seed", "5"}));
    ASSERT_FALSE(sim.Port().empty());
    // Chosen before either side starts, since the stranger needs it as its target and the tool as
    // its source port.
    const std::string toolPort = FreeUdpPort();
    // Starts before the tool, so forged answers are already being sent when the first request goes
    // out.
    ForeignSender stranger(toolPort);
    const ProgramResult flash = Cli(sim, {"-udpportsrc:" + toolPort, "flash", container});
    // Guards against a pass without any disturbance: the count exceeds 100 after 13 rounds of
    // eight, at 104.
    EXPECT_GT(stranger.Sent(), 100);
    EXPECT_EQ(flash.exitCode, 0) << flash.output;
    EXPECT_NE(flash.output.find("CONNECT UDP: connection succesful !"), std::string::npos) << flash.output;
    EXPECT_NE(flash.output.find("FW FLASH: FINISHED O.K."), std::string::npos) << flash.output;
}

// Nodes the gateway could not connect: an application switched by rows 1 to 3 of the switch
// table (answered as SDOs in formats 0 and 1), and a CPU whose 1024-byte blocks do not fit in a
// gateway frame, which is used four bytes at a time.
TEST_F(Gateway, ConnectsApplicationsOfEverySwitchRowAndCpusWithLargeBlocks) {
    // These nodes are described here rather than by Node(), which would add its three CPUs. The
    // last case joins two lines in one string, so they must be printed directly after each other.
    const struct {
        std::vector<std::string> node;
        std::vector<std::string> lines;
    } cases[] = {
        {{"--sdo-variant", "1"}, {"CONNECT UDP: bootloader command ok\n"}},
        {{"--sdo-variant", "3"}, {"CONNECT UDP: bootloader command ok\n"}},
        {{"--cpu", "ZQ1-M300,block=4"},
         {"CONNECT UDP: block size 1024 bytes does not fit in a gateway frame (512 bytes at most)\n"
          "CONNECT UDP: no block mode for Target\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node[0] + " " + c.node[1]);
        std::vector<std::string> args{"--udp", "127.0.0.1:0", "--node", "17"};
        args.insert(args.end(), c.node.begin(), c.node.end());
        // Each case gets a simulator of its own, so no switched application or port carries over
        // to the next.
        SimProgram sim(args);
        ASSERT_FALSE(sim.Port().empty());
        const ProgramResult run = Cli(sim, {"connect"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
        }
        // Required in the last case too: a CPU without block mode still counts as connected.
        EXPECT_NE(run.output.find("CONNECT UDP: connection succesful !"), std::string::npos) << run.output;
    }
}

}  // namespace
