// Serial devices on Linux: the ttys of /sys/class/tty that have a device behind them, named
// after /dev/serial/by-id where udev gave them a name there.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "platform/serial_devices.h"

namespace {

constexpr const char* SER_SYS_TTY = "/sys/class/tty";
constexpr const char* SER_BY_ID = "/dev/serial/by-id";

// The by-id name of every device that has one, keyed by the device's real path.
std::map<std::string, std::string> SerByIdNames() {
    std::map<std::string, std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SER_BY_ID, error)) {
        const std::filesystem::path target = std::filesystem::canonical(entry.path(), error);
        if (!error) {
            names[target.string()] = entry.path().filename().string();
        }
    }
    return names;
}

// The 8250 driver makes a tty for every port it might have (ttyS0..ttyS31); only those whose
// kind of chip it found are there. A port of the serial core tells its kind as "type", 0 when
// nothing was found.
bool SerTtyPresent(const std::filesystem::path& tty) {
    std::error_code error;
    if (!std::filesystem::exists(tty / "device", error)) {
        return false;  // no hardware behind it: a console, a virtual terminal, a pseudo-terminal
    }
    std::ifstream typeFile(tty / "type");
    int type = 0;
    return !typeFile.is_open() || (static_cast<bool>(typeFile >> type) && type != 0);
}

std::string SerDescribeOpenError(const std::string& device, const std::error_code& error) {
    switch (error.value()) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return "no such device " + device;
        case EACCES:
        case EPERM:
            // A device that another program holds can refuse too; only the device's own access
            // rights tell the two apart.
            if (::access(device.c_str(), R_OK | W_OK) != 0) {
                return "permission denied on " + device +
                       "\njoin the dialout group (sudo usermod -aG dialout $USER), then log in again";
            }
            return device + " is busy: another program uses it";
        case EBUSY:
            return device + " is busy: another program uses it";
        default:
            return device + ": " + error.message();
    }
}

}  // namespace

std::vector<SerDeviceEntry> SerSystemDevices() {
    const std::map<std::string, std::string> byId = SerByIdNames();
    std::vector<SerDeviceEntry> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SER_SYS_TTY, error)) {
        if (!SerTtyPresent(entry.path())) {
            continue;
        }
        SerDeviceEntry device;
        device.location = "/dev/" + entry.path().filename().string();
        std::error_code realError;
        const std::filesystem::path real = std::filesystem::canonical(device.location, realError);
        if (const auto it = byId.find(realError ? device.location : real.string()); it != byId.end()) {
            device.byIdName = it->second;
        }
        devices.push_back(device);
    }
    return devices;
}

std::string SerSystemPortDevice(int port, const std::vector<std::string>& ordered) {
    return port >= 1 && static_cast<size_t>(port) <= ordered.size() ? ordered[static_cast<size_t>(port - 1)]
                                                                    : std::string{};
}

// The lock keeps out every program that asks for it (other instances of this one among them,
// root too); the exclusive mode keeps out the others that open the device.
bool SerSystemOpen(asio::serial_port& port, const std::string& device, std::string& why) {
    std::error_code error;
    port.open(device, error);
    if (error) {
        why = SerDescribeOpenError(device, error);
        return false;
    }
    const int fd = port.native_handle();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        port.close(error);
        why = SerDescribeOpenError(device, std::error_code(EBUSY, std::generic_category()));
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    return true;
}

// The exclusive mode belongs to the tty, not to this descriptor: a pseudo-terminal keeps it while
// its far end is open, so it is given back before closing.
void SerSystemClose(asio::serial_port& port) {
    if (port.is_open()) {
        ::ioctl(port.native_handle(), TIOCNXCL);
    }
    std::error_code error;
    port.close(error);
}

int SerSystemDriverOutQLen(asio::serial_port& port) {
    int queued = 0;
    return ::ioctl(port.native_handle(), TIOCOUTQ, &queued) == 0 && queued > 0 ? queued : 0;
}

void SerSystemPurge(asio::serial_port& port, bool input, bool output) {
    if (input || output) {
        ::tcflush(port.native_handle(), input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH);
    }
}
