/*
 * Collects the facts of one command in a single static record and writes them out as one JSON line
 * at the end. CliRecordBegin clears that record and fills in what the options and the host tell,
 * so it has to come before the other steps. The take, plan, image and file functions then add
 * their parts from the cycle and the firmware data. CliRecordFinish adds outcome, timing and
 * transfer, appends the line to each report file and prints it when JSON was asked for. The shared
 * state has no lock, so calls must not overlap.
 */
#include "cli_run_collect.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "cli_exit.h"
#include "cli_log_file.h"
#include "cli_report.h"
#include "cli_report_file.h"
#include "cli_run_record.h"
#include "cli_session.h"
#include "cli_version_text.h"
#include "cycle/mcycle_link_info.h"
#include "cycle/mcycle_records.h"
#include "cycle/mcycle_run_result.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"
#include "platform/calendar.h"
#include "platform/host.h"
#include "records/rec_path.h"
#include "records/rec_sha256.h"

namespace {

struct CliRecordState {
    CliRunRecord record;
    std::vector<std::string> reports;
    bool json = false;
    // Set once the CPU rows came from a run; while it is false, CliRecordFinish replaces them with
    // the CPUs the connect found.
    bool runTaken = false;
    // Taken from the steady clock, so a change of the wall clock during the run does not distort
    // the record's seconds.
    std::chrono::steady_clock::time_point started;
};
CliRecordState cliRecord;

// Major 281 and minor 3 give "0281-03". Two 16-bit numbers need at most 11 characters and the
// terminator, which fits the buffer.
std::string CliBootloader(uint16_t major, uint16_t minor) {
    char text[16];
    std::snprintf(text, sizeof(text), "%04d-%02d", major, minor);
    return text;
}

std::string CliDevice() {
    char name[21] = {};
    return PBC_GetDeviceName(name) == 1 ? std::string(name) : std::string();
}

// A blank node names no device at the connect; once the run has programmed its first CPU, the
// firmware it runs and the CPUs' names do: the catalogue device with exactly these CPUs.
std::string CliDeviceAfterRun(const McRunResultRecord& run) {
    const std::string known = CliDevice();
    // The search below starts from the firmware of the CPU at address 0, so it is tried only when
    // the run's first row is that CPU.
    if (!known.empty() || run.ubCpuCount == 0 || run.cpu[0].ubCpuAddress != 0) {
        return known;
    }
    const McRunCpuRecord& first = run.cpu[0];
    // Zero stands for no firmware known: the first CPU was neither verified by this run nor left
    // with the valid application it had before. An erased or partly written CPU therefore names no
    // device.
    uint16_t firmware = 0;
    if (first.ubApplication == MC_APP_VERIFIED) {
        firmware = first.uwFirmwareMajorAfter;
    } else if (first.ubApplication == MC_APP_AS_BEFORE && first.ubBefore == MC_BEFORE_VALID) {
        firmware = first.uwFirmwareMajorBefore;
    }
    std::vector<std::string> names;
    for (int i = 0; i < run.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        // strnlen stops at the end of the array, so a name that fills it needs no terminator.
        names.emplace_back(run.cpu[i].chCpuName, strnlen(run.cpu[i].chCpuName, sizeof run.cpu[i].chCpuName));
    }
    const int16_t device = firmware == 0 ? -1 : PBC_FindDeviceWithCpus(firmware, names);
    // The catalogue entry must have as many CPUs as the run; otherwise the device stays empty
    // rather than naming a near match.
    return PBC_DeviceCpus(device).size() == names.size() ? PBC_DeviceName(device) : std::string();
}

// "20261216T041000.250Z-3f9a1c2b": when the run began, and eight hex digits of chance, so that
// runs begun in the same millisecond on several stations differ.
std::string CliNewRunId(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    PlatformUtcTime(seconds, utc);
    char text[48];
    const size_t n = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    std::random_device random;
    // Continues at n, the length strftime wrote, so the milliseconds and the random part replace
    // its terminator. The whole id is 29 characters: 15 of date and time, then 14 for a text such
    // as ".250Z-3f9a1c2b".
    std::snprintf(text + n, sizeof text - n, ".%03lldZ-%08x", ms, static_cast<unsigned>(random()));
    return text;
}

// The path need not exist: "." and ".." are resolved in the text alone, without following symbolic
// links. If the absolute path cannot be formed, the path comes back as given.
std::string CliAbsolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(RecPath(path), error);
    return error ? path : RecPathText(absolute.lexically_normal());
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
            return "failed: " + CliCpuFailReason(cpu);
        default:
            return "not-reached";
    }
}

