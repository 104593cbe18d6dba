// A port with an in-process link behind it; the port is end 0 of the link.

#include "platform/serial/ser_internal.h"

namespace {

int SerLinkOpsOpen(SerPortSlot& slot, int, int baud) {
    SerLinkSetBaud(*slot.link, 0, static_cast<uint32_t>(baud));
    return 0;
}

void SerLinkOpsClose(SerPortSlot&) {}

bool SerLinkOpsIsOpen(const SerPortSlot&) {
    return true;
}

int SerLinkOpsWrite(SerPortSlot& slot, const uint8_t* data, int count) {
    return SerLinkWrite(*slot.link, 0, data, count);
}

// Returns what has arrived, without waiting for the read time-out.
int SerLinkOpsRead(SerPortSlot& slot, uint8_t* buffer, int count) {
    return SerLinkRead(*slot.link, 0, buffer, count);
}

int SerLinkOpsInQLen(SerPortSlot& slot) {
    return SerLinkInQLen(*slot.link, 0);
}

int SerLinkOpsOutQLen(SerPortSlot& slot) {
    return SerLinkOutQLen(*slot.link, 0);
}

void SerLinkOpsFlushIn(SerPortSlot& slot) {
    SerLinkFlushIn(*slot.link, 0);
}

void SerLinkOpsFlushOut(SerPortSlot& slot) {
    SerLinkFlushOut(*slot.link, 0);
}

}  // namespace

const SerPortOps SER_LINK_OPS = {
    .open = SerLinkOpsOpen,
    .close = SerLinkOpsClose,
    .isOpen = SerLinkOpsIsOpen,
    .write = SerLinkOpsWrite,
    .read = SerLinkOpsRead,
    .inQLen = SerLinkOpsInQLen,
    .outQLen = SerLinkOpsOutQLen,
    .flushIn = SerLinkOpsFlushIn,
    .flushOut = SerLinkOpsFlushOut,
};
