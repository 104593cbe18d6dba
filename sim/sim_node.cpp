// The node model: CPUs and their memory, the agenda of answers and timed events, the dispatch of
// received telegrams to the program each CPU runs, and the changes of program and line speed.

#include <algorithm>
#include <cstring>

#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "sim/sim_state.h"

namespace {

constexpr uint32_t SIM_MAGIC_APP = 0x552D5851;      // "QX-U" read little-endian
constexpr uint32_t SIM_UPDATE_KEEP_FROM = 0x20000;  // the new bootloader's copy stays for the tool

const char* SimModeName(uint8_t mode) {
    switch (mode) {
        case SIM_MODE_BOOT:
            return "bootloader";
        case SIM_MODE_APP:
            return "application";
        case SIM_MODE_UPDATE:
            return "update program";
        case SIM_MODE_DOWN:
            return "restarting";
        default:
            return "?";
    }
}

// Times are milliseconds of the node's clock (which wraps) and microseconds past them.
bool SimTimeBefore(uint32_t aMs, uint16_t aUs, uint32_t bMs, uint16_t bUs) {
    // The unsigned difference read as signed keeps the order across the wrap of the clock: aMs =
    // 0xFFFFFFFE and bMs = 3 give d = -5, so a is earlier. This holds while the two times lie less
    // than 2^31 ms (about 24 days) apart.
    const int32_t d = static_cast<int32_t>(aMs - bMs);
    return d < 0 || (d == 0 && aUs < bUs);
}

void SimNodeSetTime(SimNode& node, uint32_t ms, uint16_t us) {
    node.udNowMs = ms;
    node.uwNowUs = us;
}

// The bootloader information block lives in the bootloader's own area: what the bootloader
// knows about itself, readable by memory reads.
void SimCpuWriteBootInfo(SimCpu& cpu) {
    const uint32_t at = cpu.config.udBootInfoAddr;
    // The sum is taken in 64 bits so that an address near the top of the 32-bit range cannot wrap
    // and pass. A block that would not fit whole is left out; 0x20 is the end of the name at 0x18.
    if (static_cast<uint64_t>(at) + 0x20 > cpu.flash.size()) {
        return;
    }
    uint8_t* p = cpu.flash.data() + at;
    std::memcpy(p, "QX-B", 4);
    RecPutLe16(p + 0x04, cpu.uwBootMajor);
    RecPutLe16(p + 0x06, cpu.uwBootMinor);
    RecPutLe32(p + 0x08, cpu.config.udAppStart);
    RecPutLe32(p + 0x0C, cpu.config.udFlashSize);
    RecPutLe16(p + 0x10, cpu.config.ubBlockUnits);
    std::memcpy(p + 0x18, cpu.config.chName, 8);
}

// Notes the speed for the node only. The transport learns of it through port.setBaud in
// SimNodeSend, SimNodeCatchUp and SimNodeServe, so a change made here takes effect on the line at
// the next of those calls.
void SimNodeSetLine(SimNode& node, uint32_t baud) {
    if (node.udLineBaud != baud) {
        node.udLineBaud = baud;
        SimTraceLine(node, "line %u Bd", baud);
    }
}

void SimCpuSetMode(SimNode& node, int index, uint8_t mode) {
    SimCpu& cpu = node.cpu[index];
    cpu.ubMode = mode;
    SimTraceLine(node, "cpu %d (address %u): %s", index, cpu.ubAddress, SimModeName(mode));
    // The line belongs to the first CPU, so only its change of program resets the framing; a
    // change of another CPU must not disturb a telegram on its way in.
    if (index == 0) {
        SimFrameReset(node);
    }
}

// A restart is over: the bootloader starts, sets its defaults and either stays (asked to, or no
// valid application) or starts the application. The first CPU's bootloader holds the others in
// theirs, so requests for them can be carried.
void SimCpuRestarted(SimNode& node, int index, uint8_t wanted) {
    SimCpu& cpu = node.cpu[index];
    cpu.uwTime1 = SIM_DEFAULT_TIME1;
    cpu.uwTime4 = SIM_DEFAULT_TIME4;
    cpu.uwTime5 = SIM_DEFAULT_TIME5;
    cpu.bFwLoad = false;
    std::fill(cpu.buffer.begin(), cpu.buffer.end(), 0xFF);
    // Any value but SIM_MODE_BOOT, such as the 0xFF most callers pass, means "application if
    // header and checksum hold". SIM_MODE_BOOT keeps the CPU in its bootloader even with a valid
    // application.
    const bool toApp = wanted != SIM_MODE_BOOT && SimCpuAppHeaderValid(cpu, true);
    if (index == 0) {
        SimNodeSetLine(node, 9600);
    }
    SimCpuSetMode(node, index, toApp ? SIM_MODE_APP : SIM_MODE_BOOT);
    if (index == 0 && !toApp) {
        for (size_t i = 1; i < node.cpu.size(); ++i) {
            // Only CPUs running their application are pulled back. One that is down has its own
            // event in the agenda and must keep its state until that event ends it. The switch is
            // no restart: time limits and buffer stay as they were.
            if (node.cpu[i].ubMode == SIM_MODE_APP) {
                SimCpuSetMode(node, static_cast<int>(i), SIM_MODE_BOOT);
            }
        }
    }
}

// The CPU is deaf from now on, and the queued event is what brings it back: SIM_ACT_RESTARTED
// leads to SimCpuRestarted, SIM_ACT_UPDATED to SimCpuUpdated. A CPU put down without such an event
// would stay down.
void SimCpuGoDown(SimNode& node, int index, uint32_t forMs, uint8_t event, uint32_t arg) {
    SimCpuSetMode(node, index, SIM_MODE_DOWN);
    SimQueueEvent(node, index, forMs, event, arg);
}

void SimCpuStartAt(SimNode& node, int index, uint32_t address) {
    SimCpu& cpu = node.cpu[index];
    if (address == SIM_UPDATE_PROGRAM_ADDR && SimBootUpdatePresent(cpu)) {
        // The check below looks at the magic only, not at the checksum, unlike the one after a
        // restart. An application with a wrong checksum can therefore be started by request, but
        // the next restart ends in the bootloader.
        SimCpuSetMode(node, index, SIM_MODE_UPDATE);
    } else if (address == cpu.config.udAppStart && SimCpuAppHeaderValid(cpu, false)) {
        if (index == 0) {
            SimNodeSetLine(node, 9600);
        }
        SimCpuSetMode(node, index, SIM_MODE_APP);
    } else {
        // Nothing runnable there: the watchdog restarts the CPU.
        SimTraceLine(node, "cpu %d: no program at 0x%X", index, address);
        // 0xFF asks for no particular program, so the restart tries the application with the full
        // check and falls back to the bootloader.
        SimCpuGoDown(node, index, node.config.timing.udWatchdogMs, SIM_ACT_RESTARTED, 0xFF);
    }
}

// Ends the replacement of the bootloader: takes over the revision that the update left in flash,
// writes it into the information block, erases the used update and restarts into the bootloader.
void SimCpuUpdated(SimNode& node, int index) {
    SimCpu& cpu = node.cpu[index];
    const uint8_t* rev = cpu.flash.data() + SIM_UPDATE_REVISION_ADDR;
    cpu.uwBootMajor = RecGetLe16(rev);
    cpu.uwBootMinor = RecGetLe16(rev + 2);
    SimCpuWriteBootInfo(cpu);
    // With the default layout 0x4000 to 0x1FFFF is erased, which takes in the update program at
    // 0x5000 and the application header. The limit is cut to the flash size, and an application
    // area that starts at or above it is left alone, as the range would run backwards.
    const uint32_t end = std::min<uint32_t>(SIM_UPDATE_KEEP_FROM, static_cast<uint32_t>(cpu.flash.size()));
    if (cpu.config.udAppStart < end) {
        std::fill(cpu.flash.begin() + cpu.config.udAppStart, cpu.flash.begin() + end, 0xFF);
    }
    SimTraceLine(node, "cpu %d: bootloader P%04u-%02u installed", index, cpu.uwBootMajor, cpu.uwBootMinor);
    SimCpuRestarted(node, index, SIM_MODE_BOOT);
}

// Does what follows an answer, or what a timed event stands for. SimNodeRunItem calls it after the
// answer has been handled, so the answer to a speed change still leaves at the old speed.
void SimNodeAct(SimNode& node, const SimAgendaItem& item) {
    const int index = item.ubCpu;
    SimCpu& cpu = node.cpu[index];
    switch (item.ubAction) {
        case SIM_ACT_NONE:
            break;
        case SIM_ACT_RESET:
            SimCpuGoDown(node, index, node.config.timing.udRestartMs, SIM_ACT_RESTARTED, 0xFF);
            break;
        case SIM_ACT_FWLOAD:
            cpu.bFwLoad = true;
            SimNodeSetLine(node, 9600);
            break;
        case SIM_ACT_BAUD:
            SimNodeSetLine(node, item.udArg);
            break;
        case SIM_ACT_START:
            SimCpuStartAt(node, index, item.udArg);
            break;
        case SIM_ACT_BLOCK:
            node.rx.bBlock = true;
            node.rx.bBlockStarted = false;
            node.rx.ubBlockCpu = item.ubCpu;
            // The argument packs two 16-bit values, offset low and length high: 0x01000200
            // announces 0x100 bytes for offset 0x200 of the buffer.
            node.rx.uwBlockOffset = static_cast<uint16_t>(item.udArg & 0xFFFF);
            node.rx.uwBlockLeft = static_cast<uint16_t>(item.udArg >> 16);
            node.rx.udBlockMs = node.udNowMs;
            node.rx.iCount = 0;
            break;
        case SIM_ACT_TO_BOOT:
            // Same restart as SIM_ACT_RESET, but the argument keeps the CPU in its bootloader even
            // when its application is valid.
            SimCpuGoDown(node, index, node.config.timing.udRestartMs, SIM_ACT_RESTARTED, SIM_MODE_BOOT);
            break;
        case SIM_ACT_UPDATE:
            SimCpuGoDown(node, index, node.config.timing.udUpdateMs, SIM_ACT_UPDATED, 0);
            break;
        case SIM_ACT_RESTARTED:
            SimCpuRestarted(node, index, static_cast<uint8_t>(item.udArg));
            break;
        case SIM_ACT_UPDATED:
            SimCpuUpdated(node, index);
            break;
        default:
            SimTraceLine(node, "unknown action %u", item.ubAction);
            break;
    }
}

void SimNodeSend(SimNode& node, const SimPort& port, const SimAgendaItem& item) {
    // A muted answer is neither counted as sent nor reported to SimFaultAnswerSent. As the check
    // comes before that count, the answer that brings on the cut still gets out itself.
    if (SimFaultLineMuted(node)) {
        SimTraceLine(node, "answer lost: line dead");
        return;
    }
    ++node.udTelegramsOut;
    SimFaultAnswerSent(node);
    node.bSendDamaged = item.bDamaged;
    if (port.writeMessage != nullptr) {
        // The gateway frames and checks the message itself; line corruption belongs to it.
        SimTraceBytes(node, "NODE>PC CAN", item.telegram.ubData, 8, "");
        port.writeMessage(port.context, item.telegram.uwId, item.telegram.ubData);
        return;
    }
    uint8_t bytes[SIM_TEL_MAX];
    const int count = SimFrameEncode(item.telegram, bytes);
    const bool corrupted = SimFaultCorrupt(node, bytes, count);
    if (corrupted) {
        ++node.udCorrupted;
    }
    SimTraceBytes(node, "NODE>PC", bytes, count, corrupted ? "corrupted" : "");
    // The speed may have been changed by an item run earlier in the same pass, so the transport is
    // told before the bytes go out.
    if (port.setBaud != nullptr) {
        port.setBaud(port.context, node.udLineBaud);
    }
    if (port.write != nullptr) {
        port.write(port.context, bytes, count);
    }
}

// The earliest item due by the given time (of equal times, the first queued), or the end.
std::vector<SimAgendaItem>::iterator SimNodeNextDue(SimNode& node, uint32_t byMs, uint16_t byUs) {
    // The agenda is not sorted, since items are appended with differing delays; hence the full
    // scan. The iterator returned holds only until the agenda is next changed.
    auto next = node.agenda.end();
    for (auto it = node.agenda.begin(); it != node.agenda.end(); ++it) {
        // An item due exactly at the limit counts as due.
        if (SimTimeBefore(byMs, byUs, it->udDueMs, it->uwDueUs)) {
            continue;
        }
        if (next == node.agenda.end() ||
            SimTimeBefore(it->udDueMs, it->uwDueUs, next->udDueMs, next->uwDueUs) ||
            (it->udDueMs == next->udDueMs && it->uwDueUs == next->uwDueUs && it->udSeq < next->udSeq)) {
            next = it;
        }
    }
    return next;
}

void SimNodeRunItem(SimNode& node, const SimPort& port, std::vector<SimAgendaItem>::iterator at) {
    // Copied before the erase, which ends the iterator. What follows may also append to the agenda
    // and move its storage, so nothing here may refer into it.
    const SimAgendaItem item = *at;
    node.agenda.erase(at);
    // The second run of an answer held back earlier. Its action has been done and its CPU freed
    // the first time, and the CPU may have a newer answer pending by now, so only the sending is
    // left.
    if (item.bLate) {
        SimNodeSend(node, port, item);
        return;
    }
    if (item.bAnswer) {
        // Cleared for lost and late answers too: the CPU has done its part and takes a repeated
        // request.
        node.cpu[item.ubCpu].bAnswerPending = false;
        const bool lineChange = item.ubAction == SIM_ACT_BAUD || item.ubAction == SIM_ACT_FWLOAD;
        // The hold set for this one answer goes first. SimFaultLate is asked only without one, and
        // not for an answer that changes the speed, because the line would switch while that
        // answer was still on its way.
        const uint32_t holdMs = item.udHoldMs != 0                  ? item.udHoldMs
                                : !lineChange && SimFaultLate(node) ? node.faults.udLateMs
                                                                    : 0;
        // Only the sending is skipped. The action below still runs, so after a lost answer the
        // node has moved on while the PC has heard nothing.
        if (item.bLost) {
            SimTraceLine(node, "answer 0x%02X lost", item.telegram.ubData[0]);
        } else if (holdMs != 0) {
            // On its way, late: the CPU is free and does what follows the answer now.
            SimAgendaItem later = item;
            later.bLate = true;
            later.ubAction = SIM_ACT_NONE;
            // Counted from the time the answer fell due, not from the service pass: due at 1000 ms
            // and held 50 ms, it leaves at 1050 ms.
            later.udDueMs += holdMs;
            later.udSeq = node.udSeq++;
            node.agenda.push_back(later);
            ++node.udLate;
            SimTraceLine(node, "answer 0x%02X held back %u ms", item.telegram.ubData[0], holdMs);
        } else {
            SimNodeSend(node, port, item);
        }
    }
    SimNodeAct(node, item);
}

// Sends the answers and runs the events that are due, earliest first.
void SimNodeRunAgenda(SimNode& node, const SimPort& port) {
    // The search starts afresh after each item because running one can add others. An event queued
    // without delay is due at once and runs in this same loop.
    for (auto next = SimNodeNextDue(node, node.udNowMs, node.uwNowUs); next != node.agenda.end();
         next = SimNodeNextDue(node, node.udNowMs, node.uwNowUs)) {
        SimNodeRunItem(node, port, next);
    }
}

// A transport that tells when each byte arrived is served event by event up to now: the bytes
// and the agenda in the order of their times, each at its own time. On the in-process line the
// node is only served when the PC touches the line, on the PC's ticks; without this a request
// would be taken, and its answer sent, only on the tick after it arrived or fell due.
void SimNodeCatchUp(SimNode& node, const SimPort& port, uint32_t nowMs) {
    for (;;) {
        const auto due = SimNodeNextDue(node, nowMs, 0);
        uint64_t readyUs = 0;
        // Only looks at the next byte's arrival time; the byte stays in the transport until it is
        // known to come before the next due item.
        const bool byte = port.arrivalUs(port.context, &readyUs);
        const uint32_t byteMs = static_cast<uint32_t>(readyUs / 1000);
        const uint16_t byteUs = static_cast<uint16_t>(readyUs % 1000);
        // At equal times the agenda goes first. With an answer due at 1000 ms + 300 us, a byte at
        // readyUs = 1000250 (1000 ms + 250 us) is taken before it, one at 1000300 after it.
        if (due != node.agenda.end() &&
            (!byte || !SimTimeBefore(byteMs, byteUs, due->udDueMs, due->uwDueUs))) {
            // The clock is set to the due time first, so whatever the item queues is timed from
            // there and not from the end of the pass.
            SimNodeSetTime(node, due->udDueMs, due->uwDueUs);
            SimNodeRunItem(node, port, due);
            // Told after each item, since its action may have changed the speed and the bytes
            // still to come depend on it.
            if (port.setBaud != nullptr) {
                port.setBaud(port.context, node.udLineBaud);
            }
            continue;
        }
        if (!byte) {
            return;
        }
        SimNodeSetTime(node, byteMs, byteUs);
        // Checked at the byte's own time and before it is fed, so the pause before this byte
        // counts against the telegram begun earlier.
        SimFrameCheckTimeouts(node);
        uint8_t value = 0;
        // One byte at a time: it may complete a request whose answer falls due before the next
        // byte arrives.
        if (port.read(port.context, &value, 1) != 1) {
            return;
        }
        // The byte has already been taken from the transport, so bytes arriving on a dead line are
        // gone and do not turn up when it comes back.
        if (!SimFaultLineMuted(node)) {
            SimFrameFeed(node, &value, 1);
        }
    }
}

// Gives the first CPU with this address, or -1 when there is none, which callers must check before
// using it as an index.
int SimNodeFindCpu(const SimNode& node, uint8_t address) {
    for (size_t i = 0; i < node.cpu.size(); ++i) {
        if (node.cpu[i].ubAddress == address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// Defined here, where SimNode is a complete type; users of the header only see it declared and
// could not delete it themselves.
void SimNodeDeleter::operator()(SimNode* node) const {
    delete node;
}

// A null name gives eight blanks, and a longer one is cut after eight characters. The ninth byte
// is always the terminator.
void SimCpuSetName(SimCpuConfig& cpu, const char* name) {
    std::memset(cpu.chName, ' ', 8);
    cpu.chName[8] = '\0';
    for (int i = 0; i < 8 && name != nullptr && name[i] != '\0'; ++i) {
        cpu.chName[i] = name[i];
    }
}

SimNodeConfig SimDefaultConfig(int cpuCount) {
    SimNodeConfig config;
    config.ubCpuCount = static_cast<uint8_t>(std::clamp(cpuCount, 1, SIM_MAX_CPUS));
    // All entries are filled, not just the first cpuCount, so a caller may raise ubCpuCount
    // afterwards. The digit replaces the last character of the default name: entry 3 becomes
    // "SIM-CPU3" with index 3.
    for (int i = 0; i < SIM_MAX_CPUS; ++i) {
        config.cpu[i].ubIndex = static_cast<uint8_t>(i);
        config.cpu[i].chName[7] = static_cast<char>('0' + i);
    }
    return config;
}

SimNodePtr SimNodeCreate(const SimNodeConfig& config) {
    SimNodePtr node(new SimNode{});
    node->config = config;
    // Limits are applied to the node's own copy, and each CPU gets its configuration from there.
    // Code that works with cpu.config can rely on 1 to 4 block units and at least 0x1000 bytes of
    // flash.
    node->config.ubCpuCount = std::clamp<uint8_t>(config.ubCpuCount, 1, SIM_MAX_CPUS);
    node->cpu.resize(node->config.ubCpuCount);
    for (int i = 0; i < node->config.ubCpuCount; ++i) {
        SimCpuConfig& c = node->config.cpu[i];
        c.chName[8] = '\0';
        c.ubBlockUnits = std::clamp<uint8_t>(c.ubBlockUnits, 1, 4);
        c.udFlashSize = std::max<uint32_t>(c.udFlashSize, 0x1000);
        SimCpu& cpu = node->cpu[i];
        // Index 0 on a later CPU means "not set" and becomes its position. With node number 1, the
        // CPU at position 2 answers at address 3; the first CPU has address 0 whatever its index.
        if (i != 0 && c.ubIndex == 0) {
            c.ubIndex = static_cast<uint8_t>(i);
        }
        cpu.config = c;
        cpu.ubAddress = static_cast<uint8_t>(i == 0 ? 0 : config.ubNodeNo + c.ubIndex);
        cpu.uwBootMajor = c.uwBootMajor;
        cpu.uwBootMinor = c.uwBootMinor;
        cpu.flash.assign(c.udFlashSize, 0xFF);
        cpu.buffer.assign(256u * c.ubBlockUnits, 0xFF);
        cpu.uwTime1 = SIM_DEFAULT_TIME1;
        cpu.uwTime4 = SIM_DEFAULT_TIME4;
        cpu.uwTime5 = SIM_DEFAULT_TIME5;
        // Needs the flash allocated and the revision set, both just above.
        SimCpuWriteBootInfo(cpu);
        // Set directly, without the header check of a restart: the flash is still blank here, and
        // firmware can be preloaded only once the node exists.
        cpu.ubMode = config.bStartInBoot ? SIM_MODE_BOOT : SIM_MODE_APP;
    }
    node->udLineBaud = config.udStartBaud != 0 ? config.udStartBaud : 9600;
    SimFaultSeed(*node, node->faults.udSeed);
    return node;
}

void SimNodeSetFaults(SimNode& node, const SimFaults& faults) {
    node.faults = faults;
    for (size_t i = 0; i < node.cpu.size(); ++i) {
        // The counters of the CPU are not reset. With udMuteAfter = 5, a CPU that has already
        // answered seven requests falls silent at once.
        node.cpu[i].faults = faults.cpu[i];
    }
    SimFaultSeed(node, faults.udSeed);
    // New faults replace the old ones, a dead line included: the line is back at once.
    node.bLineMuted = false;
    node.bLineMuteDone = false;
}

void SimNodeServe(SimNode& node, const SimPort& port, uint32_t nowMs) {
    // An instant node has no clock to order events by, so it goes straight to the plain pass
    // below.
    if (port.arrivalUs != nullptr && port.read != nullptr && !node.bInstant) {
        SimNodeCatchUp(node, port, nowMs);
    }
    SimNodeSetTime(node, nowMs, 0);
    // What fell due before this pass goes out before new bytes are read, so an old answer or speed
    // change is not overtaken by a new request.
    SimNodeRunAgenda(node, port);
    if (port.setBaud != nullptr) {
        port.setBaud(port.context, node.udLineBaud);
    }
    SimFrameCheckTimeouts(node);
    if (port.read != nullptr) {
        uint8_t bytes[256];
        int count;
        // Without arrival times, all waiting bytes count as received at nowMs. They are read even
        // from a dead line, so that they are lost and not merely delayed.
        while ((count = port.read(port.context, bytes, static_cast<int>(sizeof bytes))) > 0) {
            if (!SimFaultLineMuted(node)) {
                SimFrameFeed(node, bytes, count);
            }
        }
    }
    // Run again for what the bytes just read have queued. On an instant node every answer is due
    // at once and leaves in this pass; otherwise one with a delay waits for a later pass.
    SimNodeRunAgenda(node, port);
    if (port.setBaud != nullptr) {
        port.setBaud(port.context, node.udLineBaud);
    }
}

void SimNodeReceiveMessage(SimNode& node, uint16_t canId, const uint8_t data[8], uint32_t nowMs) {
    SimNodeSetTime(node, nowMs, 0);
    SimTelegram telegram{SIM_TEL_CAN, canId, {}};
    std::copy(data, data + 8, telegram.ubData);
    SimTraceBytes(node, "PC>NODE CAN", data, 8, "");
    if (SimFaultLineMuted(node)) {
        SimTraceLine(node, "lost: line dead");
        return;
    }
    // While the first CPU is down the message vanishes before it is counted, so it does not show
    // in udTelegramsIn.
    if (node.cpu[0].ubMode != SIM_MODE_DOWN) {
        SimNodeOnTelegram(node, telegram);
    }
}

void SimNodeReceiveBlock(SimNode& node, const uint8_t* data, int count, uint32_t nowMs) {
    SimNodeSetTime(node, nowMs, 0);
    SimFrameCheckTimeouts(node);
    if (SimFaultLineMuted(node)) {
        SimTraceLine(node, "block bytes lost: line dead");
        return;
    }
    // The return value is the number of bytes taken as block data; a smaller one than count means
    // that the rest belonged to no announced block.
    if (SimFrameFeedBlock(node, data, count) < count) {
        SimTraceLine(node, "block bytes without announcement thrown away");
    }
}

// Queues the answer of a CPU together with the action that follows it, and marks the CPU busy
// until SimNodeRunItem takes the item. The index must be valid. With the default timing an answer
// of the first CPU after udAnswerMs takes 1 ms, one of another CPU 2 ms with the relay.
void SimQueueAnswer(SimNode& node, int cpu, const SimTelegram& telegram, uint32_t delayMs, uint8_t action,
                    uint32_t arg) {
    if (cpu != 0) {
        delayMs += node.config.timing.udRelayMs;
    }
    SimAgendaItem item{};
    item.udDueMs = node.udNowMs + (node.bInstant ? 0 : delayMs);
    item.uwDueUs = node.uwNowUs;
    item.udSeq = node.udSeq++;
    item.bAnswer = true;
    item.ubCpu = static_cast<uint8_t>(cpu);
    item.telegram = telegram;
    item.ubAction = action;
    item.udArg = arg;
    // The marks for the next answer are used up here and cleared below, so they hit one answer
    // only. They must be set before the answer is queued.
    item.bLost = node.bNextAnswerLost;
    item.bDamaged = node.bNextAnswerDamaged;
    item.udHoldMs = node.udNextAnswerHoldMs;
    node.bNextAnswerLost = false;
    node.bNextAnswerDamaged = false;
    node.udNextAnswerHoldMs = 0;
    node.cpu[cpu].bAnswerPending = true;
    node.agenda.push_back(item);
}

// Unlike an answer, an event gets no relay time and does not mark the CPU busy.
void SimQueueEvent(SimNode& node, int cpu, uint32_t delayMs, uint8_t action, uint32_t arg) {
    SimAgendaItem item{};
    item.udDueMs = node.udNowMs + (node.bInstant ? 0 : delayMs);
    item.uwDueUs = node.uwNowUs;
    item.udSeq = node.udSeq++;
    item.bAnswer = false;
    item.ubCpu = static_cast<uint8_t>(cpu);
    item.ubAction = action;
    item.udArg = arg;
    node.agenda.push_back(item);
}

void SimNodeOnTelegram(SimNode& node, const SimTelegram& telegram) {
    ++node.udTelegramsIn;
    // Dropped after counting, so udTelegramsIn includes the telegrams lost here.
    if (SimFaultDrop(node)) {
        ++node.udDropped;
        SimTraceLine(node, "dropped");
        return;
    }
    SimCpu& first = node.cpu[0];
    // On CAN, SDOs and bootloader requests share identifiers: whoever listens decides.
    const bool sdo =
        telegram.ubFormat == SIM_TEL_CAN ? first.ubMode == SIM_MODE_APP : telegram.ubFormat != SIM_TEL_DATA;
    if (sdo) {
        if (first.ubMode == SIM_MODE_APP) {
            SimAppSdo(node, telegram);
        }
        return;
    }
    // Node number 1 listens at 0x601 and answers at 0x581. Anything else, or a first CPU that is
    // down, gets no reaction at all.
    if (telegram.uwId != 0x600u + node.config.ubNodeNo ||
        (first.ubMode != SIM_MODE_BOOT && first.ubMode != SIM_MODE_UPDATE)) {
        return;
    }
    const uint8_t* request = telegram.ubData;
    if (request[0] == 0x70) {
        // The gateway's time-out carries no CPU address; the first bootloader takes it.
        if (first.ubMode == SIM_MODE_BOOT && !first.bAnswerPending) {
            ++first.udRequests[0x70];
            SimTelegram answer{SIM_TEL_DATA, static_cast<uint16_t>(0x580u + node.config.ubNodeNo), {0xF0}};
            SimQueueAnswer(node, 0, answer, node.config.timing.udAnswerMs, SIM_ACT_NONE, 0);
        }
        return;
    }
    const int index = SimNodeFindCpu(node, request[1]);
    // Only the first CPU's bootloader carries requests to others; while it runs the update program
    // it can be reached only itself.
    if (index < 0 || (index != 0 && first.ubMode != SIM_MODE_BOOT)) {
        return;
    }
    SimCpu& cpu = node.cpu[index];
    // A request to a busy CPU is ignored, not kept for later, so the sender has to repeat it.
    if (cpu.bAnswerPending || (cpu.ubMode != SIM_MODE_BOOT && cpu.ubMode != SIM_MODE_UPDATE)) {
        SimTraceLine(node, "cpu %d busy or not listening: 0x%02X", index, request[0]);
        return;
    }
    ++cpu.udRequests[request[0]];
    if (request[0] == 0x40) {
        ++cpu.udFunctions[request[2]];
    }
    // With a limit of 3, udAnswered is 0, 1 and 2 for the first three requests, and the fourth
    // meets 3 >= 3. Muted requests still count in udRequests, which was raised above.
    if (cpu.faults.udMuteAfter && cpu.udAnswered >= *cpu.faults.udMuteAfter) {
        SimTraceLine(node, "cpu %d mute", index);
        return;
    }
    ++cpu.udAnswered;
    if (cpu.ubMode == SIM_MODE_BOOT) {
        SimBootRequest(node, index, request);
    } else {
        SimBootUpdateRequest(node, index, request);
    }
}

void SimNodeOnBlock(SimNode& node, int cpu, uint16_t offset, const uint8_t* data, int count) {
    std::vector<uint8_t>& buffer = node.cpu[cpu].buffer;
    // Bytes past the end of the buffer are dropped without notice: with two block units (512
    // bytes), 32 bytes at offset 0x1F0 leave only the first 16 stored.
    for (int i = 0; i < count && offset + i < static_cast<int>(buffer.size()); ++i) {
        buffer[offset + i] = data[i];
    }
}

// Tells whether an application can be started: the magic alone, or with checkCrc also the checksum
// over the contents.
bool SimCpuAppHeaderValid(const SimCpu& cpu, bool checkCrc) {
    const uint64_t start = cpu.config.udAppStart;
    if (start + 8 > cpu.flash.size()) {
        return false;
    }
    const uint8_t* header = cpu.flash.data() + start;
    if (RecGetLe32(header) != SIM_MAGIC_APP) {
        return false;
    }
    if (!checkCrc) {
        return true;
    }
    const uint32_t length = RecGetLe32(header + 8);
    // The length counts from offset 8, after magic and checksum. With the start at 0x4000 and a
    // length of 0x1000, bytes 0x4008 to 0x5007 are checked. The 64-bit start keeps a huge length,
    // such as 0xFFFFFFFF from erased flash, from wrapping.
    if (start + 8 + length > cpu.flash.size()) {
        return false;
    }
    return CRC32calculation(header + 8, length, 0) == RecGetLe32(header + 4);
}

// Copies straight into flash, without erasing, simulated time or counters. A range that does not
// fit whole changes nothing.
bool SimCpuWriteMemory(SimNode& node, int cpu, uint32_t address, const uint8_t* data, uint32_t count) {
    if (cpu < 0 || cpu >= static_cast<int>(node.cpu.size())) {
        return false;
    }
    std::vector<uint8_t>& flash = node.cpu[cpu].flash;
    if (static_cast<uint64_t>(address) + count > flash.size()) {
        return false;
    }
    std::copy(data, data + count, flash.begin() + address);
    return true;
}

bool SimCpuReadMemory(const SimNode& node, int cpu, uint32_t address, uint8_t* data, uint32_t count) {
    if (cpu < 0 || cpu >= static_cast<int>(node.cpu.size())) {
        return false;
    }
    const std::vector<uint8_t>& flash = node.cpu[cpu].flash;
    // Summed in 64 bits, so an address near the top plus count cannot wrap into range. On false,
    // data is left untouched.
    if (static_cast<uint64_t>(address) + count > flash.size()) {
        return false;
    }
    std::copy(flash.begin() + address, flash.begin() + address + count, data);
    return true;
}
