// The bootloader as the target sees it: every request with its answer code and data layout,
// the function request, and the bootloader-update program that a programmed update image
// brings along.

#include <algorithm>
#include <cstring>

#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "sim/sim_state.h"

namespace {

// A refused request is answered 0xFF, address, request code, function, reason (bytes 4-7).
constexpr uint8_t SIM_REFUSED = 0xFF;
constexpr uint32_t SIM_WHY_UNKNOWN = 1;    // no such request or function
constexpr uint32_t SIM_WHY_RANGE = 2;      // address, length or offset outside what exists
constexpr uint32_t SIM_WHY_PROTECTED = 3;  // the bootloader's own area
constexpr uint32_t SIM_WHY_VERIFY = 4;     // programmed flash does not read back as the buffer
constexpr uint32_t SIM_WHY_FAULT = 5;      // an injected fault
constexpr uint32_t SIM_WHY_UNUSED = 6;     // an argument byte the request does not take is not 0

struct SimBootReply {
    SimTelegram telegram;
    uint32_t udDelayMs;
    uint8_t ubAction;
    uint32_t udArg;
};

SimBootReply SimBootAnswer(const SimNode& node, uint8_t code) {
    SimBootReply reply{};
    reply.telegram.ubFormat = SIM_TEL_DATA;
    reply.telegram.uwId = static_cast<uint16_t>(0x580u + node.config.ubNodeNo);
    reply.telegram.ubData[0] = code;
    reply.udDelayMs = node.config.timing.udAnswerMs;
    return reply;
}

SimBootReply SimBootRefuse(const SimNode& node, const SimCpu& cpu, const uint8_t* request, uint32_t why) {
    SimBootReply reply = SimBootAnswer(node, SIM_REFUSED);
    reply.telegram.ubData[1] = cpu.ubAddress;
    reply.telegram.ubData[2] = request[0];
    reply.telegram.ubData[3] = request[0] == 0x40 ? request[2] : 0;
    RecPutLe32(reply.telegram.ubData + 4, why);
    return reply;
}

bool SimBootInFlash(const SimCpu& cpu, uint32_t address, uint32_t count) {
    return static_cast<uint64_t>(address) + count <= cpu.flash.size();
}

bool SimBootWritable(const SimCpu& cpu, uint32_t address) {
    return address >= cpu.config.udAppStart;
}

uint32_t SimBootPer64K(uint32_t bytes, uint32_t msPer64K) {
    return static_cast<uint32_t>((static_cast<uint64_t>(bytes) * msPer64K + 0xFFFF) / 0x10000);
}

// The application header: "QX-U", checksum, length, revision, firmware number (README.md).
const uint8_t* SimBootAppHeader(const SimCpu& cpu) {
    return SimCpuAppHeaderValid(cpu, false) ? cpu.flash.data() + cpu.config.udAppStart : nullptr;
}

SimBootReply SimBootFunction(SimNode& node, SimCpu& cpu, const uint8_t* request) {
    const uint8_t function = request[2];
    const uint32_t arg = RecGetLe32(request + 4);
    SimBootReply reply = SimBootAnswer(node, 0xC0);
    uint8_t* data = reply.telegram.ubData + 4;
    const uint8_t* header = SimBootAppHeader(cpu);
    switch (function) {
        case 0x00:  // start of the checksum range
            cpu.udCrcStart = arg;
            break;
        case 0x02:  // begin a checksum: nothing is carried over from an earlier one
            break;
        case 0x06:  // checksum over arg bytes from the start
            if (!SimBootInFlash(cpu, cpu.udCrcStart, arg)) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
            }
            RecPutLe32(data, CRC32calculation(cpu.flash.data() + cpu.udCrcStart, arg, 0));
            if (cpu.udSumWrongDone < cpu.faults.ubSumWrongTimes) {
                ++cpu.udSumWrongDone;
                data[0] ^= 0x5A;
            }
            reply.udDelayMs += SimBootPer64K(arg, node.config.timing.udCrcMsPer64K);
            break;
        case 0x0A:
            RecPutLe16(data, cpu.uwBootMinor);
            RecPutLe16(data + 2, cpu.uwBootMajor);
            break;
        case 0x0B: {
            static const uint32_t kBaud[3] = {9600, 19200, 38400};
            if (request[3] > 2) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
            }
            if (cpu.faults.bRejectSpeed) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_FAULT);
            }
            // Answered at the old speed; the line changes once the answer is out.
            reply.ubAction = SIM_ACT_BAUD;
            reply.udArg = kBaud[request[3]];
            break;
        }
        case 0x0C: {
            const uint32_t count = 256u * request[5];
            if (count > cpu.buffer.size()) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
            }
            uint16_t crc = CRC16calculation(cpu.buffer.data(), count);
            if (cpu.faults.ubCrcFailTimes != 0 && cpu.udProgramCount == cpu.faults.udCrcFailBlock &&
                cpu.udCrcFailsDone < cpu.faults.ubCrcFailTimes) {
                ++cpu.udCrcFailsDone;
                crc ^= 0x5A5A;
            }
            RecPutLe16(data, crc);
            break;
        }
        case 0x0D:
            cpu.uwTime4 = RecGetLe16(request + 4);
            cpu.uwTime5 = RecGetLe16(request + 6);
            break;
        case 0x0E:
            cpu.uwTime1 = RecGetLe16(request + 4);
            break;
        case 0x0F:
            cpu.udEraseSize = arg;
            break;
        case 0x10:
            data[1] = cpu.config.ubBlockUnits;
            break;
        case 0x11:
            RecPutLe16(data, header != nullptr ? RecGetLe16(header + 12) : 0xFFFF);
            RecPutLe16(data + 2, header != nullptr ? RecGetLe16(header + 14) : 0xFFFF);
            break;
        case 0x12:
            RecPutLe32(data, header != nullptr ? RecGetLe32(header + 8) : 0xFFFFFFFF);
            break;
        case 0x13:
            RecPutLe32(data, header != nullptr ? RecGetLe32(header + 4) : 0xFFFFFFFF);
            break;
        case 0x14:
            RecPutLe32(data, cpu.config.udAppStart);
            break;
        case 0x15:
            if (cpu.config.bNoBootInfoFunction) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_UNKNOWN);
            }
            RecPutLe32(data, cpu.config.udBootInfoAddr);
            break;
        default:
            return SimBootRefuse(node, cpu, request, SIM_WHY_UNKNOWN);
    }
    return reply;
}

