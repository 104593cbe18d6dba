// Pseudo-terminal and serial device transport. A pty has no line rate of its own; the node keeps
// its rate as bookkeeping and, when asked, compares it with the rate the client set on the pty.

#include "sim/sim_serial.h"

#include <chrono>

#include "sim/sim_node.h"

namespace {

int64_t SimSerialClockMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// A receiver sampling at the wrong rate reads garbage; any fixed scrambling shows that.
void SimSerialGarbleIfMismatched(const SimSerial& serial, uint8_t* bytes, int count) {
    if (!serial.bStrictBaud) {
        return;
    }
    const uint32_t client = PlatformNodeLineClientBaud(*serial.line);
    if (client == 0 || client == serial.udNodeBaud) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((bytes[i] ^ 0xA5u) + 0x3Bu);
    }
}

int SimSerialRead(void* context, uint8_t* buffer, int count) {
    SimSerial& serial = *static_cast<SimSerial*>(context);
    const int n = PlatformNodeLineRead(*serial.line, buffer, count);
    SimSerialGarbleIfMismatched(serial, buffer, n);
    return n;
}

void SimSerialWrite(void* context, const uint8_t* data, int count) {
    SimSerial& serial = *static_cast<SimSerial*>(context);
    uint8_t bytes[64];
    while (count > 0) {
        const int chunk = count < static_cast<int>(sizeof bytes) ? count : static_cast<int>(sizeof bytes);
        for (int i = 0; i < chunk; ++i) {
            bytes[i] = data[i];
        }
        SimSerialGarbleIfMismatched(serial, bytes, chunk);
        if (!PlatformNodeLineWrite(*serial.line, bytes, chunk)) {
            return;
        }
        data += chunk;
        count -= chunk;
    }
}

void SimSerialSetBaud(void* context, uint32_t baud) {
    SimSerial& serial = *static_cast<SimSerial*>(context);
    serial.udNodeBaud = baud;
    PlatformNodeLineSetBaud(*serial.line, baud);
}

}  // namespace

int SimSerialOpenPty(SimSerial& serial) {
    serial.line = PlatformNodeLineMakePty(serial.slavePath, serial.error);
    if (!serial.line) {
        return -1;
    }
    serial.iStartMs = SimSerialClockMs();
    return 0;
}

int SimSerialOpenDevice(SimSerial& serial, const std::string& device) {
    serial.line = PlatformNodeLineOpenDevice(device, serial.error);
    if (!serial.line) {
        return -1;
    }
    serial.slavePath = device;
    serial.iStartMs = SimSerialClockMs();
    return 0;
}

void SimSerialClose(SimSerial& serial) {
    serial.line.reset();
}

void SimSerialServe(SimNode& node, SimSerial& serial, volatile std::sig_atomic_t* stop) {
    SimPort port;
    port.context = &serial;
    port.read = SimSerialRead;
    port.write = SimSerialWrite;
    port.setBaud = SimSerialSetBaud;
    while (*stop == 0) {
        PlatformNodeLineWait(*serial.line, 1);
        SimNodeServe(node, port, static_cast<uint32_t>(SimSerialClockMs() - serial.iStartMs));
    }
}
