// Observability: the state of every CPU for tests and for the operator of the simulator, and
// the trace of every telegram.

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "records/rec_bytes.h"
#include "records/rec_crc.h"
#include "sim/sim_state.h"

namespace {

const char* SimDumpModeName(uint8_t mode) {
    static const char* const kNames[] = {"bootloader", "application", "update program", "restarting"};
    return mode < 4 ? kNames[mode] : "?";
}

void SimDumpCpu(const SimCpu& cpu, SimCpuDump& d) {
    std::memcpy(d.chName, cpu.config.chName, 9);
    d.ubAddress = cpu.ubAddress;
    d.ubMode = cpu.ubMode;
    d.uwBootMajor = cpu.uwBootMajor;
    d.uwBootMinor = cpu.uwBootMinor;
    d.udAppStart = cpu.config.udAppStart;
    d.bAppMagic = SimCpuAppHeaderValid(cpu, false);
    const uint64_t start = cpu.config.udAppStart;
    if (start + 16 <= cpu.flash.size()) {
        const uint8_t* header = cpu.flash.data() + start;
        d.udHeaderCRC32 = RecGetLe32(header + 4);
        d.udAppSize = RecGetLe32(header + 8);
        d.uwFirmwareMinor = RecGetLe16(header + 12);
        d.uwFirmwareMajor = RecGetLe16(header + 14);
        if (start + 8 + d.udAppSize <= cpu.flash.size()) {
            d.udAppCRC32 = CRC32calculation(header + 8, d.udAppSize, 0);
            d.bAppCrcMatch = d.udAppCRC32 == d.udHeaderCRC32;
        }
    }
    d.bFwLoad = cpu.bFwLoad;
    d.uwTime1 = cpu.uwTime1;
    d.uwTime4 = cpu.uwTime4;
    d.uwTime5 = cpu.uwTime5;
    d.udProgramCount = cpu.udProgramCount;
    d.udEraseCount = cpu.udEraseCount;
    std::memcpy(d.udRequests, cpu.udRequests, sizeof d.udRequests);
    std::memcpy(d.udFunctions, cpu.udFunctions, sizeof d.udFunctions);
}

void SimDumpAppend(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SimDumpAppend(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

void SimDumpCounts(std::string& out, const char* title, const uint32_t* counts) {
    SimDumpAppend(out, "  %s:", title);
    bool any = false;
    for (int i = 0; i < 256; ++i) {
        if (counts[i] != 0) {
            SimDumpAppend(out, " 0x%02X=%u", i, counts[i]);
            any = true;
        }
    }
    out += any ? "\n" : " none\n";
}

void SimTraceEmit(SimNode& node, const char* text) {
    char line[512];
    std::snprintf(line, sizeof line, "%10u ms  %s", node.udNowMs, text);
    // With a sink the lines go there only, so a long-running simulator does not collect them.
    if (node.traceSink != nullptr) {
        node.traceSink(node.traceContext, line);
    } else {
        node.trace.emplace_back(line);
    }
}

}  // namespace

void SimNodeGetDump(const SimNode& node, SimNodeDump& dump) {
    dump = SimNodeDump{};
    dump.ubNodeNo = node.config.ubNodeNo;
    dump.ubCpuCount = static_cast<uint8_t>(node.cpu.size());
    dump.udLineBaud = node.udLineBaud;
    dump.udTelegramsIn = node.udTelegramsIn;
    dump.udTelegramsOut = node.udTelegramsOut;
    dump.udDropped = node.udDropped;
    dump.udCorrupted = node.udCorrupted;
    dump.udLate = node.udLate;
    dump.udFramingErrors = node.udFramingErrors;
    dump.udSdoRequests = node.udSdoRequests;
    for (size_t i = 0; i < node.cpu.size(); ++i) {
        SimDumpCpu(node.cpu[i], dump.cpu[i]);
    }
}

std::string SimNodeDumpText(const SimNodeDump& dump) {
    std::string out;
    SimDumpAppend(out,
                  "node %u: line %u Bd, telegrams in %u, out %u, dropped %u, corrupted %u, "
                  "thrown away %u, SDO %u\n",
                  dump.ubNodeNo, dump.udLineBaud, dump.udTelegramsIn, dump.udTelegramsOut, dump.udDropped,
                  dump.udCorrupted, dump.udFramingErrors, dump.udSdoRequests);
    for (int i = 0; i < dump.ubCpuCount; ++i) {
        const SimCpuDump& d = dump.cpu[i];
        SimDumpAppend(out,
                      "cpu %d \"%s\" address %u: %s, bootloader P%04u-%02u, firmware-load %s, "
                      "limits %u/%u/%u ms\n",
                      i, d.chName, d.ubAddress, SimDumpModeName(d.ubMode), d.uwBootMajor, d.uwBootMinor,
                      d.bFwLoad ? "yes" : "no", d.uwTime1, d.uwTime4, d.uwTime5);
        if (d.bAppMagic) {
            SimDumpAppend(out,
                          "  application at 0x%X: P%04u-%02u, length %u, header CRC32 0x%08X, "
                          "computed 0x%08X (%s)\n",
                          d.udAppStart, d.uwFirmwareMajor, d.uwFirmwareMinor, d.udAppSize, d.udHeaderCRC32,
                          d.udAppCRC32, d.bAppCrcMatch ? "match" : "MISMATCH");
        } else {
            SimDumpAppend(out, "  application at 0x%X: none\n", d.udAppStart);
        }
        SimDumpAppend(out, "  programmed %u, erased %u\n", d.udProgramCount, d.udEraseCount);
        SimDumpCounts(out, "requests", d.udRequests);
        SimDumpCounts(out, "functions", d.udFunctions);
    }
    return out;
}

void SimNodeSetTrace(SimNode& node, bool on, void (*sink)(void* context, const char* line), void* context) {
    node.bTrace = on;
    node.traceSink = sink;
    node.traceContext = context;
}

const std::vector<std::string>& SimNodeTrace(const SimNode& node) {
    return node.trace;
}

void SimTraceLine(SimNode& node, const char* format, ...) {
    if (!node.bTrace) {
        return;
    }
    char text[384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SimTraceEmit(node, text);
}

void SimTraceBytes(SimNode& node, const char* direction, const uint8_t* bytes, int count, const char* note) {
    if (!node.bTrace) {
        return;
    }
    std::string text = direction;
    for (int i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        text += hex;
    }
    if (note != nullptr && note[0] != '\0') {
        text += "  (";
        text += note;
        text += ")";
    }
    SimTraceEmit(node, text.c_str());
}