SimBootReply SimBootErase(SimNode& node, SimCpu& cpu, const uint8_t* request) {
    const uint32_t start = RecGetLe32(request + 4);
    const uint32_t size = cpu.udEraseSize;
    if (!SimBootWritable(cpu, start)) {
        return SimBootRefuse(node, cpu, request, SIM_WHY_PROTECTED);
    }
    if (!SimBootInFlash(cpu, start, size)) {
        return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
    }
    std::fill(cpu.flash.begin() + start, cpu.flash.begin() + start + size, 0xFF);
    ++cpu.udEraseCount;
    SimBootReply reply = SimBootAnswer(node, 0xA0);
    reply.udDelayMs += SimBootPer64K(size, node.config.timing.udEraseMsPer64K) + cpu.faults.udEraseExtraMs;
    return reply;
}

SimBootReply SimBootProgram(SimNode& node, SimCpu& cpu, const uint8_t* request) {
    const uint32_t length = RecGetLe16(request + 2);
    const uint32_t address = RecGetLe32(request + 4);
    ++cpu.udProgRequests;
    const SimCpuFaults& f = cpu.faults;
    if (f.udProgFailAt != 0 && cpu.udProgRequests >= f.udProgFailAt &&
        cpu.udProgRequests - f.udProgFailAt < f.udProgFailTimes) {
        return SimBootRefuse(node, cpu, request, SIM_WHY_FAULT);
    }
    if (!SimBootWritable(cpu, address)) {
        return SimBootRefuse(node, cpu, request, SIM_WHY_PROTECTED);
    }
    if (length > cpu.buffer.size() || !SimBootInFlash(cpu, address, length)) {
        return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
    }
    // Flash cells only go from 1 to 0; what should have become 1 shows in the read-back.
    bool verified = true;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t& cell = cpu.flash[address + i];
        cell &= cpu.buffer[i];
        verified = verified && cell == cpu.buffer[i];
    }
    if (!verified) {
        return SimBootRefuse(node, cpu, request, SIM_WHY_VERIFY);
    }
    ++cpu.udProgramCount;
    SimBootReply reply = SimBootAnswer(node, 0xA1);
    reply.udDelayMs += node.config.timing.udProgramMs;
    return reply;
}

