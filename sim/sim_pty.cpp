// Pseudo-terminal transport. A pty has no line rate of its own; the node keeps its rate as
// bookkeeping and, when asked, compares it with the rate the client set on the slave.

#include "sim/sim_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "sim/sim_node.h"

namespace {

int64_t SimPtyClockMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

uint32_t SimPtyClientBaud(const SimPty& pty) {
    termios tio{};
    if (tcgetattr(pty.iSlave, &tio) != 0) {
        return 0;
    }
    switch (cfgetispeed(&tio)) {
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        default:
            return 0;  // a rate the node never uses: taken as not set
    }
}

// A receiver sampling at the wrong rate reads garbage; any fixed scrambling shows that.
void SimPtyGarbleIfMismatched(const SimPty& pty, uint8_t* bytes, int count) {
    if (!pty.bStrictBaud) {
        return;
    }
    const uint32_t client = SimPtyClientBaud(pty);
    if (client == 0 || client == pty.udNodeBaud) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((bytes[i] ^ 0xA5u) + 0x3Bu);
    }
}

int SimPtyRead(void* context, uint8_t* buffer, int count) {
    SimPty& pty = *static_cast<SimPty*>(context);
    const ssize_t n = read(pty.iMaster, buffer, static_cast<size_t>(count));
    if (n <= 0) {
        return 0;
    }
    SimPtyGarbleIfMismatched(pty, buffer, static_cast<int>(n));
    return static_cast<int>(n);
}

void SimPtyWrite(void* context, const uint8_t* data, int count) {
    SimPty& pty = *static_cast<SimPty*>(context);
    uint8_t bytes[64];
    while (count > 0) {
        const int chunk = count < static_cast<int>(sizeof bytes) ? count : static_cast<int>(sizeof bytes);
        for (int i = 0; i < chunk; ++i) {
            bytes[i] = data[i];
        }
        SimPtyGarbleIfMismatched(pty, bytes, chunk);
        // With nobody reading, the pty's buffer fills and the rest is lost, as on an open line.
        if (write(pty.iMaster, bytes, static_cast<size_t>(chunk)) < 0) {
            return;
        }
        data += chunk;
        count -= chunk;
    }
}

void SimPtySetBaud(void* context, uint32_t baud) {
    static_cast<SimPty*>(context)->udNodeBaud = baud;
}

}  // namespace

int SimPtyOpen(SimPty& pty) {
    pty.iMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.iMaster < 0) {
        return -1;
    }
    const char* name = nullptr;
    if (grantpt(pty.iMaster) != 0 || unlockpt(pty.iMaster) != 0 || (name = ptsname(pty.iMaster)) == nullptr) {
        SimPtyClose(pty);
        return -1;
    }
    pty.slavePath = name;
    pty.iSlave = open(name, O_RDWR | O_NOCTTY);
    if (pty.iSlave < 0) {
        SimPtyClose(pty);
        return -1;
    }
    // Raw until the client configures the line itself: no echo, no line editing, 9600 8N1.
    termios tio{};
    tcgetattr(pty.iSlave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(pty.iSlave, TCSANOW, &tio);
    fcntl(pty.iMaster, F_SETFL, fcntl(pty.iMaster, F_GETFL) | O_NONBLOCK);
    pty.iStartMs = SimPtyClockMs();
    return 0;
}

void SimPtyClose(SimPty& pty) {
    if (pty.iSlave >= 0) {
        close(pty.iSlave);
    }
    if (pty.iMaster >= 0) {
        close(pty.iMaster);
    }
    pty.iSlave = pty.iMaster = -1;
}

void SimPtyServe(SimNode& node, SimPty& pty, volatile std::sig_atomic_t* stop) {
    SimPort port;
    port.context = &pty;
    port.read = SimPtyRead;
    port.write = SimPtyWrite;
    port.setBaud = SimPtySetBaud;
    while (*stop == 0) {
        pollfd fd{pty.iMaster, POLLIN, 0};
        poll(&fd, 1, 1);
        SimNodeServe(node, port, static_cast<uint32_t>(SimPtyClockMs() - pty.iStartMs));
    }
}
