#include "cli_run_collect.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "cli_exit.h"
#include "cli_report_file.h"
#include "cli_run_record.h"
#include "cli_version_text.h"
#include "cycle/mcycle_link_info.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "devices/pbc_devices.h"
#include "platform/host.h"
#include "records/rec_path.h"
#include "records/rec_sha256.h"

namespace {

struct CliRecordState {
    CliRunRecord record;
    std::vector<std::string> reports;
    bool json = false;
    bool runTaken = false;
};
CliRecordState cliRecord;

std::string CliBootloader(uint16_t major, uint16_t minor) {
    char text[16];
    std::snprintf(text, sizeof(text), "%04d-%02d", major, minor);
    return text;
}

std::string CliDevice() {
    char name[21] = {};
    return PBC_GetDeviceName(name) == 1 ? std::string(name) : std::string();
}

// Requests re-sent to the CPU since the connect.
uint32_t CliRetries(uint8_t address) {
    for (int i = 0; i < McycleConnectedCpuCount() && i < MC_CPU_ROWS; ++i) {
        if (McycleCpu(i).ubCpuAddress == address) {
            return McycleCpu(i).udRetries;
        }
    }
    return 0;
}

std::string CliCpuResult(const McRunCpuRecord& cpu) {
    switch (cpu.ubResult) {
        case MC_CPU_PROGRAMMED:
            return "programmed";
        case MC_CPU_SKIPPED:
            return "skipped-identical";
        case MC_CPU_ERASED:
            return "erased";
        case MC_CPU_UPDATED:
            return "updated";
        case MC_CPU_RESET:
            return "reset";
        case MC_CPU_FAILED:
            return std::string("failed: ") + (cpu.chFailReason[0] != '\0' ? cpu.chFailReason : "unknown");
        default:
            return "not-reached";
    }
}

CliRunCpu CliCpuFromRun(const McRunCpuRecord& run, const std::string& device) {
    CliRunCpu cpu;
    cpu.address = run.ubCpuAddress;
    cpu.name = run.chCpuName;
    cpu.device = device;
    cpu.bootloader = CliBootloader(run.uwBootloaderMajorAfter, run.uwBootloaderMinorAfter);
    cpu.applicationBefore = CliApplicationVersion(run.uwFirmwareMajorBefore, run.uwFirmwareMinorBefore);
    cpu.applicationAfter = CliApplicationVersion(run.uwFirmwareMajorAfter, run.uwFirmwareMinorAfter);
    if (run.ubCrcKnown & MC_CRC_EXPECTED) {
        cpu.crc32Expected = run.udCrc32Expected;
    }
    if (run.ubCrcKnown & MC_CRC_TARGET) {
        cpu.crc32Target = run.udCrc32Target;
    }
    cpu.bytesWritten = run.udBytesProgrammed;
    cpu.seconds = run.udSeconds;
    cpu.retries = CliRetries(run.ubCpuAddress);
    cpu.result = CliCpuResult(run);
    return cpu;
}

// A command without a run (connect, or a run that never started): the CPUs the connect found.
void CliTakeConnectedCpus(const std::string& result) {
    const std::string device = CliDevice();
    for (int i = 0; i < McycleConnectedCpuCount() && i < MC_CPU_ROWS; ++i) {
        const CpuDataRecord& row = McycleCpu(i);
        CliRunCpu cpu;
        cpu.address = row.ubCpuAddress;
        cpu.name = row.chCpuName;
        cpu.device = device;
        cpu.bootloader = CliBootloader(row.uwBootloaderMajor, row.uwBootloaderMinor);
        if (!(row.udCpuFlags & CPU_APP_INVALID)) {
            cpu.applicationBefore = CliApplicationVersion(row.uwFirmwareMajor, row.uwFirmwareMinor);
            cpu.crc32Target = row.udAppCRC32;
        }
        cpu.applicationAfter = cpu.applicationBefore;
        cpu.retries = row.udRetries;
        cpu.result = result;
        cliRecord.record.cpus.push_back(cpu);
    }
}

const char* CliRunResultText(int exitCode) {
    switch (exitCode) {
        case CLI_EXIT_OK:
            return "ok";
        case CLI_EXIT_NO_CONNECTION:
            return "no-connection";
        case CLI_EXIT_FILE_REFUSED:
            return "file-refused";
        case CLI_EXIT_INTERRUPTED:
            return "interrupted";
        default:
            return "failed";
    }
}

}  // namespace

void CliRecordBegin(const CliOptions& o) {
    cliRecord = CliRecordState{};
    cliRecord.reports = o.reports;
    cliRecord.json = o.json;
    CliRunRecord& r = cliRecord.record;
    r.version = TESSARON_VERSION;
    r.start = CliUtcText(static_cast<long long>(std::time(nullptr)));
    r.host = PlatformHostName();
    if (!o.udp.empty()) {
        r.transport = "udp";
        r.gateway = o.udp;
    } else if (!o.port.empty()) {
        r.transport = o.port == "sim" ? "sim" : "serial";
        r.port = o.port;
    }  // info needs no connection: both stay empty
    r.node = o.node.empty() ? 0 : std::stoi(o.node);
    r.command = o.command;
}

void CliRecordFile(const std::string& path) {
    cliRecord.record.file = CliRunFile{path, CliFileSha256(path)};
}

void CliRecordTakeRun() {
    const McRunResultRecord& run = McycleRunResult();
    if (run.ubResult == MC_RUN_NONE) {
        return;
    }
    const std::string device = CliDevice();
    cliRecord.record.cpus.clear();
    for (int i = 0; i < run.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        cliRecord.record.cpus.push_back(CliCpuFromRun(run.cpu[i], device));
    }
    cliRecord.runTaken = true;
}

int CliRecordFinish(int exitCode) {
    CliRunRecord& r = cliRecord.record;
    if (!cliRecord.runTaken) {
        r.cpus.clear();
        CliTakeConnectedCpus(exitCode == CLI_EXIT_OK && r.command == "connect" ? "connected" : "not-reached");
    }
    const McLinkInfoRecord link = McycleLinkInfo();
    if (link.bConnectRan && (McycleConnectedCpuCount() > 0 || cliRecord.runTaken)) {
        r.transfer = CliRunTransfer{link.bBlockMode, link.udBaud, McycleLinkFellBack(link)};
    }
    r.end = CliUtcText(static_cast<long long>(std::time(nullptr)));
    r.result = CliRunResultText(exitCode);
    r.exitCode = exitCode;
    const std::string line = CliRunRecordLine(r);
    for (const std::string& path : cliRecord.reports) {
        const std::string problem = CliAppendReportLine(path, line);
        if (!problem.empty()) {
            std::fprintf(stderr, "tessaron-cli: cannot write the report %s: %s\n", path.c_str(),
                         problem.c_str());
        }
    }
    if (cliRecord.json) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    return exitCode;
}

std::string CliFileSha256(const std::string& path) {
    // A named pipe would hold the program waiting for a writer; the open refuses it anyway.
    std::error_code error;
    if (!std::filesystem::is_regular_file(RecPath(path), error)) {
        return "";
    }
    std::ifstream file(RecPath(path), std::ios::binary);
    if (!file) {
        return "";
    }
    RecSha256 hash;
    RecSha256Init(hash);
    std::vector<char> chunk(64 * 1024);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        RecSha256Add(hash, reinterpret_cast<const uint8_t*>(chunk.data()),
                     static_cast<size_t>(file.gcount()));
    }
    if (!file.eof()) {
        return "";  // a read error, not the end
    }
    return RecSha256Hex(hash);
}
