#include "cli_plan.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli_exit.h"
#include "cli_link.h"
#include "cli_run_collect.h"
#include "cli_version_text.h"
#include "cycle/mcycle_flash_plan.h"
#include "shell/shell_command_layer.h"

namespace {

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
        if (cpu.bHasImage) {
            row.file = CliApplicationVersion(cpu.uwFileMajor, cpu.uwFileMinor);
        }
        row.action = CliPlanActionWord(cpu);
        row.why = cpu.why;
        rows.push_back(row);
    }
    CliRecordPlan(rows);
    if (options.json) {
        return outcome;
    }
    std::printf("\nPlan of a flash (nothing erased or written):\n");
    std::printf("%-4s %-9s %-10s %-10s  %s\n", "CPU", "name", "running", "file", "action");
    for (const McPlanCpuRecord& cpu : plan.cpus) {
        std::printf("%-4d %-9s %-10s %-10s  %s\n", cpu.ubCpuAddress, cpu.chCpuName,
                    CliVersionCell(cpu.uwRunningMajor, cpu.uwRunningMinor).c_str(),
                    cpu.bHasImage ? CliVersionCell(cpu.uwFileMajor, cpu.uwFileMinor).c_str() : "-",
                    CliPlanAction(cpu).c_str());
    }
    if (!plan.why.empty()) {
        std::printf("refuse: %s\n", plan.why.c_str());
    }
    std::printf("%s\n%s\n", CliConnectTimeLine().c_str(), CliTransferLine().c_str());
    std::printf("A flash would %s.\n", plan.bRefused ? "be refused before anything is erased" : "go ahead");
    std::fflush(stdout);
    return outcome;
}