SimBootReply SimBootHandle(SimNode& node, SimCpu& cpu, const uint8_t* request) {
    SimBootReply reply = SimBootAnswer(node, static_cast<uint8_t>(request[0] | 0x80));
    uint8_t* data = reply.telegram.ubData + 4;
    switch (request[0]) {
        case 0x00:  // no operation
            break;
        case 0x01:  // reset, once the answer is out
            reply.ubAction = SIM_ACT_RESET;
            break;
        case 0x02: {  // status: bit 0 firmware-load mode, bit 1 valid application
            const uint32_t status = (cpu.bFwLoad ? 1u : 0u) | (SimCpuAppHeaderValid(cpu, true) ? 2u : 0u);
            RecPutLe32(data, status);
            break;
        }
        case 0x03:  // firmware-load mode; the line falls back to 9600 after the answer
            reply.ubAction = SIM_ACT_FWLOAD;
            break;
        case 0x04:  // start the program at the address
            std::memcpy(data, request + 4, 4);
            reply.ubAction = SIM_ACT_START;
            reply.udArg = RecGetLe32(request + 4);
            break;
        case 0x20:
            return SimBootErase(node, cpu, request);
        case 0x21:
            return SimBootProgram(node, cpu, request);
        case 0x22: {
            const uint32_t address = RecGetLe32(request + 4);
            if (request[2] > 4 || !SimBootInFlash(cpu, address, request[2])) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
            }
            std::copy_n(cpu.flash.begin() + address, request[2], data);
            break;
        }
        case 0x30:
            std::fill(cpu.buffer.begin(), cpu.buffer.end(), 0xFF);
            break;
        case 0x31: {
            const uint32_t offset = RecGetLe16(request + 2);
            if (offset + 4 > cpu.buffer.size()) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
            }
            std::copy_n(request + 4, 4, cpu.buffer.begin() + offset);
            break;
        }
        case 0x32: {
            const uint32_t offset = request[2];
            if (request[3] > 4 || offset + request[3] > cpu.buffer.size()) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
            }
            std::copy_n(cpu.buffer.begin() + offset, request[3], data);
            break;
        }
        case 0x33: {  // block announcement: the raw bytes follow the answer
            const uint32_t offset = RecGetLe16(request + 2);
            const uint32_t count = RecGetLe16(request + 4);
            if (offset + count > cpu.buffer.size()) {
                return SimBootRefuse(node, cpu, request, SIM_WHY_RANGE);
            }
            if (count > 0) {
                reply.ubAction = SIM_ACT_BLOCK;
                reply.udArg = offset | (count << 16);
            }
            break;
        }
        case 0x40:
            return SimBootFunction(node, cpu, request);
        default:
            return SimBootRefuse(node, cpu, request, SIM_WHY_UNKNOWN);
    }
    return reply;
}

// Request bytes 2-7 that carry an argument (bit 0 = byte 2), by request code and, for the
// function request, by function (README.md, request layouts). -1: no such request or function.
int SimBootUsedBytes(const uint8_t* request) {
    switch (request[0]) {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x30:
        case 0xF0:
            return 0x00;
        case 0x03:
            return 0x01;  // mode
        case 0x04:
        case 0x20:
            return 0x3C;  // address
        case 0x21:
        case 0x31:
            return 0x3F;  // length or offset, address or data
        case 0x22:
            return 0x3D;  // count, address
        case 0x32:
            return 0x03;  // offset, count
        case 0x33:
            return 0x0F;  // offset, length
        case 0x70:
            return 0x0C;  // time
        case 0x40:
            switch (request[2]) {
                case 0x00:
                case 0x06:
                case 0x0D:
                case 0x0F:
                    return 0x3D;  // four argument bytes
                case 0x02:
                case 0x0A:
                case 0x10:
                case 0x11:
                case 0x12:
                case 0x13:
                case 0x14:
                case 0x15:
                    return 0x01;  // the function alone
                case 0x0B:
                    return 0x03;  // speed code in byte 3
                case 0x0C:
                    return 0x09;  // byte 5: length in units of 256 bytes
                case 0x0E:
                    return 0x0D;  // bytes 4-5: one time
                default:
                    return -1;
            }
        default:
            return -1;
    }
}

