#pragma once
// The simulated node behind an Ethernet gateway: the PC's CAN messages and data blocks arrive in
// UDP datagrams, one frame each (an 18-byte header tagged "QXCAN" with both ends' addresses, the
// body, a CRC-16), and the node's answers leave the same way. There is no line speed: a block
// frame delivers its bytes at once. Served by SimGatewayServe, the node's clock is real time.
// Several nodes may share the gateway, as on one CAN bus: a message goes to the node its
// identifier names (0x600 + node number), a data block to the node addressed last.

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

struct SimNode;
struct SimGatewaySocket;

struct SimGateway {
    // Empty while closed.
    std::shared_ptr<SimGatewaySocket> socket;
    // Why the last open failed.
    std::string error;
    uint32_t udOwnIp = 0;   // the gateway's IPv4 address, first octet in the top byte
    uint16_t uwPort = 0;    // the port it listens on (the system's choice after port 0)
    bool bPcKnown = false;  // a valid frame came in: answers go back to its sender
    uint32_t udPcIp = 0;
    uint16_t uwPcPort = 0;
    uint16_t uwAnswerType = 0x001A;  // type of the next answer, from the last CAN frame's type
    int64_t iStartMs = 0;            // the node's clock counts from the opening
    uint32_t udFramesIn = 0;         // frames handed to the node
    uint32_t udFramesOut = 0;
    uint32_t udIgnored = 0;    // datagrams thrown away: length, tag, check, type, sender or receiver wrong
    uint32_t udCorrupted = 0;  // answers sent with one byte changed (the node's corruption faults)
    int iBlockNode = 0;        // the node a data block goes to: the one the last message named
};

// Binds a UDP socket to address (dotted form, one host: the gateway writes it into every frame)
// and port (0 = any free one). 0 = open, uwPort set; -1 = failed, error tells why.
int SimGatewayOpen(SimGateway& gateway, const char* address, uint16_t port);
void SimGatewayClose(SimGateway& gateway);
// Waits up to timeoutMs for a datagram to arrive; true when one waits.
bool SimGatewayWait(SimGateway& gateway, int timeoutMs);
// One service pass at the given time: the node's due answers and events, every waiting datagram
// to the node, then what became due.
void SimGatewayPoll(SimNode& node, SimGateway& gateway, uint32_t nowMs);
// The same for count nodes on the gateway's bus; a message no node answers to goes to the first,
// which ignores it.
void SimGatewayPollNodes(SimNode* const* nodes, int count, SimGateway& gateway, uint32_t nowMs);
// Serves the nodes in real time until *stop becomes non-zero; may be called again to go on.
void SimGatewayServeNodes(SimNode* const* nodes, int count, SimGateway& gateway,
                          volatile std::sig_atomic_t* stop);
