// The node on a pseudo-terminal, served by its own thread in real time: the one test here that
// runs on the wall clock, bounded by a poll time-out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "sim/sim_serial.h"
#include "sim_harness.h"

namespace {

// The time-out applies to each wait, not to the whole answer, so every arrival starts it afresh.
// The result is shorter than count after a time-out or a failed read, and can be longer, as one
// read takes up to 64 bytes.
Bytes ReadAnswer(int fd, size_t count, int timeoutMs) {
    Bytes in;
    while (in.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            break;
        }
        uint8_t b[64];
        const ssize_t n = read(fd, b, sizeof b);
        if (n <= 0) {
            break;
        }
        in.insert(in.end(), b, b + n);
    }
    return in;
}

TEST(SimSerial, ServesABootloaderRequestOnTheSlaveDevice) {
    SimNodeConfig config = SimDefaultConfig(1);
    config.bStartInBoot = true;
    config.cpu[0].uwBootMajor = 42;
    SimNodePtr node = SimNodeCreate(config);
    SimSerial pty;
    ASSERT_EQ(SimSerialOpenPty(pty), 0);
    volatile std::sig_atomic_t stop = 0;
    std::thread server([&] { SimSerialServe(*node, pty, &stop); });

    const int fd = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    // Raw mode keeps the terminal from echoing, translating or holding back bytes of the binary
    // telegram.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    const Bytes probe = DataTelegram(0x601, Function(0, 0x0A));
    ASSERT_EQ(write(fd, probe.data(), probe.size()), static_cast<ssize_t>(probe.size()));
    const Bytes answer = ReadAnswer(fd, 12, 2000);
    close(fd);
    stop = 1;
    // The thread works on node, pty and stop by reference, so it must have ended before the pty is
    // closed.
    server.join();
    SimSerialClose(pty);

    ASSERT_EQ(answer.size(), 12u);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 3), (Bytes{0x81, 0x05, 0xC0}));
    // Offset 8 is payload byte 6 after the 2 identifier bytes, where the major version set above
    // is returned.
    EXPECT_EQ(Le16(answer.data() + 8), 42);
}

}  // namespace
