/*
 * Compares the connected CPUs with the images of the loaded firmware and records which of them
 * lack a partner. CPUs are checked first, then images, then the device type, and the first problem
 * found supplies the reason text.
 */
#include "cycle/mcycle_file_fit.h"

#include <cstdio>
#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_flash_decision.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_records.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"

namespace {

// The run checks the device on its first CPU unless that CPU is skipped as identical.
void McycleFitDevice(McFileFitRecord& fit) {
    // An earlier reason ends the check here, so bOtherDevice is not set when a CPU or an image is
    // already unmatched, even if the device differs too.
    if (!fit.why.empty() || !PBC_CheckOn() || ubMcConnectedCpuCnt == 0) {
        return;
    }
    const int found = McycleFlashFindImage(CpuData[0]);
    if (found < 0) {
        return;
    }
    const ImgFileDataRecord& image = FwContData().ptrImage[static_cast<size_t>(found)];
    if (McycleFlashRunsImage(CpuData[0], image)) {
        return;
    }
    char why[64];
    const uint8_t flags = PBC_Flags();
    const uint8_t deviceFit = McycleFlashDeviceFit(image.uwFirmwareMajor);
    PBC_RestoreFlags(flags);  // asked on every refresh: must not change what a run will find
    switch (deviceFit) {
        case MC_FIT_MISMATCH:
            std::snprintf(why, sizeof why, "file for P%04d, the node runs P%04d", image.uwFirmwareMajor,
                          CpuData[0].uwFirmwareMajor);
            break;
        case MC_FIT_INCOMPATIBLE:
            std::snprintf(why, sizeof why, "file for P%04d, hardware incompatible", image.uwFirmwareMajor);
            break;
        // Other results leave the record as it was, with no reason given.
        default:
            return;
    }
    fit.bOtherDevice = true;
    fit.why = why;
}

}  // namespace

McFileFitRecord McycleFileFit() {
    McFileFitRecord fit{};
    // bChecked is set only past this point, so a caller can tell a comparison that found no
    // problem from one that was not made.
    if (!McycleIsConnected() || !McycleFirmwareReady()) {
        return fit;
    }
    fit.bChecked = true;
    const size_t cpus = ubMcConnectedCpuCnt < MC_CPU_ROWS ? ubMcConnectedCpuCnt : MC_CPU_ROWS;
    for (size_t c = 0; c < cpus; ++c) {
        const bool has = McycleFlashFindImage(CpuData[c]) >= 0;
        // Pushed once per row, so entry c belongs to CpuData[c]; the flags are recorded even after
        // a reason is set.
        fit.cpuHasImage.push_back(has);
        if (!has && fit.why.empty()) {
            fit.why = "no image for " + std::string(CpuData[c].chCpuName, 0, 8);
        }
    }
    const uint8_t images = McycleFlashImageCount();
    for (uint8_t i = 0; i < images; ++i) {
        const ImgFileDataRecord& image = FwContData().ptrImage[i];
        bool has = false;
        for (size_t c = 0; c < cpus && !has; ++c) {
            has = McycleFlashNamesMatch(image, CpuData[c]);
        }
        fit.imageHasCpu.push_back(has);
        // If a CPU lacks an image and an image lacks a CPU, the text names the CPU, while both
        // lists still show their gaps.
        if (!has && fit.why.empty()) {
            fit.why = "no CPU for image " + std::string(image.chCpuName, 0, 8);
        }
    }
    if (cpus > 0) {
        fit.firstCpuImage = McycleFlashFindImage(CpuData[0]);
    }
    // Must come last, since it relies on the reason left by both loops.
    McycleFitDevice(fit);
    return fit;
}
