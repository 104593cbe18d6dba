/*
 * Builds a McPlanRecord that foretells, CPU by CPU, what flashing the opened file would do.
 * McycleFlashPlan returns at once when nothing is connected; otherwise it applies the whole-file
 * checks, then walks the CpuData rows in order and turns each McycleFlashDecideCpu answer into an
 * action. The helpers note refusals, the first of which fixes plan.ubCause. A refusal does not
 * stop the walk, so the plan still gets a row for each connected CPU.
 */
#include "cycle/mcycle_flash_plan.h"

#include <cstdio>
#include <cstring>

#include "cycle/mcycle_flash_decision.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_run_result.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"
#include "records/rec_user_data.h"

namespace {

McPlanCpuRecord McyclePlanRow(const CpuDataRecord& cpu) {
    McPlanCpuRecord row{};
    row.ubCpuAddress = cpu.ubCpuAddress;
    std::memcpy(row.chCpuName, cpu.chCpuName, sizeof(row.chCpuName));
    row.chCpuName[sizeof(row.chCpuName) - 1] = '\0';
    // A CPU flagged CPU_APP_INVALID keeps the zeros of row{}, whatever version its record carries.
    if (!(cpu.udCpuFlags & CPU_APP_INVALID)) {
        row.uwRunningMajor = cpu.uwFirmwareMajor;
        row.uwRunningMinor = cpu.uwFirmwareMinor;
    }
    return row;
}

// The first cause found is the plan's, as the run stops at its first refusal.
void McyclePlanRefuseFile(McPlanRecord& plan, uint8_t cause, const std::string& why) {
    if (!plan.bRefused) {
        plan.ubCause = cause;
    }
    plan.bRefused = true;
    plan.why = plan.why.empty() ? why : plan.why;
}

// The reason goes into the row and plan.why is left alone, so a plan can be refused with an empty
// plan.why; the rows then tell why.
void McyclePlanRefuse(McPlanRecord& plan, McPlanCpuRecord& row, const std::string& why) {
    row.ubAction = MC_PLAN_REFUSE;
    row.why = why;
    if (!plan.bRefused) {
        plan.ubCause = MC_RUN_CAUSE_FILE;
    }
    plan.bRefused = true;
}

// The first CPU that is programmed is checked against the device, as the run checks it.
void McyclePlanCheckDevice(McPlanRecord& plan, McPlanCpuRecord& row, size_t index) {
    if (index != 0 || !PBC_CheckOn()) {
        return;
    }
    switch (McycleFlashDeviceFit(row.uwFileMajor)) {
        case MC_FIT_MISMATCH: {
            char why[64];
            // The number is the device's own, padded to four digits: 334 gives P0334-xx.
            std::snprintf(why, sizeof why, "file for another device (expected P%04d-xx)",
                          CpuData[0].uwFirmwareMajor);
            McyclePlanRefuse(plan, row, why);
            break;
        }
        case MC_FIT_INCOMPATIBLE:
            McyclePlanRefuse(plan, row, "hardware incompatible with the file");
            break;
        default:
            break;
    }
}

}  // namespace

McPlanRecord McycleFlashPlan() {
    McPlanRecord plan{};
    const size_t count = ubMcConnectedCpuCnt < MC_CPU_ROWS ? ubMcConnectedCpuCnt : MC_CPU_ROWS;
    if (count == 0) {
        plan.bRefused = true;
        plan.ubCause = MC_RUN_CAUSE_NO_TARGET;
        plan.why = "no target connected";
        return plan;
    }
    if (McycleFlashAnyUpdateImage() && RecSettings().ubDataChannel == DATA_CHANNEL_UDP) {
        McyclePlanRefuseFile(plan, MC_RUN_CAUSE_FILE, "bootloader update only possible over RS-232");
    }
    const int lonely = McycleFlashImageWithoutCpu();
    if (lonely >= 0) {
        std::string why;
        const uint8_t cause =
            McycleFlashLonelyImageCause(FwContData().ptrImage[static_cast<size_t>(lonely)], why);
        // If the data channel check has already refused the file, this cause and text are dropped.
        McyclePlanRefuseFile(plan, cause, why);
    }
    bool ended = false;
    for (size_t i = 0; i < count; ++i) {
        const CpuDataRecord& cpu = CpuData[i];
        McPlanCpuRecord row = McyclePlanRow(cpu);
        int image = -1;
        std::string why;
        const uint8_t decision = McycleFlashDecideCpu(cpu, image, why);
        // Filled before the action is chosen, because McyclePlanCheckDevice reads row.uwFileMajor.
        // A CPU whose image can't be programmed still shows the file's version.
        if (image >= 0) {
            const ImgFileDataRecord& file = FwContData().ptrImage[static_cast<size_t>(image)];
            row.bHasImage = true;
            row.uwFileMajor = file.uwFirmwareMajor;
            row.uwFileMinor = file.uwFirmwareMinor;
        }
        // Tested first, so a CPU after a bootloader update can't refuse the plan, even if it has
        // no image.
        if (ended) {
            row.ubAction = MC_PLAN_NOT_REACHED;
        } else if (decision == MC_DECIDE_NO_IMAGE) {
            McyclePlanRefuse(plan, row, "no image for this CPU");
        } else if (decision == MC_DECIDE_NOT_PROGRAMMABLE) {
            McyclePlanRefuse(plan, row, why);
        } else if (decision == MC_DECIDE_IDENTICAL) {
            row.ubAction = MC_PLAN_SKIP;
            // A skipped CPU never gets to McyclePlanCheckDevice, so the device is tested here and
            // the skip may turn into a refusal.
            if (PBC_CheckOn() && !PBC_DeviceFound()) {
                McyclePlanRefuse(plan, row, "hardware incompatible with the file");
            }
        } else {
            // Set before the device check, which may overwrite it with MC_PLAN_REFUSE. The end of
            // the run follows the decision, not the row's final action.
            row.ubAction = decision == MC_DECIDE_BOOT_UPDATE ? MC_PLAN_BOOT_UPDATE : MC_PLAN_PROGRAM;
            McyclePlanCheckDevice(plan, row, i);
            ended = decision == MC_DECIDE_BOOT_UPDATE;
        }
        plan.cpus.push_back(row);
    }
    return plan;
}
