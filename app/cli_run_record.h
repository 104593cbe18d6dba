#pragma once
// The record of one tessaron-cli run, as written to a report file and printed by --json: a plain
// struct the front end fills, and its one-line JSON text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CliRunCpu {
    int address = 0;
    std::string name;
    std::string device;  // the catalogue's device name, or empty
    std::string bootloader;
    // "P0281-03", "corrupt" (before: the connect found its checksum wrong), "erased" or "partly
    // written" (after a run that ended before the CPU was verified); none when it holds none
    std::optional<std::string> applicationBefore;
    std::optional<std::string> applicationAfter;
    std::optional<uint32_t> crc32Expected;  // of the file's image for this CPU
    std::optional<uint32_t> crc32Target;    // computed by the target after the run
    uint32_t bytesWritten = 0;
    double seconds = 0;  // two decimals
    uint32_t retries = 0;
    std::string result;  // "programmed", "skipped-identical", ..., "failed: <reason>", "not-reached"
};

struct CliRunFile {
    std::string path;               // as given
    std::string sha256;             // 64 lower-case hex digits; empty when the file could not be read
    std::string absolute;           // the path made absolute
    std::optional<uint64_t> bytes;  // the file's size; none when it could not be read
};

// --log FILE: where the unit's log went, and why it is incomplete.
struct CliRunLog {
    std::string path;      // as given
    std::string absolute;  // the path made absolute
    std::string error;     // why it could not be written whole; empty when it was
};

// How the connect talked to the node: what the summary's transfer line says.
struct CliRunTransfer {
    bool blockMode = false;
    uint32_t baud = 0;      // serial line rate; 0 through the gateway
    bool fellBack = false;  // less than the settings asked for
};

// One CPU's row of a plan.
struct CliRunPlanCpu {
    int address = 0;
    std::string name;
    std::optional<std::string> running;  // the version it runs, none without a valid application
    std::optional<std::string> file;     // the version of its image, none without one
    std::string action;  // "program", "skip-identical", "update-bootloader", "refuse", "not-reached"
    std::string why;     // refuse: why
};

// One image of the file (info).
struct CliRunImage {
    std::string cpu;
    std::optional<std::string> version;  // none for user data
    std::string type;                    // "application", "bootloader-update", "user-data"
    uint32_t crc32 = 0;                  // of the image file
    uint32_t bytes = 0;                  // the image's length
};

struct CliRunRecord {
    std::string version;
    std::string protocol;  // the bootloader protocol the program speaks
    std::string run;       // the run's id, as its log's first line names it
    std::string start;     // local time with milliseconds and UTC offset, e.g. 2026-12-16T05:10:00.250+01:00
    std::string end;
    double seconds = 0;  // from start to end, two decimals
    std::string host;
    std::string transport;  // "serial", "udp" or "sim"
    std::string port;       // serial and sim
    std::string gateway;    // udp
    int node = 0;
    std::string command;
    std::vector<std::pair<std::string, std::string>> tags;  // --tag KEY=VALUE, in the order given
    std::optional<CliRunFile> file;
    std::optional<CliRunLog> log;  // --log
    std::vector<CliRunCpu> cpus;
    std::optional<CliRunTransfer> transfer;          // none when no CPU was connected
    std::optional<double> connectSeconds;            // none when the command did not connect
    std::optional<std::string> reset;                // --reset: "ok" or "failed: <why>"; none when not run
    std::optional<std::vector<CliRunPlanCpu>> plan;  // plan
    std::optional<std::vector<CliRunImage>> images;  // info
    std::string result;  // "ok", "failed", "file-refused", "no-connection", "interrupted", ...
    std::string reason;  // why it did not end well, in one line; empty after success
    int exitCode = 0;
};

// The record as one line of JSON, without the line end.
std::string CliRunRecordLine(const CliRunRecord& record);
// "2026-12-16T04:10:00Z" for a time_t.
std::string CliUtcText(long long secondsSinceEpoch);
// "2026-12-16T05:10:00.250+01:00": the local time of a moment, to the millisecond, with its
// offset from UTC.
std::string CliLocalTimeText(std::chrono::system_clock::time_point when);
// A value in seconds with two decimals, as the record keeps it.
double CliTwoDecimals(double seconds);
// The devices behind COM1..COM8 as one line of JSON: {"ports":[{"com":1,"device":"/dev/ttyS0"},...]},
// an empty device as null.
std::string CliPortsJson(const std::vector<std::string>& devices);