// None means the CPU held no application, which the JSON line shows as null; a corrupt one is
// reported as text, because its version is not used.
std::optional<std::string> CliApplicationBefore(const McRunCpuRecord& run) {
    switch (run.ubBefore) {
        case MC_BEFORE_CORRUPT:
            return "corrupt";
        case MC_BEFORE_EMPTY:
            return std::nullopt;
        default:
            return CliApplicationVersion(run.uwFirmwareMajorBefore, run.uwFirmwareMinorBefore);
    }
}

// What the run left: the version read back, or what an unfinished erase or programming left.
std::optional<std::string> CliApplicationAfter(const McRunCpuRecord& run) {
    switch (run.ubApplication) {
        case MC_APP_ERASED:
            // After a completed erase an empty CPU is the wanted result and gives none. With any
            // other result the run stopped between erasing and programming, and "erased" tells the
            // reader so.
            return run.ubResult == MC_CPU_ERASED ? std::nullopt : std::optional<std::string>("erased");
        case MC_APP_PARTLY_WRITTEN:
            return "partly written";
        case MC_APP_ERASE_UNCONFIRMED:
            return "erase not confirmed";
        case MC_APP_VERIFIED:
            return CliApplicationVersion(run.uwFirmwareMajorAfter, run.uwFirmwareMinorAfter);
        default:
            // The run did not change the application, so the state before it still holds.
            return CliApplicationBefore(run);
    }
}

CliRunCpu CliCpuFromRun(const McRunCpuRecord& run, const std::string& device) {
    CliRunCpu cpu;
    cpu.address = run.ubCpuAddress;
    cpu.name = run.chCpuName;
    cpu.device = device;
    cpu.bootloader = CliBootloader(run.uwBootloaderMajorAfter, run.uwBootloaderMinorAfter);
    cpu.applicationBefore = CliApplicationBefore(run);
    cpu.applicationAfter = CliApplicationAfter(run);
    // Flag bits tell whether a checksum is known, because 0 is itself a possible CRC-32 and cannot
    // mark a missing one.
    if (run.ubCrcKnown & MC_CRC_EXPECTED) {
        cpu.crc32Expected = run.udCrc32Expected;
    }
    if (run.ubCrcKnown & MC_CRC_TARGET) {
        cpu.crc32Target = run.udCrc32Target;
    }
    cpu.bytesWritten = run.udBytesProgrammed;
    // 1234 ms become 1.234 and are kept as 1.23.
    cpu.seconds = CliTwoDecimals(run.udMilliseconds / 1000.0);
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
        // The target's checksum is recorded only with a valid application. An invalid one that is
        // not corrupt leaves both version fields at none.
        if (!(row.udCpuFlags & CPU_APP_INVALID)) {
            cpu.applicationBefore = CliApplicationVersion(row.uwFirmwareMajor, row.uwFirmwareMinor);
            cpu.crc32Target = row.udAppCRC32;
        } else if (McycleCpuApplicationState(row) == MC_BEFORE_CORRUPT) {
            cpu.applicationBefore = "corrupt";
        }
        // No run has touched these CPUs, so before and after are the same.
        cpu.applicationAfter = cpu.applicationBefore;
        cpu.retries = row.udRetries;
        cpu.result = result;
        cliRecord.record.cpus.push_back(cpu);
    }
}

}  // namespace

