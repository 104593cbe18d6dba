#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "platform/serial.h"

#if defined(__linux__)
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

constexpr int SER_DEFAULT_READ_TIMEOUT_MS = 1000;
// Polls per query that move bytes from the system's queue into the port's buffer; a bound so a
// line that never stops sending cannot hold the cycle.
constexpr int SER_PUMP_LIMIT = 16;

struct SerPortSlot {
    std::string device;       // override; empty = the n-th device found
    SerLink* link = nullptr;  // in-process line, used instead of a device when set
    bool linkOpen = false;
    std::unique_ptr<QSerialPort> port;  // open device, null when closed
    int readTimeoutMs = SER_DEFAULT_READ_TIMEOUT_MS;
    std::string openError;  // cause of the last failed open
};

SerPortSlot serPorts[SER_PORT_COUNT];

SerPortSlot* SerSlot(int port) {
    if (port < 1 || port > SER_PORT_COUNT) {
        return nullptr;
    }
    return &serPorts[port - 1];
}

bool SerLinkActive(const SerPortSlot& slot) {
    return slot.link != nullptr && slot.linkOpen;
}

// Without a running event loop nothing moves received bytes into the port's buffer, so every
// query polls the system once; with an event loop the poll finds nothing more and costs nothing.
void SerPump(QSerialPort& port) {
    for (int i = 0; i < SER_PUMP_LIMIT && port.waitForReadyRead(0); ++i) {
    }
}

std::string SerDeviceFor(int port) {
    const SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return {};
    }
    if (!slot->device.empty()) {
        return slot->device;
    }
    // TESSARON_COM1..TESSARON_COM8 put a device behind a COM number for the whole program, so
    // the GUI, whose command line has no room for it, can use a pseudo-terminal or a given adapter.
    const std::string variable = "TESSARON_COM" + std::to_string(port);
    if (const char* device = std::getenv(variable.c_str()); device != nullptr && *device != '\0') {
        return device;
    }
    const std::vector<std::string> devices = SerListDevices();
    return static_cast<size_t>(port - 1) < devices.size() ? devices[port - 1] : std::string{};
}

// Qt reports a device that another program holds (locked, or opened exclusively) as a permission
// error too; only the device's own access rights tell the two apart.
std::string SerDescribeOpenError(const QSerialPort& serial, const std::string& device) {
    switch (serial.error()) {
        case QSerialPort::DeviceNotFoundError:
            return "no such device " + device;
        case QSerialPort::PermissionError:
#if defined(__linux__)
            if (::access(device.c_str(), R_OK | W_OK) != 0) {
                return "permission denied on " + device +
                       "\njoin the dialout group (sudo usermod -aG dialout $USER), then log in again";
            }
#endif
            return device + " is busy: another program uses it";
        case QSerialPort::OpenError:
        case QSerialPort::ResourceError:
            return device + " is busy or gone: " + serial.errorString().toStdString();
        default:
            return device + ": " + serial.errorString().toStdString();
    }
}

// Compares names with runs of digits taken as numbers, so ttyUSB2 comes before ttyUSB10.
bool SerNaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i] >= '0' && a[i] <= '9';
        const bool digitB = b[j] >= '0' && b[j] <= '9';
        if (digitA && digitB) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && a[endA] >= '0' && a[endA] <= '9') {
                ++endA;
            }
            while (endB < b.size() && b[endB] >= '0' && b[endB] <= '9') {
                ++endB;
            }
            // Past leading zeros, a longer run is the larger number.
            size_t startA = i;
            size_t startB = j;
            while (startA + 1 < endA && a[startA] == '0') {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == '0') {
                ++startB;
            }
            if (endA - startA != endB - startB) {
                return endA - startA < endB - startB;
            }
            const int order = a.compare(startA, endA - startA, b, startB, endB - startB);
            if (order != 0) {
                return order < 0;
            }
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) {
                return a[i] < b[j];
            }
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j) {
        return a.size() - i < b.size() - j;
    }
    return a < b;  // equal as numbers ("ttyS01", "ttyS1"): the text decides
}

// The by-id name of every device that has one, keyed by the device's real path.
std::map<std::string, std::string> SerByIdNames() {
    std::map<std::string, std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/serial/by-id", error)) {
        const std::filesystem::path target = std::filesystem::canonical(entry.path(), error);
        if (!error) {
            names[target.string()] = entry.path().filename().string();
        }
    }
    return names;
}

}  // namespace

int SerOpenCom(int port, int baud) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr || baud <= 0) {
        return -1;
    }
    SerCloseCom(port);
    slot->openError.clear();
    if (slot->link != nullptr) {
        SerLinkSetBaud(*slot->link, 0, static_cast<uint32_t>(baud));
        slot->linkOpen = true;
        SerFlushOutQ(port);
        SerFlushInQ(port);
        return 0;
    }
    const std::string device = SerDeviceFor(port);
    if (device.empty()) {
        slot->openError = "no device behind COM" + std::to_string(port) +
                          "\nsee tessaron-cli ports, or name one with TESSARON_COM" + std::to_string(port);
        return -1;
    }
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(QString::fromStdString(device));
    serial->setBaudRate(baud);
    serial->setDataBits(QSerialPort::Data8);
    serial->setParity(QSerialPort::NoParity);
    serial->setStopBits(QSerialPort::OneStop);
    serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!serial->open(QIODevice::ReadWrite)) {
        slot->openError = SerDescribeOpenError(*serial, device);
        return -1;
    }
    slot->port = std::move(serial);
    SerFlushOutQ(port);
    SerFlushInQ(port);
    return 0;
}

