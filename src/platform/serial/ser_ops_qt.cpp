// A port with a serial device of this machine behind it, through Qt Serial Port.

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>
#include <memory>
#include <string>

#include "platform/serial.h"
#include "platform/serial/ser_internal.h"

#if defined(__linux__)
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// Polls per query that move bytes from the system's queue into the port's buffer; a bound so a
// line that never stops sending cannot hold the cycle.
constexpr int SER_PUMP_LIMIT = 16;

// Without a running event loop nothing moves received bytes into the port's buffer, so every
// query polls the system once; with an event loop the poll finds nothing more and costs nothing.
void SerPump(QSerialPort& port) {
    for (int i = 0; i < SER_PUMP_LIMIT && port.waitForReadyRead(0); ++i) {
    }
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

int SerQtOpen(SerPortSlot& slot, int port, int baud) {
    const std::string device = SerGetPortDevice(port);
    if (device.empty()) {
        slot.openError = "no device behind COM" + std::to_string(port) +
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
        slot.openError = SerDescribeOpenError(*serial, device);
        return -1;
    }
    slot.device = std::move(serial);
    return 0;
}

void SerQtClose(SerPortSlot& slot) {
    slot.device->close();
    slot.device.reset();
}

bool SerQtIsOpen(const SerPortSlot& slot) {
    return slot.device->isOpen();
}

int SerQtWrite(SerPortSlot& slot, const uint8_t* data, int count) {
    const qint64 written = slot.device->write(reinterpret_cast<const char*>(data), count);
    if (written < 0) {
        return -1;
    }
    slot.device->flush();
    return static_cast<int>(written);
}

int SerQtRead(SerPortSlot& slot, uint8_t* buffer, int count) {
    QSerialPort& serial = *slot.device;
    QDeadlineTimer deadline(slot.readTimeoutMs);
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

int SerQtInQLen(SerPortSlot& slot) {
    SerPump(*slot.device);
    return static_cast<int>(slot.device->bytesAvailable());
}

int SerQtOutQLen(SerPortSlot& slot) {
    slot.device->flush();
    int pending = static_cast<int>(slot.device->bytesToWrite());
#if defined(__linux__)
    // Bytes the driver still holds count as unsent: a block is only out when the line is idle.
    int driverQueued = 0;
    if (::ioctl(static_cast<int>(slot.device->handle()), TIOCOUTQ, &driverQueued) == 0 && driverQueued > 0) {
        pending += driverQueued;
    }
#endif
    return pending;
}

void SerQtFlushIn(SerPortSlot& slot) {
    SerPump(*slot.device);
    slot.device->clear(QSerialPort::Input);
}

void SerQtFlushOut(SerPortSlot& slot) {
    slot.device->clear(QSerialPort::Output);
}

}  // namespace

const SerPortOps SER_QT_OPS = {
    .open = SerQtOpen,
    .close = SerQtClose,
    .isOpen = SerQtIsOpen,
    .write = SerQtWrite,
    .read = SerQtRead,
    .inQLen = SerQtInQLen,
    .outQLen = SerQtOutQLen,
    .flushIn = SerQtFlushIn,
    .flushOut = SerQtFlushOut,
};
