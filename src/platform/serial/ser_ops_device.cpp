// A port with a serial device of this machine behind it, through Asio. Nothing here waits on its
// own: every query first runs what the device has finished (a read has brought bytes, a write has
// handed them to the driver), so the caller's tick decides when the port is looked at. Only a
// read asked for more bytes than have come waits, up to the port's read time-out.

#include <array>
#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/serial.h"
#include "platform/serial/ser_internal.h"
#include "platform/serial_devices.h"

// Received bytes wait in a queue of the port's own; bytes to send wait in another until the write
// in flight is done. A failed device (unplugged, its far end gone) moves nothing any more.
struct SerDevice {
    asio::io_context io;
    asio::serial_port port{io};
    std::array<uint8_t, 4096> chunk{};
    std::deque<uint8_t> received;
    std::vector<uint8_t> queued;
    std::vector<uint8_t> sending;
    bool reading = false;
    bool writing = false;
    bool failed = false;
};

void SerDeviceDelete::operator()(SerDevice* device) const {
    SerSystemClose(device->port);
    delete device;  // its handlers still queued are dropped with the io_context, never run
}

namespace {

// Completions run per query; a bound, so a line that never stops sending cannot hold the tick.
constexpr int SER_PUMP_LIMIT = 16;

void SerDeviceRead(SerDevice& d) {
    if (d.reading || d.failed) {
        return;
    }
    d.reading = true;
    d.port.async_read_some(asio::buffer(d.chunk), [&d](const std::error_code& error, std::size_t n) {
        d.reading = false;
        if (error) {
            d.failed = error != asio::error::operation_aborted;
            return;
        }
        d.received.insert(d.received.end(), d.chunk.begin(), d.chunk.begin() + static_cast<long>(n));
        SerDeviceRead(d);
    });
}

void SerDeviceWrite(SerDevice& d) {
    if (d.writing || d.failed || d.queued.empty()) {
        return;
    }
    d.sending.swap(d.queued);
    d.queued.clear();
    d.writing = true;
    asio::async_write(d.port, asio::buffer(d.sending), [&d](const std::error_code& error, std::size_t) {
        d.writing = false;
        d.sending.clear();
        if (error) {
            d.failed = error != asio::error::operation_aborted;
            return;
        }
        SerDeviceWrite(d);
    });
}

void SerDevicePump(SerDevice& d) {
    if (d.io.stopped()) {
        d.io.restart();
    }
    for (int i = 0; i < SER_PUMP_LIMIT && d.io.poll_one() > 0; ++i) {
    }
}

void SerDeviceSetOptions(asio::serial_port& port, int baud, std::error_code& error) {
    using asio::serial_port_base;
    port.set_option(serial_port_base::baud_rate(static_cast<unsigned>(baud)), error);
    if (!error) {
        port.set_option(serial_port_base::character_size(8), error);
    }
    if (!error) {
        port.set_option(serial_port_base::parity(serial_port_base::parity::none), error);
    }
    if (!error) {
        port.set_option(serial_port_base::stop_bits(serial_port_base::stop_bits::one), error);
    }
    if (!error) {
        port.set_option(serial_port_base::flow_control(serial_port_base::flow_control::none), error);
    }
}

int SerDeviceOpen(SerPortSlot& slot, int port, int baud) {
    const std::string device = SerGetPortDevice(port);
    if (device.empty()) {
        slot.openError = "no device behind COM" + std::to_string(port) +
                         "\nsee tessaron-cli ports, or name one with TESSARON_COM" + std::to_string(port);
        return -1;
    }
    std::unique_ptr<SerDevice, SerDeviceDelete> d(new SerDevice);
    if (!SerSystemOpen(d->port, device, slot.openError)) {
        return -1;
    }
    std::error_code error;
    SerDeviceSetOptions(d->port, baud, error);
    if (error) {
        slot.openError = device + ": " + error.message();
        return -1;
    }
    SerDeviceRead(*d);
    slot.device = std::move(d);
    return 0;
}

void SerDeviceClose(SerPortSlot& slot) {
    slot.device.reset();
}

bool SerDeviceIsOpen(const SerPortSlot& slot) {
    return slot.device != nullptr && slot.device->port.is_open();
}

int SerDeviceWriteBytes(SerPortSlot& slot, const uint8_t* data, int count) {
    SerDevice& d = *slot.device;
    if (d.failed) {
        return -1;
    }
    d.queued.insert(d.queued.end(), data, data + count);
    SerDeviceWrite(d);
    SerDevicePump(d);
    return count;
}

int SerDeviceReadBytes(SerPortSlot& slot, uint8_t* buffer, int count) {
    SerDevice& d = *slot.device;
    SerDevicePump(d);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(slot.readTimeoutMs);
    while (d.received.size() < static_cast<size_t>(count) && d.reading) {
        if (d.io.stopped()) {
            d.io.restart();
        }
        if (d.io.run_one_until(deadline) == 0) {
            break;
        }
    }
    const int got =
        d.received.size() < static_cast<size_t>(count) ? static_cast<int>(d.received.size()) : count;
    std::copy(d.received.begin(), d.received.begin() + got, buffer);
    d.received.erase(d.received.begin(), d.received.begin() + got);
    return got;
}

int SerDeviceInQLen(SerPortSlot& slot) {
    SerDevicePump(*slot.device);
    return static_cast<int>(slot.device->received.size());
}

// Bytes the driver still holds count as unsent: a block is only out when the line is idle.
int SerDeviceOutQLen(SerPortSlot& slot) {
    SerDevice& d = *slot.device;
    SerDevicePump(d);
    return static_cast<int>(d.queued.size() + d.sending.size()) + SerSystemDriverOutQLen(d.port);
}

void SerDeviceFlushIn(SerPortSlot& slot) {
    SerDevice& d = *slot.device;
    SerDevicePump(d);
    d.received.clear();
    SerSystemPurge(d.port, true, false);
}

// The write in flight finishes; what waits behind it, and what the driver holds, goes.
void SerDeviceFlushOut(SerPortSlot& slot) {
    SerDevice& d = *slot.device;
    d.queued.clear();
    SerSystemPurge(d.port, false, true);
}

}  // namespace

const SerPortOps SER_DEVICE_OPS = {
    .open = SerDeviceOpen,
    .close = SerDeviceClose,
    .isOpen = SerDeviceIsOpen,
    .write = SerDeviceWriteBytes,
    .read = SerDeviceReadBytes,
    .inQLen = SerDeviceInQLen,
    .outQLen = SerDeviceOutQLen,
    .flushIn = SerDeviceFlushIn,
    .flushOut = SerDeviceFlushOut,
};