void SerCloseCom(int port) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    slot->linkOpen = false;
    if (slot->port) {
        slot->port->close();
        slot->port.reset();
    }
}

bool SerIsOpen(int port) {
    const SerPortSlot* slot = SerSlot(port);
    return slot != nullptr && (SerLinkActive(*slot) || (slot->port != nullptr && slot->port->isOpen()));
}

int SerComWrt(int port, const uint8_t* data, int count) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr || data == nullptr || count < 0) {
        return -1;
    }
    if (SerLinkActive(*slot)) {
        return SerLinkWrite(*slot->link, 0, data, count);
    }
    if (!slot->port) {
        return -1;
    }
    const qint64 written = slot->port->write(reinterpret_cast<const char*>(data), count);
    if (written < 0) {
        return -1;
    }
    slot->port->flush();
    return static_cast<int>(written);
}

int SerComRd(int port, uint8_t* buffer, int count) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr || buffer == nullptr || count <= 0) {
        return 0;
    }
    if (SerLinkActive(*slot)) {
        return SerLinkRead(*slot->link, 0, buffer, count);
    }
    if (!slot->port) {
        return 0;
    }
    QSerialPort& serial = *slot->port;
    QDeadlineTimer deadline(slot->readTimeoutMs);
    int got = 0;
    for (;;) {
        const qint64 n = serial.read(reinterpret_cast<char*>(buffer) + got, count - got);
        if (n > 0) {
            got += static_cast<int>(n);
        }
        if (n < 0 || got >= count) {
            break;
        }
        if (!serial.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
    }
    return got;
}

int SerGetInQLen(int port) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return 0;
    }
    if (SerLinkActive(*slot)) {
        return SerLinkInQLen(*slot->link, 0);
    }
    if (!slot->port) {
        return 0;
    }
    SerPump(*slot->port);
    return static_cast<int>(slot->port->bytesAvailable());
}

int SerGetOutQLen(int port) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return 0;
    }
    if (SerLinkActive(*slot)) {
        return SerLinkOutQLen(*slot->link, 0);
    }
    if (!slot->port) {
        return 0;
    }
    slot->port->flush();
    int pending = static_cast<int>(slot->port->bytesToWrite());
#if defined(__linux__)
    // Bytes the driver still holds count as unsent: a block is only out when the line is idle.
    int driverQueued = 0;
    if (::ioctl(static_cast<int>(slot->port->handle()), TIOCOUTQ, &driverQueued) == 0 && driverQueued > 0) {
        pending += driverQueued;
    }
#endif
    return pending;
}

void SerFlushInQ(int port) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    if (SerLinkActive(*slot)) {
        SerLinkFlushIn(*slot->link, 0);
    } else if (slot->port) {
        SerPump(*slot->port);
        slot->port->clear(QSerialPort::Input);
    }
}

void SerFlushOutQ(int port) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    if (SerLinkActive(*slot)) {
        SerLinkFlushOut(*slot->link, 0);
    } else if (slot->port) {
        slot->port->clear(QSerialPort::Output);
    }
}

void SerSetComTime(int port, double seconds) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    const double ms = seconds * 1000.0;
    slot->readTimeoutMs = ms <= 0.0 ? 0 : ms >= 3'600'000.0 ? 3'600'000 : static_cast<int>(ms);
}

void SerSetPortDevice(int port, const std::string& device) {
    SerPortSlot* slot = SerSlot(port);
    if (slot != nullptr) {
        slot->device = device;
    }
}

std::string SerGetPortDevice(int port) {
    return SerDeviceFor(port);
}

std::string SerOpenError(int port) {
    const SerPortSlot* slot = SerSlot(port);
    return slot != nullptr ? slot->openError : "no such port COM" + std::to_string(port);
}

std::vector<std::string> SerListDevices() {
    const std::map<std::string, std::string> byId = SerByIdNames();
    std::vector<SerDeviceEntry> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerDeviceEntry entry;
        entry.location = info.systemLocation().toStdString();
        std::error_code error;
        const std::filesystem::path real = std::filesystem::canonical(entry.location, error);
        if (const auto it = byId.find(error ? entry.location : real.string()); it != byId.end()) {
            entry.byIdName = it->second;
        }
        devices.push_back(entry);
    }
    return SerOrderDevices(devices);
}

std::vector<std::string> SerOrderDevices(std::vector<SerDeviceEntry> devices) {
    std::sort(devices.begin(), devices.end(), [](const SerDeviceEntry& a, const SerDeviceEntry& b) {
        if (a.byIdName.empty() != b.byIdName.empty()) {
            return a.byIdName.empty();
        }
        if (a.byIdName != b.byIdName) {
            return SerNaturalLess(a.byIdName, b.byIdName);
        }
        return SerNaturalLess(a.location, b.location);
    });
    std::vector<std::string> locations;
    for (const SerDeviceEntry& d : devices) {
        locations.push_back(d.location);
    }
    return locations;
}

void SerAttachLink(int port, SerLink* link) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    SerCloseCom(port);
    slot->link = link;
}
