#pragma once
// The node's inner records, shared by the sim's own files only (node model, bootloader protocol,
// application SDO, serial framing, faults, observability). Users include sim_node.h.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_node.h"

// Telegram kinds on the serial line: the three SDO formats and the data telegram.
constexpr uint8_t SIM_TEL_SDO0 = 0;
constexpr uint8_t SIM_TEL_SDO1 = 1;
constexpr uint8_t SIM_TEL_SDO2 = 2;
constexpr uint8_t SIM_TEL_DATA = 3;
constexpr uint8_t SIM_TEL_CAN = 4;  // a bare CAN message from a message transport

constexpr int SIM_TEL_MAX = 13;

// Time limits a bootloader starts with, until the tool sets its own (ms).
constexpr uint16_t SIM_DEFAULT_TIME1 = 50;
constexpr uint16_t SIM_DEFAULT_TIME4 = 2000;
constexpr uint16_t SIM_DEFAULT_TIME5 = 1000;

// What happens when an answer has gone out, or when a timed event comes due.
constexpr uint8_t SIM_ACT_NONE = 0;
constexpr uint8_t SIM_ACT_RESET = 1;      // restart; the bootloader decides what runs
constexpr uint8_t SIM_ACT_FWLOAD = 2;     // firmware-load mode: line back to 9600
constexpr uint8_t SIM_ACT_BAUD = 3;       // line to udArg baud
constexpr uint8_t SIM_ACT_START = 4;      // start the program at address udArg
constexpr uint8_t SIM_ACT_BLOCK = 5;      // raw block bytes follow: offset, count in udArg
constexpr uint8_t SIM_ACT_TO_BOOT = 6;    // the application restarts into its bootloader
constexpr uint8_t SIM_ACT_UPDATE = 7;     // the update program replaces the bootloader
constexpr uint8_t SIM_ACT_RESTARTED = 8;  // event: a restart is over; udArg = mode to take
constexpr uint8_t SIM_ACT_UPDATED = 9;    // event: the new bootloader is in place

struct SimTelegram {
    uint8_t ubFormat;  // SIM_TEL_...
    uint16_t uwId;
    uint8_t ubData[8];
};

struct SimAgendaItem {
    uint32_t udDueMs;
    uint16_t uwDueUs;   // microseconds past udDueMs
    uint32_t udSeq;     // keeps items of the same due time in order
    bool bAnswer;       // an answer to send, or only an event
    bool bLate;         // an answer held back by the late fault: only sent, nothing else
    bool bLost;         // an answer lost on the line: not sent, what follows it happens
    bool bDamaged;      // an answer damaged on the line (the CPU's answer faults)
    uint32_t udHoldMs;  // an answer to hold back this long on its way
    uint8_t ubCpu;
    SimTelegram telegram;
    uint8_t ubAction;
    uint32_t udArg;
};

struct SimCpu {
    SimCpuConfig config;
    SimCpuFaults faults;
    uint8_t ubAddress;
    uint8_t ubMode;
    uint16_t uwBootMajor;
    uint16_t uwBootMinor;
    std::vector<uint8_t> flash;
    std::vector<uint8_t> buffer;  // programming buffer, one block
    uint32_t udEraseSize;         // set by function 0x0F
    uint32_t udCrcStart;          // set by function 0x00
    uint16_t uwTime1;
    uint16_t uwTime4;
    uint16_t uwTime5;
    bool bFwLoad;
    bool bAnswerPending;  // busy until its answer has gone out
    uint32_t udAnswered;  // requests taken, for the mute fault
    uint32_t udProgRequests;
    uint32_t udProgramCount;
    uint32_t udEraseCount;
    uint32_t udCrcFailsDone;
    uint32_t udSumWrongDone;
    uint32_t udAnswerFaultsDone;  // answers of the chosen request lost or held back so far
    uint32_t udRequests[256];
    uint32_t udFunctions[256];
};

