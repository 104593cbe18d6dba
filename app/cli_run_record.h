#pragma once
// The record of one tessaron-cli run, as written to a report file and printed by --json: a plain
// struct the front end fills, and its one-line JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CliRunCpu {
    int address = 0;
    std::string name;
    std::string device;  // the catalogue's device name, or empty
    std::string bootloader;
    std::optional<std::string> applicationBefore;  // none when the CPU held no valid application
    std::optional<std::string> applicationAfter;
    std::optional<uint32_t> crc32Expected;  // of the file's image for this CPU
    std::optional<uint32_t> crc32Target;    // computed by the target after the run
    uint32_t bytesWritten = 0;
    uint32_t seconds = 0;
    uint32_t retries = 0;
    std::string result;  // "programmed", "skipped-identical", ..., "failed: <reason>", "not-reached"
};

struct CliRunFile {
    std::string path;
    std::string sha256;  // 64 lower-case hex digits; empty when the file could not be read
};

// How the connect talked to the node: what the summary's transfer line says.
struct CliRunTransfer {
    bool blockMode = false;
    uint32_t baud = 0;      // serial line rate; 0 through the gateway
    bool fellBack = false;  // less than the settings asked for
};

struct CliRunRecord {
    std::string version;
    std::string start;  // UTC, e.g. 2026-12-16T04:10:00Z
    std::string end;
    std::string host;
    std::string transport;  // "serial", "udp" or "sim"
    std::string port;       // serial and sim
    std::string gateway;    // udp
    int node = 0;
    std::string command;
    std::optional<CliRunFile> file;
    std::vector<CliRunCpu> cpus;
    std::optional<CliRunTransfer> transfer;  // none when no CPU was connected
    std::string result;                      // "ok", "failed", "file-refused", "no-connection", "interrupted"
    int exitCode = 0;
};

// The record as one line of JSON, without the line end.
std::string CliRunRecordLine(const CliRunRecord& record);
// "2026-12-16T04:10:00Z" for a time_t.
std::string CliUtcText(long long secondsSinceEpoch);
