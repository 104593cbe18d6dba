#include "cli_plan.h"

#include <cstdio>
#include <string>

#include "cli_exit.h"
#include "cli_link.h"
#include "cli_version_text.h"
#include "cycle/mcycle_flash_plan.h"
#include "shell/shell_command_layer.h"

namespace {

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

int CliCommandPlan() {
    McPlanRecord plan;
    if (!ShellCmdPlan(plan)) {
        return CLI_EXIT_FAILED;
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
    std::printf("%s\n", CliTransferLine().c_str());
    std::printf("A flash would %s.\n", plan.bRefused ? "be refused before anything is erased" : "go ahead");
    std::fflush(stdout);
    return plan.bRefused ? CLI_EXIT_FILE_REFUSED : CLI_EXIT_OK;
}
