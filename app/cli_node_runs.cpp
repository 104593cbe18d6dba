/*
 * Turns what each child run left behind, its record and its exit status, into an exit class and
 * one row of a table. CliNodeRunTable parses the record for the result and CPU cells, and
 * CliNodeRunClass parses it again for the exit cell. A missing or damaged record becomes a JSON
 * null, and the helpers then fall back on how the process ended.
 */
#include "cli_node_runs.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli_exit.h"

namespace {

// The record as JSON, or a null value when it is missing or damaged.
nlohmann::json CliNodeRecord(const CliNodeRun& run) {
    if (run.record.empty()) {
        return nullptr;
    }
    // The false argument turns exceptions off: damaged text yields a discarded value, which fails
    // the object test and ends as null too.
    nlohmann::json record = nlohmann::json::parse(run.record, nullptr, false);
    return record.is_object() ? record : nlohmann::json(nullptr);
}

std::string CliNodeRunResult(const CliNodeRun& run, const nlohmann::json& record, bool interrupted) {
    // value() throws on anything but an object, so the type test comes first; the default null
    // covers a record without the key.
    if (record.is_object() && record.value("result", nlohmann::json()).is_string()) {
        return record["result"].get<std::string>();
    }
    if (!run.started) {
        return interrupted ? "not started (interrupted)" : "not started";
    }
    if (!run.exited) {
        return "no record (killed by signal " + std::to_string(run.signalNo) + ")";
    }
    return "no record (exit status " + std::to_string(run.exitCode) + ")";
}

// "0 programmed, 18 programmed, 19 skipped-identical", or "-" without a record.
std::string CliNodeRunCpus(const nlohmann::json& record) {
    if (!record.is_object() || !record.contains("cpus") || !record["cpus"].is_array()) {
        return "-";
    }
    std::string cpus;
    for (const nlohmann::json& cpu : record["cpus"]) {
        if (!cpu.is_object()) {
            continue;
        }
        const nlohmann::json address = cpu.value("address", nlohmann::json());
        const nlohmann::json result = cpu.value("result", nlohmann::json());
        cpus += cpus.empty() ? "" : ", ";
        cpus += address.is_number_integer() ? std::to_string(address.get<int>()) : "?";
        cpus += " " + (result.is_string() ? result.get<std::string>() : std::string("?"));
    }
    return cpus.empty() ? "-" : cpus;
}

}  // namespace

int CliNodeRunClass(const CliNodeRun& run, bool interrupted) {
    // The record is written before the run's other report files; one of them that did not take it
    // is known by the exit status alone.
    if (run.exited && run.exitCode == CLI_EXIT_RECORD) {
        return CLI_EXIT_RECORD;
    }
    const nlohmann::json record = CliNodeRecord(run);
    if (record.is_object() && record.value("exit_code", nlohmann::json()).is_number_integer()) {
        const int code = record["exit_code"].get<int>();
        // A code outside the range from success to interrupted is not believed, and the choice
        // falls through to how the process ended.
        if (code >= CLI_EXIT_OK && code <= CLI_EXIT_INTERRUPTED) {
            return code;
        }
    }
    if (!run.started) {
        return interrupted ? CLI_EXIT_INTERRUPTED : CLI_EXIT_OK;
    }
    if (run.exited && run.exitCode >= CLI_EXIT_OK && run.exitCode <= CLI_EXIT_INTERRUPTED) {
        return run.exitCode;
    }
    return interrupted ? CLI_EXIT_INTERRUPTED : CLI_EXIT_FAILED;
}

// Ranks are 0 for success, 1 for class 6 and c + 1 for the rest, so the classes 0, 6, 1 rank 0, 1,
// 2 and give 1. An empty list gives success.
int CliWorstClass(const std::vector<int>& classes) {
    // A record not written (6) ranks just above success: a unit that failed still tells first.
    const auto rank = [](int c) { return c == CLI_EXIT_RECORD ? 1 : c == CLI_EXIT_OK ? 0 : c + 1; };
    int worst = CLI_EXIT_OK;
    for (const int c : classes) {
        worst = rank(c) > rank(worst) ? c : worst;
    }
    return worst;
}

std::string CliNodeRunTable(const std::vector<CliNodeRun>& runs, bool interrupted) {
    struct Row {
        std::string cell[5];
    };
    std::vector<Row> rows{{{"line", "node", "result", "exit", "CPUs"}}};
    for (const CliNodeRun& run : runs) {
        const nlohmann::json record = CliNodeRecord(run);
        rows.push_back({{run.line, run.node, CliNodeRunResult(run, record, interrupted),
                         std::to_string(CliNodeRunClass(run, interrupted)), CliNodeRunCpus(record)}});
    }
    // Only the first four columns are padded, each to its widest cell, header included, plus two
    // spaces; the CPU list comes last and needs no width.
    size_t width[4] = {0, 0, 0, 0};
    for (const Row& row : rows) {
        for (int c = 0; c < 4; ++c) {
            width[c] = std::max(width[c], row.cell[c].size());
        }
    }
    std::string table;
    for (const Row& row : rows) {
        for (int c = 0; c < 4; ++c) {
            table += row.cell[c] + std::string(width[c] - row.cell[c].size() + 2, ' ');
        }
        table += row.cell[4] + "\n";
    }
    return table;
}
