/*
 * Turns a filled run record into one line of JSON and formats the times and seconds that go into
 * it. CliRunRecordLine sets the order of the fields and hands CPU, plan and image rows to small
 * helpers. The functions keep no state between calls, so the time and rounding helpers can be used
 * while the record is still being filled.
 */
#include "cli_run_record.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "platform/calendar.h"

namespace {

// A missing value is written as null instead of dropping its key, so each row of a kind has the
// same keys.
template <typename T>
nlohmann::ordered_json CliOrNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json CliCrcText(const std::optional<uint32_t>& crc) {
    if (!crc) {
        return nullptr;
    }
    char text[16];
    // Written as text with eight digits, so leading zeros stay: 0xABCD becomes "0x0000ABCD".
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(*crc));
    return text;
}

nlohmann::ordered_json CliCpuJson(const CliRunCpu& cpu) {
    return {{"address", cpu.address},
            {"name", cpu.name},
            {"device", cpu.device},
            {"bootloader", cpu.bootloader},
            {"application_before", CliOrNull(cpu.applicationBefore)},
            {"application_after", CliOrNull(cpu.applicationAfter)},
            {"crc32_expected", CliCrcText(cpu.crc32Expected)},
            {"crc32_target", CliCrcText(cpu.crc32Target)},
            {"bytes_written", cpu.bytesWritten},
            {"seconds", cpu.seconds},
            {"retries", cpu.retries},
            {"result", cpu.result}};
}

nlohmann::ordered_json CliPlanJson(const std::vector<CliRunPlanCpu>& plan) {
    // Started as an array, so that a plan without rows prints [] and not null.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const CliRunPlanCpu& cpu : plan) {
        rows.push_back({{"address", cpu.address},
                        {"name", cpu.name},
                        {"running", CliOrNull(cpu.running)},
                        {"file", CliOrNull(cpu.file)},
                        {"action", cpu.action},
                        {"why", cpu.why}});
    }
    return rows;
}

nlohmann::ordered_json CliImagesJson(const std::vector<CliRunImage>& images) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const CliRunImage& image : images) {
        rows.push_back({{"cpu", image.cpu},
                        {"version", CliOrNull(image.version)},
                        {"type", image.type},
                        {"crc32", CliCrcText(image.crc32)},
                        {"bytes", image.bytes}});
    }
    return rows;
}

// Minutes since 1970-01-01 00:00 of a calendar time read as if it were UTC (days from the civil
// date, after Howard Hinnant's algorithm), so that two of them differ by their zones' offset.
long long CliMinutesOfCivil(const std::tm& t) {
    long long y = t.tm_year + 1900;
    const long long m = t.tm_mon + 1;
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Eras are blocks of 400 years, or 146097 days. Integer division rounds toward zero, so a
    // negative year is shifted by 399 to round down.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 moves day 0 to 1970-01-01. For that date y is 1969, era 4, yoe 369, doy 306 and doe
    // 135080, and 584388 + 135080 - 719468 gives 0.
    const long long days = era * 146097 + doe - 719468;
    return (days * 24 + t.tm_hour) * 60 + t.tm_min;
}

}  // namespace

// The JSON writer escapes line ends inside strings, so a reason or path that contains one still
// gives a single line, as the report file needs. File, log and transfer are null when missing,
// whereas plan and images leave out their keys.
std::string CliRunRecordLine(const CliRunRecord& r) {
    // ordered_json keeps the fields in the order a reader of the file expects them.
    nlohmann::ordered_json j;
    j["tool"] = "tessaron-cli";
    j["version"] = r.version;
    j["protocol"] = r.protocol;
    j["run"] = r.run;
    j["start"] = r.start;
    j["end"] = r.end;
    j["seconds"] = r.seconds;
    j["host"] = r.host;
    j["transport"] = r.transport;
    if (r.transport == "udp") {
        j["gateway"] = r.gateway;
    } else {
        j["port"] = r.port;
    }
    j["node"] = r.node;
    j["command"] = r.command;
    j["tags"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : r.tags) {
        // A key given twice keeps its first place but takes the last value.
        j["tags"][key] = value;
    }
    if (r.file) {
        j["file"] = {{"path", r.file->path},
                     {"absolute", r.file->absolute},
                     {"bytes", CliOrNull(r.file->bytes)},
                     {"sha256", r.file->sha256}};
    } else {
        j["file"] = nullptr;
    }
    if (r.log) {
        j["log"] = {{"path", r.log->path}, {"absolute", r.log->absolute}, {"error", r.log->error}};
    } else {
        j["log"] = nullptr;
    }
    j["cpus"] = nlohmann::ordered_json::array();
    for (const CliRunCpu& cpu : r.cpus) {
        j["cpus"].push_back(CliCpuJson(cpu));
    }
    if (r.transfer) {
        j["transfer"] = {{"mode", r.transfer->blockMode ? "block" : "four-byte"},
                         {"baud", r.transfer->baud == 0 ? nlohmann::ordered_json(nullptr)
                                                        : nlohmann::ordered_json(r.transfer->baud)},
                         {"fell_back", r.transfer->fellBack}};
    } else {
        j["transfer"] = nullptr;
    }
    j["connect_seconds"] = r.connectSeconds ? nlohmann::ordered_json(*r.connectSeconds) : nullptr;
    j["reset"] = CliOrNull(r.reset);
    if (r.plan) {
        j["plan"] = CliPlanJson(*r.plan);
    }
    if (r.images) {
        j["images"] = CliImagesJson(*r.images);
    }
    j["result"] = r.result;
    j["reason"] = r.reason;
    j["exit_code"] = r.exitCode;
    // Replacing invalid UTF-8 (a CPU name read off the line) rather than throwing.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string CliUtcText(long long secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    PlatformUtcTime(t, utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string CliLocalTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    std::tm utc{};
    if (!PlatformLocalTime(seconds, local) || !PlatformUtcTime(seconds, utc)) {
        // Without both calendar times there is no offset to show, so the text falls back to UTC in
        // whole seconds, ending in Z.
        return CliUtcText(static_cast<long long>(seconds));
    }
    // The offset is what the local clock shows ahead of UTC at that moment.
    const long long offsetMinutes = (CliMinutesOfCivil(local) - CliMinutesOfCivil(utc));
    char text[48];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The sign is printed apart from the size, because -30 / 60 is 0 and would lose it. An offset
    // of -210 prints as "-03:30".
    const long long whole = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    // Before 1970 the remainder can be negative, which would break the three-digit field, so it is
    // shown as 0.
    std::snprintf(text + n, sizeof text - n, ".%03lld%c%02lld:%02lld", ms < 0 ? 0 : ms,
                  offsetMinutes < 0 ? '-' : '+', whole / 60, whole % 60);
    return text;
}

double CliTwoDecimals(double seconds) {
    // 2.346 becomes 234.6, then 235, then 2.35; halves round away from zero.
    return std::round(seconds * 100.0) / 100.0;
}

std::string CliPortsJson(const std::vector<std::string>& devices) {
    nlohmann::ordered_json j;
    j["ports"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < devices.size(); ++i) {
        // The COM number is the index plus one, so an empty entry must stay in the list as null or
        // the ports after it would be numbered too low.
        j["ports"].push_back({{"com", i + 1},
                              {"device", devices[i].empty() ? nlohmann::ordered_json(nullptr)
                                                            : nlohmann::ordered_json(devices[i])}});
    }
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
