#pragma once
// How the last connect ended up talking to the node: block or four-byte mode, the line rate,
// and whether either is less than the settings asked for when the connect started.

#include <cstdint>

struct McLinkInfoRecord {
    bool bConnectRan;      // a connect has started since the program began
    bool bBlockMode;       // every connected CPU takes blocks
    bool bBlockModeAsked;  // the block test was on when the connect started
    uint32_t udBaud;       // serial line rate now; 0 over the gateway
    uint32_t udBaudAsked;  // serial rate the settings asked for; 0 over the gateway
};

McLinkInfoRecord McycleLinkInfo();
// True when block mode was asked for and not had, or the line runs slower than asked.
bool McycleLinkFellBack(const McLinkInfoRecord& link);
// Connect control notes what the settings ask for as a connect starts, and the transfer mode
// its CPUs took as it ends: what later runs use, whatever becomes of the rows.
void McycleLinkInfoConnectStarted();
void McycleLinkInfoConnectEnded();