void CliRecordBegin(const CliOptions& o) {
    // A fresh state drops rows, reset result and runTaken of an earlier record. It must come
    // first, since CliRecordFile below already writes into the shared record.
    cliRecord = CliRecordState{};
    cliRecord.reports = o.reports;
    cliRecord.json = o.json;
    cliRecord.started = std::chrono::steady_clock::now();
    CliRunRecord& r = cliRecord.record;
    const auto now = std::chrono::system_clock::now();
    r.version = TESSARON_VERSION;
    r.protocol = CliProtocolName();
    r.run = CliNewRunId(now);
    r.tags = CliUnitTags(o.tags, CliLines(o).empty() ? std::string() : CliLines(o).front(), o.node);
    r.start = CliLocalTimeText(now);
    r.host = PlatformHostName();
    if (!o.udp.empty()) {
        r.transport = "udp";
        r.gateway = o.udp;
    } else if (!o.port.empty()) {
        r.transport = o.port == "sim" ? "sim" : "serial";
        r.port = o.port;
    }  // info needs no connection: both stay empty
    // stoi throws on text that does not start with a number, so a node that is given must be
    // numeric by now. Without one the record says 0.
    r.node = o.node.empty() ? 0 : std::stoi(o.node);
    r.command = o.command;
    if ((o.command == "info" || o.command == "flash" || o.command == "plan") && !o.operands.empty()) {
        CliRecordFile(o.operands[0]);
    }
    if (!o.logFile.empty()) {
        // The error stays empty here; CliRecordFinish fills it when the log turns out incomplete.
        r.log = CliRunLog{o.logFile, CliAbsolute(o.logFile), ""};
    }
}

const CliRunRecord& CliRecordSoFar() {
    return cliRecord.record;
}

void CliRecordFile(const std::string& path) {
    CliRunFile file{path, CliFileSha256(path), CliAbsolute(path), std::nullopt};
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(RecPath(path), error);
    // The size is kept only together with a hash, so an unreadable file has neither. An empty file
    // that can be read has 0 bytes and a hash.
    if (!error && !file.sha256.empty()) {
        file.bytes = static_cast<uint64_t>(bytes);
    }
    cliRecord.record.file = file;
}

// Call it before a following reset run, because CliRecordTakeReset reads the same
// McycleRunResult(). Without a run it returns early and leaves runTaken false, so the connected
// CPUs are recorded instead.
void CliRecordTakeRun() {
    const McRunResultRecord& run = McycleRunResult();
    if (run.ubResult == MC_RUN_NONE) {
        return;
    }
    const std::string device = CliDeviceAfterRun(run);
    // Clearing first makes a second call replace the rows instead of doubling them.
    cliRecord.record.cpus.clear();
    for (int i = 0; i < run.ubCpuCount && i < MC_CPU_ROWS; ++i) {
        cliRecord.record.cpus.push_back(CliCpuFromRun(run.cpu[i], device));
    }
    cliRecord.runTaken = true;
}

// Sets only the reset field, so the rows taken from the flash or erase before it stay as they are.
void CliRecordTakeReset() {
    const McRunResultRecord& run = McycleRunResult();
    if (run.ubResult == MC_RUN_NONE) {
        return;
    }
    if (McycleRunSucceeded()) {
        cliRecord.record.reset = "ok";
        return;
    }
    cliRecord.record.reset = std::string("failed: ") + (run.chWhy[0] != '\0' ? run.chWhy : "no answer");
}

void CliRecordPlan(const std::vector<CliRunPlanCpu>& plan) {
    cliRecord.record.plan = plan;
}