// A request whose unused bytes are not zero is refused: the tool must not send leftovers.
bool SimBootUnusedClean(const uint8_t* request) {
    const int used = SimBootUsedBytes(request);
    if (used < 0) {
        return true;  // refused as unknown by the handler
    }
    for (int i = 0; i < 6; ++i) {
        if ((used & (1 << i)) == 0 && request[2 + i] != 0) {
            return false;
        }
    }
    return true;
}

int SimBootIndex(const SimNode& node, const SimCpu& cpu) {
    return static_cast<int>(&cpu - node.cpu.data());
}

// The CPU's answer faults for the request about to be answered.
void SimBootAnswerFate(SimNode& node, SimCpu& cpu, const uint8_t* request) {
    const SimCpuFaults& f = cpu.faults;
    const uint32_t faults = f.udAnswerLost + f.udAnswerLate + f.udAnswerDamaged;
    if (faults == 0 || request[0] != f.ubAnswerCode ||
        (request[0] == 0x40 && f.ubAnswerFunction != 0xFF && request[2] != f.ubAnswerFunction) ||
        cpu.udAnswerFaultsDone >= faults) {
        return;
    }
    if (cpu.udAnswerFaultsDone < f.udAnswerLost) {
        node.bNextAnswerLost = true;
    } else if (cpu.udAnswerFaultsDone < f.udAnswerLost + f.udAnswerLate) {
        node.udNextAnswerHoldMs = f.udAnswerLateMs;
    } else {
        node.bNextAnswerDamaged = true;
    }
    ++cpu.udAnswerFaultsDone;
}

}  // namespace

void SimBootRequest(SimNode& node, int cpu, const uint8_t request[8]) {
    const SimBootReply reply = SimBootUnusedClean(request)
                                   ? SimBootHandle(node, node.cpu[cpu], request)
                                   : SimBootRefuse(node, node.cpu[cpu], request, SIM_WHY_UNUSED);
    SimBootAnswerFate(node, node.cpu[cpu], request);
    SimQueueAnswer(node, cpu, reply.telegram, reply.udDelayMs, reply.ubAction, reply.udArg);
}

// The update program answers function requests and the update start, nothing else.
void SimBootUpdateRequest(SimNode& node, int cpu, const uint8_t request[8]) {
    SimCpu& c = node.cpu[cpu];
    SimBootReply reply{};
    if (request[0] == 0x40) {
        const uint8_t function = request[2];
        const bool known = function == 0x0A || function == 0x0D || function == 0x0E ||
                           (function >= 0x10 && function <= 0x15);
        reply = !known                         ? SimBootRefuse(node, c, request, SIM_WHY_UNKNOWN)
                : !SimBootUnusedClean(request) ? SimBootRefuse(node, c, request, SIM_WHY_UNUSED)
                                               : SimBootFunction(node, c, request);
    } else if (request[0] == 0xF0) {
        if (!SimBootUnusedClean(request)) {
            reply = SimBootRefuse(node, c, request, SIM_WHY_UNUSED);
        } else if (!SimBootUpdatePresent(c)) {
            reply = SimBootRefuse(node, c, request, SIM_WHY_RANGE);
        } else {
            reply = SimBootAnswer(node, 0x01);
            reply.ubAction = SIM_ACT_UPDATE;
        }
    } else {
        SimTraceLine(node, "cpu %d: update program ignores 0x%02X", SimBootIndex(node, c), request[0]);
        return;
    }
    SimQueueAnswer(node, cpu, reply.telegram, reply.udDelayMs, reply.ubAction, reply.udArg);
}

// An update image is in place when its program at 0x5000 and the new bootloader's revision at
// 0x20410 are programmed.
bool SimBootUpdatePresent(const SimCpu& cpu) {
    if (!SimBootInFlash(cpu, SIM_UPDATE_REVISION_ADDR, 4) ||
        !SimBootInFlash(cpu, SIM_UPDATE_PROGRAM_ADDR, 4)) {
        return false;
    }
    return RecGetLe32(cpu.flash.data() + SIM_UPDATE_PROGRAM_ADDR) != 0xFFFFFFFF &&
           RecGetLe32(cpu.flash.data() + SIM_UPDATE_REVISION_ADDR) != 0xFFFFFFFF;
}
