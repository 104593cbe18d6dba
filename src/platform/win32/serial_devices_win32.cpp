// Serial devices on Windows: the COM ports the system lists under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, each known by its own COM name.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "platform/serial_devices.h"

namespace {

std::string SerNarrow(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    }
    return out;
}

bool SerIsComName(const std::string& device) {
    if (device.size() < 4 || device.size() > 6) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(device[i])) != "COM"[i]) {
            return false;
        }
    }
    return std::all_of(device.begin() + 3, device.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// COM1..COM9 open by their names alone; from COM10 on only the device namespace finds them, and
// it serves the low ones as well.
std::string SerOpenName(const std::string& device) {
    return SerIsComName(device) ? "\\\\.\\" + device : device;
}

std::string SerDescribeOpenError(const std::string& device, const std::error_code& error) {
    switch (error.value()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
            return "no such device " + device;
        case ERROR_ACCESS_DENIED:  // a COM port is open for one program at a time
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return device + " is busy: another program uses it";
        default:
            return device + ": " + error.message();
    }
}

}  // namespace

std::vector<SerDeviceEntry> SerSystemDevices() {
    std::vector<SerDeviceEntry> devices;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return devices;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[256];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS || type != REG_SZ) {
            continue;
        }
        int length = static_cast<int>(dataBytes / sizeof(wchar_t));
        while (length > 0 && data[length - 1] == L'\0') {
            --length;
        }
        if (length > 0) {
            devices.push_back({SerNarrow(data, length), ""});
        }
    }
    RegCloseKey(key);
    return devices;
}

std::string SerSystemPortDevice(int port, const std::vector<std::string>& ordered) {
    const std::string name = "COM" + std::to_string(port);
    return std::find(ordered.begin(), ordered.end(), name) != ordered.end() ? name : std::string{};
}

bool SerSystemOpen(asio::serial_port& port, const std::string& device, std::string& why) {
    std::error_code error;
    port.open(SerOpenName(device), error);
    if (error) {
        why = SerDescribeOpenError(device, error);
        return false;
    }
    return true;
}

void SerSystemClose(asio::serial_port& port) {
    std::error_code error;
    port.close(error);
}

int SerSystemDriverOutQLen(asio::serial_port& port) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port.native_handle(), &errors, &status)) {
        return 0;
    }
    return static_cast<int>(status.cbOutQue);
}

void SerSystemPurge(asio::serial_port& port, bool input, bool output) {
    const DWORD flags = (input ? PURGE_RXCLEAR : 0u) | (output ? PURGE_TXCLEAR : 0u);
    if (flags != 0) {
        PurgeComm(port.native_handle(), flags);
    }
}
