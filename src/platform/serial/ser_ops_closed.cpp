// A port that is not open: what every operation of a closed port does.

#include "platform/serial/ser_internal.h"

namespace {

int SerClosedOpen(SerPortSlot&, int, int) {
    return -1;
}

void SerClosedNothing(SerPortSlot&) {}

bool SerClosedIsOpen(const SerPortSlot&) {
    return false;
}

int SerClosedWrite(SerPortSlot&, const uint8_t*, int) {
    return -1;
}

int SerClosedRead(SerPortSlot&, uint8_t*, int) {
    return 0;
}

int SerClosedQLen(SerPortSlot&) {
    return 0;
}

}  // namespace

const SerPortOps SER_CLOSED_OPS = {
    .open = SerClosedOpen,
    .close = SerClosedNothing,
    .isOpen = SerClosedIsOpen,
    .write = SerClosedWrite,
    .read = SerClosedRead,
    .inQLen = SerClosedQLen,
    .outQLen = SerClosedQLen,
    .flushIn = SerClosedNothing,
    .flushOut = SerClosedNothing,
};
