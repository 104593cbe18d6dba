// Which device is behind each port number, and the serial devices of this machine in a stable
// order.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/serial.h"
#include "platform/serial_devices.h"

namespace {

std::string serDeviceOverride[SER_PORT_COUNT];  // empty = the n-th device found

bool SerPortValid(int port) {
    return port >= 1 && port <= SER_PORT_COUNT;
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

}  // namespace

void SerSetPortDevice(int port, const std::string& device) {
    if (SerPortValid(port)) {
        serDeviceOverride[port - 1] = device;
    }
}

std::string SerGetPortDevice(int port) {
    if (!SerPortValid(port)) {
        return {};
    }
    if (!serDeviceOverride[port - 1].empty()) {
        return serDeviceOverride[port - 1];
    }
    // TESSARON_COM1..TESSARON_COM8 put a device behind a COM number for the whole program, so
    // the GUI, whose command line has no room for it, can use a pseudo-terminal or a given adapter.
    const std::string variable = "TESSARON_COM" + std::to_string(port);
    if (const char* device = std::getenv(variable.c_str()); device != nullptr && *device != '\0') {
        return device;
    }
    return SerSystemPortDevice(port, SerListDevices());
}

std::vector<std::string> SerListDevices() {
    return SerOrderDevices(SerSystemDevices());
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
