#include "cycle/mcycle_file_fit.h"

#include <string>

#include "cycle/mcycle.h"
#include "cycle/mcycle_flash_decision.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_records.h"
#include "firmware/fw_records.h"

McFileFitRecord McycleFileFit() {
    McFileFitRecord fit{};
    if (!McycleIsConnected() || !McycleFirmwareReady()) {
        return fit;
    }
    fit.bChecked = true;
    const size_t cpus = ubMcConnectedCpuCnt < MC_CPU_ROWS ? ubMcConnectedCpuCnt : MC_CPU_ROWS;
    for (size_t c = 0; c < cpus; ++c) {
        const bool has = McycleFlashFindImage(CpuData[c]) >= 0;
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
        if (!has && fit.why.empty()) {
            fit.why = "no CPU for image " + std::string(image.chCpuName, 0, 8);
        }
    }
    return fit;
}
