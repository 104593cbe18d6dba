#pragma once
// The simulated node: up to eight target CPUs behind one serial line, seen from the target side.
// The first CPU (bootloader address 0) owns the line and carries the requests for the others,
// which answer at node number + index. Time is whatever the transport passes in (the PC's tick
// counter on the in-process link, a real-time clock on a pseudo-terminal), so a run over the
// in-process link is fully deterministic. Memory conventions and deliberate choices: README.md.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SerLink;
struct ImgFileDataRecord;

constexpr int SIM_MAX_CPUS = 8;

// What a CPU is running.
constexpr uint8_t SIM_MODE_BOOT = 0;    // its bootloader
constexpr uint8_t SIM_MODE_APP = 1;     // its application (only the first CPU's speaks, by SDO)
constexpr uint8_t SIM_MODE_UPDATE = 2;  // the bootloader-update program at 0x5000
constexpr uint8_t SIM_MODE_DOWN = 3;    // restarting or busy replacing its bootloader: deaf

// The first CPU's application obeys one row of the switch-to-bootloader command table (0..3:
// row 0 format 2 object 0x2000, row 1 format 0 object 0x2100, row 2 format 0 object 0x2000,
// row 3 format 1 object 0x2000) or none at all.
constexpr uint8_t SIM_SDO_NONE = 0xFF;

// Fixed places in target memory.
constexpr uint32_t SIM_UPDATE_PROGRAM_ADDR = 0x5000;
constexpr uint32_t SIM_UPDATE_REVISION_ADDR = 0x20410;

struct SimCpuConfig {
    char chName[9] = "SIM-CPU0";       // CPU image name, 8 characters
    uint8_t ubIndex = 0;               // answers at node number + index (0 for a later CPU: its position)
    uint16_t uwBootMajor = 1;          // bootloader revision number ("P%04d")
    uint16_t uwBootMinor = 0;          // bootloader revision index ("-%02d")
    uint8_t ubBlockUnits = 2;          // programming block size = 256 × units (1..4)
    uint32_t udAppStart = 0x4000;      // start of the application area; below it lies the bootloader
    uint32_t udBootInfoAddr = 0x2000;  // bootloader information block (name at + 0x18)
    bool bNoBootInfoFunction = false;  // leave function 0x15 unsupported
    uint32_t udFlashSize = 0x40000;    // flash from address 0, erased = 0xFF
};

// Simulated durations, in milliseconds of the node's clock.
struct SimTiming {
    uint32_t udAnswerMs = 1;        // from a whole request to the first byte of its answer
    uint32_t udRelayMs = 1;         // extra for a request carried to another CPU
    uint32_t udRestartMs = 100;     // a restart until the new program listens
    uint32_t udEraseMsPer64K = 50;  // erasing
    uint32_t udProgramMs = 2;       // programming one buffer
    uint32_t udCrcMsPer64K = 10;    // the 32-bit checksum over memory
    uint32_t udUpdateMs = 500;      // replacing the bootloader
    uint32_t udWatchdogMs = 500;    // a start at an address without a program, until the restart
};

struct SimNodeConfig {
    uint8_t ubNodeNo = 1;
    uint8_t ubCpuCount = 1;
    SimCpuConfig cpu[SIM_MAX_CPUS];
    uint8_t ubSdoVariant = 0;     // 0..3 or SIM_SDO_NONE
    bool bStartInBoot = false;    // the first CPU starts in its bootloader, not its application
    uint32_t udStartBaud = 9600;  // line speed at start
    SimTiming timing;
};