void CliRecordImages() {
    std::vector<CliRunImage> images;
    const ContDataRecord& file = FwContData();
    // Both limits apply: the image count may not lead past the end of the vector, and entries
    // beyond the count are left out.
    for (size_t i = 0; i < file.ptrImage.size() && i < file.ubImageCount; ++i) {
        const ImgFileDataRecord& image = file.ptrImage[i];
        CliRunImage row;
        row.cpu = std::string(image.chCpuName, strnlen(image.chCpuName, sizeof image.chCpuName));
        const bool user = (image.ubImageType & IMG_TYPE_USER_DATA) != 0;
        if (!user) {
            row.version = CliApplicationVersion(image.uwFirmwareMajor, image.uwFirmwareMinor);
        }
        // User data is tested first, so an image with both type bits set is listed as "user-data",
        // in line with the version left out above.
        row.type = user                                              ? "user-data"
                   : (image.ubImageType & IMG_TYPE_BOOT_UPDATE) != 0 ? "bootloader-update"
                                                                     : "application";
        row.crc32 = image.udCRC32File;
        row.bytes = image.udImageSize;
        images.push_back(row);
    }
    cliRecord.record.images = images;
}

// The order matters: all that the line should tell, a failed log included, must be in the record
// before CliRunRecordLine is called. A report file that fails after that changes only the returned
// class, not the line already made.
int CliRecordFinish(const CliOutcome& outcome) {
    CliRunRecord& r = cliRecord.record;
    int exitCode = CliExitClass(outcome.cause);
    if (!cliRecord.runTaken) {
        r.cpus.clear();
        CliTakeConnectedCpus(exitCode == CLI_EXIT_OK && r.command == "connect" ? "connected" : "not-reached");
    }
    const McLinkInfoRecord link = McycleLinkInfo();
    // A run that was taken also counts, so the transfer is kept even if the table of connected
    // CPUs is empty by now.
    if (link.bConnectRan && (McycleConnectedCpuCount() > 0 || cliRecord.runTaken)) {
        r.transfer = CliRunTransfer{link.bBlockMode, link.udBaud, McycleLinkFellBack(link)};
    }
    if (link.bConnectRan) {
        // Rounded to tenths: 1.26 s become 12.6, then 13, then 1.3.
        r.connectSeconds = std::round(CliConnectSeconds() * 10.0) / 10.0;
    }
    r.end = CliLocalTimeText(std::chrono::system_clock::now());
    r.seconds = CliTwoDecimals(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - cliRecord.started).count());
    r.result = CliExitClassText(exitCode);
    r.reason = outcome.reason;
    // A log that could not be written whole is lost like a record: the program exits 6.
    if (r.log && !CliLogProblem().empty()) {
        r.log->error = CliLogProblem();
        // Only a good run takes the record class; a run that failed for another reason keeps its
        // own exit class.
        exitCode = exitCode == CLI_EXIT_OK ? CLI_EXIT_RECORD : exitCode;
    }
    r.exitCode = exitCode;
    const std::string line = CliRunRecordLine(r);
    for (const std::string& path : cliRecord.reports) {
        const std::string problem = CliAppendReportLine(path, line);
        // A report that cannot be written does not end the loop, so the remaining files still get
        // the line.
        if (!problem.empty()) {
            std::fprintf(stderr, "tessaron-cli: cannot write the report %s: %s\n", path.c_str(),
                         problem.c_str());
            exitCode = exitCode == CLI_EXIT_OK ? CLI_EXIT_RECORD : exitCode;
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
        // The last read usually comes up short and sets the fail state, yet gcount still tells the
        // bytes it got. A file of 100000 bytes is hashed as 65536 and then 34464, and then the
        // loop ends.
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        RecSha256Add(hash, reinterpret_cast<const uint8_t*>(chunk.data()),
                     static_cast<size_t>(file.gcount()));
    }
    if (!file.eof()) {
        return "";  // a read error, not the end
    }
    return RecSha256Hex(hash);
}
