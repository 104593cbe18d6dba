#include "platform/node_line.h"

#include "platform/win32/win32_internal.h"

struct PlatformNodeLine {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

// 8N1 without flow control or modem lines.
bool PlatformNodeSetRate(HANDLE handle, uint32_t baud) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(handle, &dcb)) {
        return false;
    }
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(handle, &dcb) != 0;
}

}  // namespace

void PlatformNodeLineFree::operator()(PlatformNodeLine* line) const {
    if (line->handle != INVALID_HANDLE_VALUE) {
        CloseHandle(line->handle);
    }
    delete line;
}

PlatformNodeLinePtr PlatformNodeLineMakePty(std::string& devicePath, std::string& error) {
    devicePath.clear();
    error =
        "Windows has no pseudo-terminals; serve a COM port with --device COMn (one end of a null-modem "
        "pair) or a gateway with --udp";
    return nullptr;
}

// "COM5" is opened as "\\.\COM5", the only form that reaches COM10 and above.
PlatformNodeLinePtr PlatformNodeLineOpenDevice(const std::string& name, std::string& error) {
    const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
    PlatformNodeLinePtr line(new PlatformNodeLine);
    line->handle = CreateFileW(PlatformWin32Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (line->handle == INVALID_HANDLE_VALUE) {
        error = PlatformWin32ErrorText(GetLastError());
        return nullptr;
    }
    // A read returns at once with what has arrived; a write waits at most a moment.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 200;
    if (!PlatformNodeSetRate(line->handle, 9600) || !SetCommTimeouts(line->handle, &timeouts)) {
        error = PlatformWin32ErrorText(GetLastError());
        return nullptr;
    }
    return line;
}

int PlatformNodeLineRead(PlatformNodeLine& line, uint8_t* buffer, int count) {
    DWORD n = 0;
    if (!ReadFile(line.handle, buffer, static_cast<DWORD>(count), &n, nullptr)) {
        return 0;
    }
    return static_cast<int>(n);
}

bool PlatformNodeLineWrite(PlatformNodeLine& line, const uint8_t* data, int count) {
    DWORD n = 0;
    return WriteFile(line.handle, data, static_cast<DWORD>(count), &n, nullptr) != 0;
}

// A serial handle opened without overlapped I/O cannot be waited on with a time-out.
void PlatformNodeLineWait(PlatformNodeLine&, int ms) {
    Sleep(static_cast<DWORD>(ms));
}

void PlatformNodeLineSetBaud(PlatformNodeLine& line, uint32_t baud) {
    PlatformNodeSetRate(line.handle, baud);
}

uint32_t PlatformNodeLineClientBaud(PlatformNodeLine&) {
    return 0;
}