// Faults of one CPU. Counts start at the node's creation.
struct SimCpuFaults {
    bool bRejectSpeed = false;     // refuses every line-speed request (function 0x0B)
    uint32_t udCrcFailBlock = 0;   // while this many blocks have been programmed, the next block ...
    uint8_t ubCrcFailTimes = 0;    // ... gets a wrong CRC-16 answer (function 0x0C) this often
    uint8_t ubSumWrongTimes = 0;   // the first checksums (function 0x06) come back wrong this often
    uint32_t udProgFailAt = 0;     // the n-th programming request (0x21, from 1) is refused ...
    uint32_t udProgFailTimes = 1;  // ... and so are the ones after it, this many in all
    uint32_t udEraseExtraMs = 0;   // every erase takes this much longer
    // Answers this many requests, then none (0: none from the start); no limit when not set.
    std::optional<uint32_t> udMuteAfter;
    // Answers to one request of this CPU (its code; for the function request 0x40 also its
    // function, 0xFF = any): the first udAnswerLost of them are lost on the line, the next
    // udAnswerLate are held back udAnswerLateMs on their way (the CPU is free meanwhile), and the
    // next udAnswerDamaged arrive with one byte changed (their check fails).
    uint8_t ubAnswerCode = 0;
    uint8_t ubAnswerFunction = 0xFF;
    uint32_t udAnswerLost = 0;
    uint32_t udAnswerLate = 0;
    uint32_t udAnswerLateMs = 0;
    uint32_t udAnswerDamaged = 0;
};

// Line faults, drawn from a generator seeded with udSeed: the same seed and the same telegrams
// give the same drops and corruptions.
struct SimFaults {
    uint32_t udSeed = 1;
    uint16_t uwDropPermille = 0;     // received telegrams lost before the node sees them
    uint16_t uwCorruptPermille = 0;  // answers with one byte changed on the line
    // A line that dies in the middle of a run and comes back: once the udLineMuteAfter-th answer
    // (from 1, counted over all CPUs) has gone out, nothing passes the line in either direction
    // for udLineMuteMs of the node's clock (0: for good). The node itself runs on; answers that
    // fall due meanwhile are lost. 0 = no cut.
    uint32_t udLineMuteAfter = 0;
    uint32_t udLineMuteMs = 0;
    // Late answers: ubLatePercent % of the answers are held back udLateMs on their way. The CPU
    // is free once its answer is on its way, so a request sent again meanwhile is answered
    // twice. Answers that change the line speed are never held.
    uint8_t ubLatePercent = 0;
    uint32_t udLateMs = 0;
    SimCpuFaults cpu[SIM_MAX_CPUS];
};

struct SimCpuDump {
    char chName[9];
    uint8_t ubAddress;
    uint8_t ubMode;  // SIM_MODE_...
    uint16_t uwBootMajor;
    uint16_t uwBootMinor;
    uint32_t udAppStart;
    bool bAppMagic;            // "QX-U" at the application start
    uint32_t udHeaderCRC32;    // application header: checksum (offset 4)
    uint32_t udAppSize;        // length (offset 8)
    uint16_t uwFirmwareMinor;  // revision (offset 12)
    uint16_t uwFirmwareMajor;  // firmware number (offset 14)
    uint32_t udAppCRC32;       // CRC-32 over the udAppSize bytes after the first 8
    bool bAppCrcMatch;         // equal to the header's, and the range lies in flash
    bool bFwLoad;              // firmware-load mode entered since the last restart
    uint16_t uwTime1;          // time limits as last set (ms)
    uint16_t uwTime4;
    uint16_t uwTime5;
    uint32_t udProgramCount;  // programming requests done
    uint32_t udEraseCount;
    uint32_t udRequests[256];   // requests received, by request code
    uint32_t udFunctions[256];  // function requests received, by function
};

struct SimNodeDump {
    uint8_t ubNodeNo;
    uint8_t ubCpuCount;
    uint32_t udLineBaud;
    uint32_t udTelegramsIn;  // whole, valid telegrams received (before drops)
    uint32_t udTelegramsOut;
    uint32_t udDropped;
    uint32_t udCorrupted;
    uint32_t udFramingErrors;  // telegrams thrown away: bad check, wrong length, too slow
    uint32_t udLate;           // answers held back by the late fault
    uint32_t udSdoRequests;    // SDO telegrams the application took
    SimCpuDump cpu[SIM_MAX_CPUS];
};

