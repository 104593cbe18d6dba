#include "platform/node_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct PlatformNodeLine {
    int fd = -1;     // what the node reads and writes: the pty's master, or the device
    int slave = -1;  // a pty's slave, held open so the master never sees the line hang up between clients
    bool device = false;
};

namespace {

speed_t PlatformNodeSpeed(uint32_t baud) {
    switch (baud) {
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B9600;
    }
}

// Raw: no echo, no line editing, 8N1; a device also without modem lines and flow control.
void PlatformNodeRaw(int fd, uint32_t baud, bool device) {
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    if (device) {
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    }
    cfsetispeed(&tio, PlatformNodeSpeed(baud));
    cfsetospeed(&tio, PlatformNodeSpeed(baud));
    tcsetattr(fd, TCSANOW, &tio);
}

PlatformNodeLinePtr PlatformNodeFail(std::string& error) {
    error = std::strerror(errno);
    return nullptr;
}

}  // namespace

void PlatformNodeLineFree::operator()(PlatformNodeLine* line) const {
    if (line->slave >= 0) {
        close(line->slave);
    }
    if (line->fd >= 0) {
        close(line->fd);
    }
    delete line;
}

PlatformNodeLinePtr PlatformNodeLineMakePty(std::string& devicePath, std::string& error) {
    PlatformNodeLinePtr line(new PlatformNodeLine);
    line->fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (line->fd < 0) {
        return PlatformNodeFail(error);
    }
    const char* name = nullptr;
    if (grantpt(line->fd) != 0 || unlockpt(line->fd) != 0 || (name = ptsname(line->fd)) == nullptr) {
        return PlatformNodeFail(error);
    }
    devicePath = name;
    line->slave = open(name, O_RDWR | O_NOCTTY);
    if (line->slave < 0) {
        return PlatformNodeFail(error);
    }
    PlatformNodeRaw(line->slave, 9600, false);
    fcntl(line->fd, F_SETFL, fcntl(line->fd, F_GETFL) | O_NONBLOCK);
    return line;
}

PlatformNodeLinePtr PlatformNodeLineOpenDevice(const std::string& name, std::string& error) {
    PlatformNodeLinePtr line(new PlatformNodeLine);
    line->device = true;
    line->fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line->fd < 0) {
        return PlatformNodeFail(error);
    }
    if (!isatty(line->fd)) {
        errno = ENOTTY;
        return PlatformNodeFail(error);
    }
    PlatformNodeRaw(line->fd, 9600, true);
    return line;
}

int PlatformNodeLineRead(PlatformNodeLine& line, uint8_t* buffer, int count) {
    const ssize_t n = read(line.fd, buffer, static_cast<size_t>(count));
    return n > 0 ? static_cast<int>(n) : 0;
}

bool PlatformNodeLineWrite(PlatformNodeLine& line, const uint8_t* data, int count) {
    return write(line.fd, data, static_cast<size_t>(count)) >= 0;
}

void PlatformNodeLineWait(PlatformNodeLine& line, int ms) {
    pollfd fd{line.fd, POLLIN, 0};
    poll(&fd, 1, ms);
}

void PlatformNodeLineSetBaud(PlatformNodeLine& line, uint32_t baud) {
    if (line.device) {
        PlatformNodeRaw(line.fd, baud, true);
    }
}

uint32_t PlatformNodeLineClientBaud(PlatformNodeLine& line) {
    termios tio{};
    if (line.slave < 0 || tcgetattr(line.slave, &tio) != 0) {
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
