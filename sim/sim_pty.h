#pragma once
// The simulated node behind a pseudo-terminal: a serial program opens the slave device as if it
// were a COM port. The node's clock is real time.

#include <csignal>
#include <cstdint>
#include <string>

struct SimNode;

struct SimPty {
    int iMaster = -1;
    int iSlave = -1;  // held open so the master never sees the line hang up between clients
    std::string slavePath;
    bool bStrictBaud = false;  // bytes pass garbled while the client's termios rate differs from the node's
    uint32_t udNodeBaud = 9600;
    int64_t iStartMs = 0;  // the node's clock counts from the opening
};

// 0 = opened (slavePath set), -1 = failed (errno tells why).
int SimPtyOpen(SimPty& pty);
void SimPtyClose(SimPty& pty);
// Serves the node until *stop becomes non-zero; may be called again to go on.
void SimPtyServe(SimNode& node, SimPty& pty, volatile std::sig_atomic_t* stop);
