#pragma once
// What a flash run of the opened file would do to each CPU of the last connect, worked out
// without sending anything: the same decisions the run takes, from the CPU rows and the file.

#include <cstdint>
#include <string>
#include <vector>

// ubAction of a CPU
constexpr uint8_t MC_PLAN_PROGRAM = 0;
constexpr uint8_t MC_PLAN_SKIP = 1;         // runs the image already: skipped as identical
constexpr uint8_t MC_PLAN_BOOT_UPDATE = 2;  // programmed, then its bootloader replaced
constexpr uint8_t MC_PLAN_REFUSE = 3;       // the run would refuse the file (chWhy says why)
constexpr uint8_t MC_PLAN_NOT_REACHED = 4;  // after a bootloader update the run ends

struct McPlanCpuRecord {
    uint8_t ubCpuAddress;
    char chCpuName[9];
    uint16_t uwRunningMajor;  // 0.0 when the CPU holds no valid application
    uint16_t uwRunningMinor;
    bool bHasImage;
    uint16_t uwFileMajor;
    uint16_t uwFileMinor;
    uint8_t ubAction;  // MC_PLAN_...
    std::string why;   // for a refusal
};

struct McPlanRecord {
    bool bRefused;                      // a flash would be refused before anything is erased
    uint8_t ubCause;                    // a refusal: MC_RUN_CAUSE_..., the cause the flash run gives
    std::string why;                    // a refusal of the whole file, else ""
    std::vector<McPlanCpuRecord> cpus;  // in connect order
};

// The plan for the opened file and the CPUs of the last connect.
McPlanRecord McycleFlashPlan();
