// The port operations: the checks every port shares, then a call through the table of the kind
// the port was opened as.

#include <string>

#include "platform/serial.h"
#include "platform/serial/ser_internal.h"

namespace {

// Each slot starts on the closed table and goes back to it on close, so ops is never null and a
// valid port needs no test for being open.
SerPortSlot serPorts[SER_PORT_COUNT];

SerPortSlot* SerSlot(int port) {
    if (port < 1 || port > SER_PORT_COUNT) {
        return nullptr;
    }
    return &serPorts[port - 1];
}

}  // namespace

int SerOpenCom(int port, int baud) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr || baud <= 0) {
        return -1;
    }
    // Releases a device this port already holds before it is opened again, and leaves the slot on
    // the closed table if the new open fails.
    SerCloseCom(port);
    slot->openError.clear();
    const SerPortOps& ops = slot->link != nullptr ? SER_LINK_OPS : SER_DEVICE_OPS;
    if (ops.open(*slot, port, baud) != 0) {
        return -1;
    }
    // Set before the flushes, because they go through slot->ops: on the closed table they would do
    // nothing and old bytes would stay queued.
    slot->ops = &ops;
    SerFlushOutQ(port);
    SerFlushInQ(port);
    return 0;
}

void SerCloseCom(int port) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    // A second close is harmless, since the closed table's close does nothing. The link, the
    // time-out and openError stay in the slot.
    slot->ops->close(*slot);
    slot->ops = &SER_CLOSED_OPS;
}

bool SerIsOpen(int port) {
    const SerPortSlot* slot = SerSlot(port);
    return slot != nullptr && slot->ops->isOpen(*slot);
}

int SerComWrt(int port, const uint8_t* data, int count) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr || data == nullptr || count < 0) {
        return -1;
    }
    return slot->ops->write(*slot, data, count);
}

int SerComRd(int port, uint8_t* buffer, int count) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr || buffer == nullptr || count <= 0) {
        return 0;
    }
    return slot->ops->read(*slot, buffer, count);
}

int SerGetInQLen(int port) {
    SerPortSlot* slot = SerSlot(port);
    return slot != nullptr ? slot->ops->inQLen(*slot) : 0;
}

int SerGetOutQLen(int port) {
    SerPortSlot* slot = SerSlot(port);
    return slot != nullptr ? slot->ops->outQLen(*slot) : 0;
}

void SerFlushInQ(int port) {
    if (SerPortSlot* slot = SerSlot(port); slot != nullptr) {
        slot->ops->flushIn(*slot);
    }
}

void SerFlushOutQ(int port) {
    if (SerPortSlot* slot = SerSlot(port); slot != nullptr) {
        slot->ops->flushOut(*slot);
    }
}

void SerSetComTime(int port, double seconds) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    const double ms = seconds * 1000.0;
    // Limited before the cast, as a double too large for int has no defined result: 0.25 s gives
    // 250, -1 s gives 0, two hours give one hour.
    slot->readTimeoutMs = ms <= 0.0 ? 0 : ms >= 3'600'000.0 ? 3'600'000 : static_cast<int>(ms);
}

std::string SerOpenError(int port) {
    const SerPortSlot* slot = SerSlot(port);
    return slot != nullptr ? slot->openError : "no such port COM" + std::to_string(port);
}

void SerAttachLink(int port, SerLink* link) {
    SerPortSlot* slot = SerSlot(port);
    if (slot == nullptr) {
        return;
    }
    // Closes through the old table while the old link is still in place; the port must then be
    // opened again. The slot does not own the link.
    SerCloseCom(port);
    slot->link = link;
}
