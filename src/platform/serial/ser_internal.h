#pragma once
// The port slots and the tables of operations behind them, for the files of the serial ports
// only. A port's kind (in-process link or serial device) is chosen when it opens: the slot then
// keeps that kind's table, and every public function calls through it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_link.h"

constexpr int SER_DEFAULT_READ_TIMEOUT_MS = 1000;

struct SerPortSlot;

// The operations of one kind of port. open fills the slot (or its openError) and returns 0 when
// opened; the others act on a slot opened by the same table.
struct SerPortOps {
    int (*open)(SerPortSlot& slot, int port, int baud);
    void (*close)(SerPortSlot& slot);
    bool (*isOpen)(const SerPortSlot& slot);
    int (*write)(SerPortSlot& slot, const uint8_t* data, int count);
    int (*read)(SerPortSlot& slot, uint8_t* buffer, int count);
    int (*inQLen)(SerPortSlot& slot);
    int (*outQLen)(SerPortSlot& slot);
    void (*flushIn)(SerPortSlot& slot);
    void (*flushOut)(SerPortSlot& slot);
};

// A closed port: opening through it and writing fail, reads and queue lengths are 0, flushes do
// nothing.
extern const SerPortOps SER_CLOSED_OPS;
extern const SerPortOps SER_LINK_OPS;
extern const SerPortOps SER_DEVICE_OPS;

// An open serial device of this machine and its queues (ser_ops_device.cpp).
struct SerDevice;
struct SerDeviceDelete {
    void operator()(SerDevice* device) const;
};

struct SerPortSlot {
    const SerPortOps* ops = &SER_CLOSED_OPS;
    SerLink* link = nullptr;                             // in-process line, used instead of a device when set
    std::unique_ptr<SerDevice, SerDeviceDelete> device;  // open device, null otherwise
    int readTimeoutMs = SER_DEFAULT_READ_TIMEOUT_MS;
    std::string openError;  // cause of the last failed open
};
