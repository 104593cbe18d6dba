// The serial-port services over a real pseudo-terminal (the slave opened as a port, the test
// holding the master) and over an in-process link. The pseudo-terminal tests run in real time,
// bounded by short waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "comqueue/cq_test_line.h"
#include "ui/ui.h"

namespace {

constexpr int PTY_PORT = 2;

class SerPty : public ::testing::Test {
protected:
    void SetUp() override {
        // A real port is watched through the event dispatcher that the program's UI starts.
        static const bool uiStarted = [] {
            static char name[] = "test_platform";
            static char* argv[] = {name, nullptr};
            int argc = 1;
            return UiInit(argc, argv) == 0;
        }();
        ASSERT_TRUE(uiStarted);
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
        // Raw on the far side too, so no byte is translated or echoed.
        termios tio{};
        ASSERT_EQ(tcgetattr(master, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(master, TCSANOW, &tio), 0);
        SerSetPortDevice(PTY_PORT, slave);
        udCqTimerCnt = 0;
    }
    void TearDown() override {
        SerCloseCom(PTY_PORT);
        SerSetPortDevice(PTY_PORT, "");
        close(master);
    }

    void FarWrite(const Bytes& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    Bytes FarRead(size_t count) {
        Bytes out;
        uint8_t buffer[256];
        while (out.size() < count) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 2000) <= 0) {
                break;
            }
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    // The kernel hands bytes to the slave side a moment after the master writes them.
    bool WaitInQ(int count) {
        for (int i = 0; i < 2000; ++i) {
            if (SerGetInQLen(PTY_PORT) >= count) {
                return SerGetInQLen(PTY_PORT) == count;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    int master = -1;
    std::string slave;
};

TEST_F(SerPty, OpensTheDeviceGivenAndMovesBytesBothWays) {
    EXPECT_EQ(SerGetPortDevice(PTY_PORT), slave);
    ASSERT_EQ(UartInitCom(PTY_PORT, 38400), 0);
    EXPECT_TRUE(SerIsOpen(PTY_PORT));

    // The erase request to CPU 2 of node 1, as the PC sends it.
    const uint8_t request[8] = {0x20, 0x02, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00};
    uint16_t check = 0;
    ASSERT_EQ(UartWriteData(PTY_PORT, request, 10, check, 0x601), UART_WR_OK);
    EXPECT_EQ(FarRead(12), (Bytes{0x01, 0x06, 0x20, 0x02, 0x00, 0x00, 0x45, 0x23, 0x01, 0x00, 0x10, 0x38}));
    EXPECT_EQ(SerGetOutQLen(PTY_PORT), 0);

    const Bytes answer = DataTelegram(0x581, {0xA0, 2, 0, 0, 0, 0, 0, 0});
    FarWrite(answer);
    ASSERT_TRUE(WaitInQ(12));
    CqCanMsgRecord m{};
    EXPECT_EQ(UartReadData(PTY_PORT, m, 500, false, 0), UART_RX_OK);
    EXPECT_EQ(m.udCanId, 0x581u);
    EXPECT_EQ(m.ubCanData[0], 0xA0);
    EXPECT_EQ(SerGetInQLen(PTY_PORT), 0);
}

TEST_F(SerPty, SplitTelegramSurplusAndFlush) {
    ASSERT_EQ(UartInitCom(PTY_PORT, 9600), 0);
    const Bytes answer = DataTelegram(0x581, {0xB0, 0, 0, 0, 0, 0, 0, 0});
    CqCanMsgRecord m{};

    FarWrite(Bytes(answer.begin(), answer.begin() + 5));
    ASSERT_TRUE(WaitInQ(5));
    EXPECT_EQ(UartReadData(PTY_PORT, m, 500, false, 0), UART_RX_NOTHING);
    FarWrite(Bytes(answer.begin() + 5, answer.end()));
    ASSERT_TRUE(WaitInQ(12));
    EXPECT_EQ(UartReadData(PTY_PORT, m, 500, false, 0), UART_RX_OK);

    // A telegram with a byte behind it is read; the byte waits for what follows.
    FarWrite(answer);
    FarWrite({0xEE});
    ASSERT_TRUE(WaitInQ(13));
    m = {};
    EXPECT_EQ(UartReadData(PTY_PORT, m, 500, false, 0), UART_RX_OK);
    EXPECT_EQ(m.ubCanData[0], 0xB0);
    EXPECT_EQ(SerGetInQLen(PTY_PORT), 1);

    FarWrite(Bytes(300, 0x77));
    ASSERT_TRUE(WaitInQ(301));
    SerFlushInQ(PTY_PORT);
    EXPECT_EQ(SerGetInQLen(PTY_PORT), 0);
}

TEST_F(SerPty, ReadWaitsAtMostItsTimeOut) {
    ASSERT_EQ(SerOpenCom(PTY_PORT, 9600), 0);
    SerSetComTime(PTY_PORT, 0.05);
    FarWrite({1, 2, 3});
    ASSERT_TRUE(WaitInQ(3));
    uint8_t buffer[8] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SerComRd(PTY_PORT, buffer, 8), 3);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(40));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{1, 2, 3}));
}

TEST_F(SerPty, ClosedOrUnknownPortsRefuse) {
    uint8_t byte = 0;
    EXPECT_EQ(SerComWrt(PTY_PORT, &byte, 1), -1);
    EXPECT_EQ(SerComRd(PTY_PORT, &byte, 1), 0);
    EXPECT_EQ(SerGetInQLen(PTY_PORT), 0);
    for (int port : {0, 9, -1}) {
        EXPECT_NE(SerOpenCom(port, 9600), 0);
        EXPECT_EQ(SerComWrt(port, &byte, 1), -1);
    }
    SerSetPortDevice(PTY_PORT, "/dev/tessaron-no-such-device");
    EXPECT_NE(SerOpenCom(PTY_PORT, 9600), 0);
    EXPECT_FALSE(SerIsOpen(PTY_PORT));
}

TEST_F(SerPty, AFailedOpenSaysWhy) {
    ASSERT_EQ(SerOpenCom(PTY_PORT, 9600), 0);
    EXPECT_EQ(SerOpenError(PTY_PORT), "");
    const char* file = "/tmp/tessaron-ser-locked";
    FILE* f = std::fopen(file, "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    chmod(file, 0);
    const struct {
        std::string device;
        const char* cause;  // a piece of what the log shows after "error while opening"
        bool asRoot;        // root opens any file: the permission case needs another user
    } cases[] = {
        {"/dev/tessaron-no-such-device", "no such device /dev/tessaron-no-such-device", true},
        {slave, " is busy: another program uses it", true},  // already open on PTY_PORT
        {file, "permission denied on /tmp/tessaron-ser-locked\njoin the dialout group", false},
    };
    for (const auto& c : cases) {
        if (!c.asRoot && geteuid() == 0) {
            continue;
        }
        SerSetPortDevice(3, c.device);
        EXPECT_NE(SerOpenCom(3, 9600), 0) << c.device;
        EXPECT_NE(SerOpenError(3).find(c.cause), std::string::npos) << SerOpenError(3);
        EXPECT_FALSE(SerIsOpen(3));
    }
    SerSetPortDevice(3, "");
    std::remove(file);
}

TEST(SerPortMapping, DevicesAreNumberedInAStableOrder) {
    // Built-in ports first, numbers as numbers; then adapters by their by-id name, so two
    // adapters keep their COM numbers whichever was plugged in first.
    const std::vector<SerDeviceEntry> found = {
        {"/dev/ttyUSB0", "usb-FTDI_FT232R_USB_UART_B2-if00-port0"},
        {"/dev/ttyS10", ""},
        {"/dev/ttyACM0", "usb-Maker_CDC_Device_7-if00"},
        {"/dev/ttyUSB1", "usb-FTDI_FT232R_USB_UART_A1-if00-port0"},
        {"/dev/ttyS2", ""},
        {"/dev/ttyAMA0", ""},
        {"/dev/ttyS1", ""},
    };
    const std::vector<std::string> expected = {"/dev/ttyAMA0", "/dev/ttyS1",   "/dev/ttyS2",  "/dev/ttyS10",
                                               "/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyACM0"};
    EXPECT_EQ(SerOrderDevices(found), expected);
    std::vector<SerDeviceEntry> reversed(found.rbegin(), found.rend());
    EXPECT_EQ(SerOrderDevices(reversed), expected);
    // The same adapters enumerated the other way round keep their places.
    const std::vector<SerDeviceEntry> swapped = {
        {"/dev/ttyUSB1", "usb-FTDI_FT232R_USB_UART_B2-if00-port0"},
        {"/dev/ttyUSB0", "usb-FTDI_FT232R_USB_UART_A1-if00-port0"},
    };
    EXPECT_EQ(SerOrderDevices(swapped), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    const std::vector<SerDeviceEntry> numbered = {
        {"/dev/ttyS010", ""}, {"/dev/ttyS9", ""}, {"/dev/ttyS10", ""}};
    EXPECT_EQ(SerOrderDevices(numbered),
              (std::vector<std::string>{"/dev/ttyS9", "/dev/ttyS010", "/dev/ttyS10"}));
}

TEST(SerPortMapping, WithoutOverrideThePortsFollowTheSortedDeviceList) {
    const std::vector<std::string> devices = SerListDevices();
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        const size_t index = static_cast<size_t>(port - 1);
        EXPECT_EQ(SerGetPortDevice(port), index < devices.size() ? devices[index] : std::string{});
    }
}

TEST(SerLinkPort, AnAttachedLinkReplacesTheDevice) {
    SerLink link;
    SerLinkInit(link, nullptr);
    SerSetPortDevice(3, "/dev/tessaron-no-such-device");
    SerAttachLink(3, &link);
    ASSERT_EQ(SerOpenCom(3, 38400), 0);
    EXPECT_EQ(link.udBaud[0], 38400u);
    SerLinkSetBaud(link, 1, 38400);
    const uint8_t out[3] = {1, 2, 3};
    EXPECT_EQ(SerComWrt(3, out, 3), 3);
    uint8_t far[8] = {};
    EXPECT_EQ(SerLinkRead(link, 1, far, 8), 3);
    EXPECT_EQ(Bytes(far, far + 3), (Bytes{1, 2, 3}));
    SerLinkWrite(link, 1, out, 3);
    EXPECT_EQ(SerGetInQLen(3), 3);
    uint8_t in[8] = {};
    EXPECT_EQ(SerComRd(3, in, 8), 3);  // returns what has arrived, without waiting
    EXPECT_EQ(Bytes(in, in + 3), (Bytes{1, 2, 3}));
    SerCloseCom(3);
    EXPECT_EQ(SerComWrt(3, out, 3), -1);
    SerAttachLink(3, nullptr);
    SerSetPortDevice(3, "");
}

}  // namespace
