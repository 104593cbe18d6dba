/*
 * Turns the flash plan made by the shell layer into three results: the returned outcome, the rows
 * handed to the run record and the table for the user. The plan is fetched once, and all three are
 * built from that same copy, so they agree on each CPU's action. A refused plan still gets its
 * rows and its table; only a plan that could not be made returns before either.
 */
#include "cli_plan.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli_exit.h"
#include "cli_link.h"
#include "cli_log_file.h"
#include "cli_run_collect.h"
#include "cli_version_text.h"
#include "cycle/mcycle_flash_plan.h"
#include "shell/shell_command_layer.h"

namespace {

// The record's form of the action: one fixed word without the reason, which travels separately in
// the row's why. Keep its cases in step with CliPlanAction.
std::string CliPlanActionWord(const McPlanCpuRecord& cpu) {
    switch (cpu.ubAction) {
        case MC_PLAN_PROGRAM:
            return "program";
        case MC_PLAN_SKIP:
            return "skip-identical";
        case MC_PLAN_BOOT_UPDATE:
            return "update-bootloader";
        case MC_PLAN_REFUSE:
            return "refuse";
        default:
            return "not-reached";
    }
}

std::string CliPlanAction(const McPlanCpuRecord& cpu) {
    switch (cpu.ubAction) {
        case MC_PLAN_PROGRAM:
            return "program";
        case MC_PLAN_SKIP:
            return "skip (identical)";
        case MC_PLAN_BOOT_UPDATE:
            return "update bootloader";
        case MC_PLAN_REFUSE:
            return "refuse: " + cpu.why;
        default:
            return "not reached (the run ends with the bootloader update)";
    }
}

// The widths are minimums, so a longer cell pushes the rest of its row to the right. The action is
// appended outside the 96-byte buffer, so a long refusal reason is not cut off.
std::string CliPlanRow(const std::string& cpu, const std::string& name, const std::string& running,
                       const std::string& file, const std::string& action) {
    char text[96];
    std::snprintf(text, sizeof text, "%-4s %-9s %-10s %-10s  ", cpu.c_str(), name.c_str(), running.c_str(),
                  file.c_str());
    return text + action + "\n";
}

}  // namespace

CliOutcome CliCommandPlan(const CliOptions& options) {
    McPlanRecord plan;
    if (!ShellCmdPlan(plan)) {
        return {CLI_CAUSE_RUN, "the plan could not be made"};
    }
    CliOutcome outcome;
    if (plan.bRefused) {
        outcome.cause = CliCauseOfRefusal(plan.ubCause);
        outcome.reason = plan.why;
        for (const McPlanCpuRecord& cpu : plan.cpus) {
            // A reason for the whole plan wins; without one the first refusing CPU supplies it, as
            // in "CPU 18 (name): why". The empty test keeps later refusals from replacing it.
            if (outcome.reason.empty() && cpu.ubAction == MC_PLAN_REFUSE) {
                outcome.reason =
                    "CPU " + std::to_string(cpu.ubCpuAddress) + " (" + cpu.chCpuName + "): " + cpu.why;
            }
        }
        outcome.reason = "a flash would be refused: " + outcome.reason;
    }
    std::vector<CliRunPlanCpu> rows;
    for (const McPlanCpuRecord& cpu : plan.cpus) {
        CliRunPlanCpu row;
        row.address = cpu.ubCpuAddress;
        row.name = cpu.chCpuName;
        row.running = CliApplicationVersion(cpu.uwRunningMajor, cpu.uwRunningMinor);
        // Without an image the record's file field stays empty, where the table shows "-".
        if (cpu.bHasImage) {
            row.file = CliApplicationVersion(cpu.uwFileMajor, cpu.uwFileMinor);
        }
        row.action = CliPlanActionWord(cpu);
        row.why = cpu.why;
        rows.push_back(row);
    }
    CliRecordPlan(rows);
    std::string text = "\nPlan of a flash (nothing erased or written):\n";
    text += CliPlanRow("CPU", "name", "running", "file", "action");
    for (const McPlanCpuRecord& cpu : plan.cpus) {
        text += CliPlanRow(std::to_string(cpu.ubCpuAddress), cpu.chCpuName,
                           CliVersionCell(cpu.uwRunningMajor, cpu.uwRunningMinor),
                           cpu.bHasImage ? CliVersionCell(cpu.uwFileMajor, cpu.uwFileMinor) : "-",
                           CliPlanAction(cpu));
    }
    if (!plan.why.empty()) {
        text += "refuse: " + plan.why + "\n";
    }
    text += CliConnectTimeLine() + "\n" + CliTransferLine() + "\n";
    text += std::string("A flash would ") +
            (plan.bRefused ? "be refused before anything is erased" : "go ahead") + ".\n";
    CliShow(text, !options.json);
    return outcome;
}