// A transport the node serves: the in-process link, a pseudo-terminal, a test harness. A byte
// transport sets read, write and setBaud; a message transport (a CAN gateway) sets
// writeMessage, takes the answers as CAN messages and hands received ones to
// SimNodeReceiveMessage and SimNodeReceiveBlock.
struct SimPort {
    void* context = nullptr;
    int (*read)(void* context, uint8_t* buffer, int count) = nullptr;  // bytes that arrived
    void (*write)(void* context, const uint8_t* data, int count) = nullptr;
    void (*setBaud)(void* context, uint32_t baud) = nullptr;  // the node's line rate
    void (*writeMessage)(void* context, uint16_t canId, const uint8_t data[8]) = nullptr;
    // Optional, for a byte transport that knows when each byte arrived (the in-process line):
    // the arrival time of the byte read would return next, in microseconds of the transport's
    // clock (its milliseconds × 1000); false when none has arrived. With it the node takes each
    // byte and sends each answer at its own time, not at the time of the service pass.
    bool (*arrivalUs)(void* context, uint64_t* readyUs) = nullptr;
};

struct SimNode;
struct SimNodeDeleter {
    void operator()(SimNode* node) const;
};
using SimNodePtr = std::unique_ptr<SimNode, SimNodeDeleter>;

// Sets the name of a CPU (up to 8 characters; a shorter one is padded with blanks).
void SimCpuSetName(SimCpuConfig& cpu, const char* name);
// A node of count CPUs with indices 0..count-1 and names "SIM-CPU0" ...
SimNodeConfig SimDefaultConfig(int cpuCount);

SimNodePtr SimNodeCreate(const SimNodeConfig& config);
// Replaces the node's faults; a line cut by the old ones is back at once.
void SimNodeSetFaults(SimNode& node, const SimFaults& faults);

// Serves the node's side of the in-process link: end 1, run whenever the PC side touches the
// link, on the link's clock. With a link without clock every wait of the node is zero.
void SimNodeAttachLink(SimNode& node, SerLink& link);
void SimNodeDetachLink(SimNode& node, SerLink& link);
// One service pass over any transport at the given time.
void SimNodeServe(SimNode& node, const SimPort& port, uint32_t nowMs);
// Message transports: one CAN message for the node (an SDO while the first CPU runs its
// application, a bootloader request otherwise), and raw block bytes after an announcement.
// Answers go out through writeMessage on the next SimNodeServe.
void SimNodeReceiveMessage(SimNode& node, uint16_t canId, const uint8_t data[8], uint32_t nowMs);
void SimNodeReceiveBlock(SimNode& node, const uint8_t* data, int count, uint32_t nowMs);

// Firmware preloading, as at the factory: writes the image's sections into the CPU whose name
// matches the image's (all 8 characters, else the first 5) and erases its erase ranges.
// Returns the CPU's index, or -1 when no CPU matches.
int SimNodePreloadImage(SimNode& node, const ImgFileDataRecord& image);
// Reads an image file or a container file and preloads every image in it that names a CPU of
// the node. Returns the number of images loaded, or -1 when the file cannot be read or is
// damaged; message gets one line per image, or the reason.
int SimNodePreloadFile(SimNode& node, const char* path, std::string* message);
// Direct memory access for tests and tools; false when the range is not in the CPU's flash.
bool SimCpuWriteMemory(SimNode& node, int cpu, uint32_t address, const uint8_t* data, uint32_t count);
bool SimCpuReadMemory(const SimNode& node, int cpu, uint32_t address, uint8_t* data, uint32_t count);

void SimNodeGetDump(const SimNode& node, SimNodeDump& dump);
std::string SimNodeDumpText(const SimNodeDump& dump);

// Telegram trace: every telegram in and out and every change of program or line speed. Without
// a sink the lines are kept for SimNodeTrace; with one they go only to the sink.
void SimNodeSetTrace(SimNode& node, bool on, void (*sink)(void* context, const char* line) = nullptr,
                     void* context = nullptr);
const std::vector<std::string>& SimNodeTrace(const SimNode& node);