// Target-side receiver: a request (or SDO) telegram being collected, or a raw block.
struct SimSerialRx {
    uint8_t ubBuf[SIM_TEL_MAX];
    int iCount;
    uint32_t udFirstMs;  // arrival of the telegram's first byte
    bool bBlock;         // raw block bytes expected
    bool bBlockStarted;
    uint8_t ubBlockCpu;
    uint16_t uwBlockOffset;
    uint16_t uwBlockLeft;
    uint32_t udBlockMs;  // acknowledge sent, then first block byte seen
};

struct SimNode {
    SimNodeConfig config;
    SimFaults faults;
    uint32_t udRng;
    std::vector<SimCpu> cpu;
    uint32_t udLineBaud;
    uint32_t udNowMs;
    uint16_t uwNowUs;  // microseconds past udNowMs, from a transport that tells byte arrival times
    bool bInstant;     // no clock: every wait is zero
    SimSerialRx rx;
    std::vector<SimAgendaItem> agenda;
    uint32_t udSeq;
    uint32_t udTelegramsIn;
    uint32_t udTelegramsOut;
    uint32_t udDropped;
    uint32_t udCorrupted;
    uint32_t udFramingErrors;
    uint32_t udSdoRequests;
    uint32_t udLate;
    bool bNextAnswerLost;         // the answer about to be queued: lost, or held back ...
    uint32_t udNextAnswerHoldMs;  // ... this long (from the CPU's answer faults)
    bool bNextAnswerDamaged;      // ... or damaged on the line
    bool bSendDamaged;            // the answer going out now is damaged whatever the line's odds
    uint32_t udAnswersOut;        // answers that went out on the line, for the line mute
    bool bLineMuted;              // the line is dead until udLineMuteEndMs (or for good)
    bool bLineMuteDone;           // the cut has happened; it happens once
    uint32_t udLineMuteEndMs;
    bool bTrace;
    std::vector<std::string> trace;
    void (*traceSink)(void* context, const char* line);
    void* traceContext;
};

// Node model (sim_node.cpp).
void SimQueueAnswer(SimNode& node, int cpu, const SimTelegram& telegram, uint32_t delayMs, uint8_t action,
                    uint32_t arg);
void SimQueueEvent(SimNode& node, int cpu, uint32_t delayMs, uint8_t action, uint32_t arg);
void SimNodeOnTelegram(SimNode& node, const SimTelegram& telegram);
void SimNodeOnBlock(SimNode& node, int cpu, uint16_t offset, const uint8_t* data, int count);
bool SimCpuAppHeaderValid(const SimCpu& cpu, bool checkCrc);

// Bootloader protocol and update program (sim_boot.cpp).
void SimBootRequest(SimNode& node, int cpu, const uint8_t request[8]);
void SimBootUpdateRequest(SimNode& node, int cpu, const uint8_t request[8]);
bool SimBootUpdatePresent(const SimCpu& cpu);

// Application SDO (sim_app.cpp).
uint8_t SimAppTelegramFormat(uint8_t variant);
void SimAppSdo(SimNode& node, const SimTelegram& telegram);

// Serial framing, target side (sim_frame.cpp).
void SimFrameReset(SimNode& node);
void SimFrameFeed(SimNode& node, const uint8_t* data, int count);
int SimFrameFeedBlock(SimNode& node, const uint8_t* data, int count);
void SimFrameCheckTimeouts(SimNode& node);
int SimFrameEncode(const SimTelegram& telegram, uint8_t* out);

// Faults (sim_fault.cpp).
void SimFaultSeed(SimNode& node, uint32_t seed);
bool SimFaultDrop(SimNode& node);
bool SimFaultCorrupt(SimNode& node, uint8_t* bytes, int count);
// Whether an answer is held back on its way (drawn only when the late fault is on).
bool SimFaultLate(SimNode& node);
// An answer went out on the line: the line mute starts after the chosen one.
void SimFaultAnswerSent(SimNode& node);
// True while the line is dead at the node's present time; ends the mute when its time is over.
bool SimFaultLineMuted(SimNode& node);

// Trace (sim_dump.cpp).
void SimTraceLine(SimNode& node, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SimTraceBytes(SimNode& node, const char* direction, const uint8_t* bytes, int count, const char* note);
