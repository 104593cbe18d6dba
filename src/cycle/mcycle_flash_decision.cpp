/*
 * Works out what flashing does with a connected CPU by comparing its CpuData row with the images
 * in FwContData(). McycleFlashDecideCpu is the core: it picks an image by name, tests whether the
 * CPU already runs it, asks FwCheckPasses, then builds the erase and block lists as a trial and
 * turns the outcome into an MC_DECIDE_ code. Around it sit checks that look wider than one CPU:
 * images left without a CPU, a bootloader update in the file, and the fit between file and device.
 * The CPU rows and the opened file must be in place before a call.
 */
#include "cycle/mcycle_flash_decision.h"

#include <cstring>

#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_missing_cpu.h"
#include "cycle/mcycle_run_result.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_blocks.h"

namespace {

constexpr size_t MC_DECIDE_NAME_MATCH = 5;         // images are chosen by the first 5 characters
constexpr uint16_t MC_DECIDE_ANY_DEVICE_FW = 334;  // bootloader-update firmware fits every known device
constexpr uint8_t MC_DECIDE_ADDRESS_CPU2 = 18;
constexpr uint8_t MC_DECIDE_ADDRESS_CPU3 = 19;

// The last connected row with the address, or row 0 when there is none.
const CpuDataRecord& McycleDecideRowAt(uint8_t address) {
    int found = 0;
    for (int i = 0; i < MC_CPU_ROWS; ++i) {
        if (CpuData[i].ubCpuAddress == address) {
            found = i;
        }
    }
    return CpuData[found];
}

}  // namespace

uint8_t McycleFlashImageCount() {
    // The smaller count bounds the image loops in this file: with ubImageCount 3 but only 2 stored
    // images the answer is 2, so no index runs past ptrImage.
    return FwContData().ptrImage.size() < FwContData().ubImageCount
               ? static_cast<uint8_t>(FwContData().ptrImage.size())
               : FwContData().ubImageCount;
}

bool McycleFlashNamesMatch(const ImgFileDataRecord& image, const CpuDataRecord& cpu) {
    // strncmp stops at a shared terminator, so names shorter than five characters must match
    // whole, while ABCDE_1 and ABCDE_2 count as equal.
    return std::strncmp(image.chCpuName, cpu.chCpuName, MC_DECIDE_NAME_MATCH) == 0;
}

int McycleFlashFindImage(const CpuDataRecord& cpu) {
    for (uint8_t i = 0; i < McycleFlashImageCount(); ++i) {
        if (McycleFlashNamesMatch(FwContData().ptrImage[i], cpu)) {
            return i;
        }
    }
    return -1;
}

// A CPU runs the image only if its own application checked out at connect: a CPU without one
// reports zeros, which would otherwise equal an image without an application header (user
// data) and be skipped as identical, unprogrammed.
bool McycleFlashRunsImage(const CpuDataRecord& cpu, const ImgFileDataRecord& image) {
    // All four values must agree: the same version with a different CRC still counts as another
    // image.
    return !(cpu.udCpuFlags & CPU_APP_INVALID) && image.uwFirmwareMajor == cpu.uwFirmwareMajor &&
           image.uwFirmwareMinor == cpu.uwFirmwareMinor && image.udAppCRC32 == cpu.udAppCRC32 &&
           image.udAppSize == cpu.udAppSize;
}

bool McycleFlashAnyUpdateImage() {
    for (uint8_t i = 0; i < McycleFlashImageCount(); ++i) {
        if (FwContData().ptrImage[i].ubImageType & IMG_TYPE_BOOT_UPDATE) {
            return true;
        }
    }
    return false;
}

// A CPU whose probe answer was lost at connect leaves no row; a run would program the others
// and report the node as done.
int McycleFlashImageWithoutCpu() {
    for (uint8_t i = 0; i < McycleFlashImageCount(); ++i) {
        bool found = false;
        // The row limit keeps c inside CpuData if the count is ever larger. With no CPU connected
        // the loop body never runs, so image 0 is reported.
        for (uint16_t c = 0; c < ubMcConnectedCpuCnt && c < MC_CPU_ROWS && !found; ++c) {
            found = McycleFlashNamesMatch(FwContData().ptrImage[i], CpuData[c]);
        }
        if (!found) {
            return i;
        }
    }
    return -1;
}

// FlashData's CPU fields from the CPU's row, checksum kind bits cleared.
void McycleFlashFillPass(FlashDataRecord& pass, const CpuDataRecord& cpu) {
    pass.uwBlockSize = cpu.uwBlockSize;
    pass.ubCpuAddress = cpu.ubCpuAddress;
    pass.udCrcAddress = cpu.udAppStart;
    pass.udFlashFlags = cpu.udCpuFlags & ~(FLASH_CRC_BY_TOOL | FLASH_CRC_IN_IMAGE);
    // One byte less than the field is copied and the last is set to zero, so the name ends even if
    // the row's does not.
    std::memcpy(pass.chCpuName, cpu.chCpuName, sizeof(pass.chCpuName) - 1);
    pass.chCpuName[sizeof(pass.chCpuName) - 1] = '\0';
}

bool McycleFlashBuildLists(const ImgFileDataRecord& image, const CpuDataRecord& cpu, EraseDataRecord& erase,
                           FlashDataRecord& pass, FlashDataRecord& secondPass, uint8_t* hasSecondPass) {
    // Has to come before McycleGenerateBlockData, which is handed pass with the CPU's block size,
    // address and flags already set.
    McycleFlashFillPass(pass, cpu);
    *hasSecondPass = 0;
    if (McycleGenerateEraseData(&image, &erase) == MC_BLOCKS_INVALID) {
        return false;
    }
    const uint8_t first = McycleGenerateBlockData(&image, &pass, MC_BLOCKS_MAIN_PASS);
    // A main pass without blocks also fails, as the CPU would be erased with nothing to program.
    // On false the records may be partly filled, so go by the return value.
    if (first == MC_BLOCKS_INVALID || pass.uwBlockCount == 0) {
        return false;
    }
    if (first == MC_BLOCKS_NEED_SECOND_PASS) {
        // Starts from a fresh record and takes over block size, address, name and the flags as
        // they stand after the main pass was built; udCrcAddress is not carried over.
        secondPass = FlashDataRecord{};
        secondPass.uwBlockSize = pass.uwBlockSize;
        secondPass.ubCpuAddress = pass.ubCpuAddress;
        secondPass.udFlashFlags = pass.udFlashFlags;
        std::memcpy(secondPass.chCpuName, pass.chCpuName, sizeof(secondPass.chCpuName));
        const uint8_t second = McycleGenerateBlockData(&image, &secondPass, MC_BLOCKS_SECOND_PASS);
        if (second == MC_BLOCKS_INVALID || secondPass.uwBlockCount == 0) {
            return false;
        }
        *hasSecondPass = 1;
    }
    return true;
}

uint8_t McycleFlashDecideCpu(const CpuDataRecord& cpu, int& imageIndex, std::string& why) {
    imageIndex = McycleFlashFindImage(cpu);
    if (imageIndex < 0) {
        return MC_DECIDE_NO_IMAGE;
    }
    const ImgFileDataRecord& image = FwContData().ptrImage[static_cast<size_t>(imageIndex)];
    // Tested ahead of FwCheckPasses, so an image the CPU already runs is skipped without being
    // checked, and why keeps the caller's text.
    if (McycleFlashRunsImage(cpu, image)) {
        return MC_DECIDE_IDENTICAL;  // neither erased nor programmed
    }
    why = FwCheckPasses(image);
    EraseDataRecord erase{};
    FlashDataRecord pass{};
    FlashDataRecord secondPass{};
    uint8_t hasSecondPass = 0;
    if (!why.empty()) {
        return MC_DECIDE_NOT_PROGRAMMABLE;
    }
    // Only the success of the build matters here; the lists are locals and are dropped on return.
    if (!McycleFlashBuildLists(image, cpu, erase, pass, secondPass, &hasSecondPass)) {
        why = "image can't be cut into blocks";
        return MC_DECIDE_NOT_PROGRAMMABLE;
    }
    return (image.ubImageType & IMG_TYPE_BOOT_UPDATE) != 0 ? MC_DECIDE_BOOT_UPDATE : MC_DECIDE_PROGRAM;
}

uint8_t McycleFlashDeviceFit(uint16_t fileFw) {
    const CpuDataRecord& first = CpuData[0];
    // Without a CPU at address 18 or 19 these point to the name in row 0, so the container check
    // gets the first CPU's name for that slot.
    const char* cpu2 = McycleDecideRowAt(MC_DECIDE_ADDRESS_CPU2).chCpuName;
    const char* cpu3 = McycleDecideRowAt(MC_DECIDE_ADDRESS_CPU3).chCpuName;
    if (PBC_CheckFirmware(first.uwFirmwareMajor) != 0) {
        // File number 334 skips the comparison with the device's number but still has to pass the
        // container check below.
        if (fileFw != MC_DECIDE_ANY_DEVICE_FW &&
            PBC_CompareFirmwareMajor(fileFw, first.uwFirmwareMajor) == 0) {
            return MC_FIT_MISMATCH;
        }
        if (PBC_CheckFileContainer(fileFw, first.chCpuName, cpu2, cpu3) < 0) {
            return MC_FIT_INCOMPATIBLE;
        }
    }
    // The file's own number can also call for the container check, which covers a device whose
    // number gave zero above. If both give zero, the file fits.
    if (PBC_CheckFirmware(fileFw) != 0 && PBC_CheckFileContainer(fileFw, first.chCpuName, cpu2, cpu3) < 0) {
        return MC_FIT_INCOMPATIBLE;
    }
    return MC_FIT_OK;
}

uint8_t McycleFlashLonelyImageCause(const ImgFileDataRecord& image, std::string& why) {
    McMissingCpuRecord missing{};
    if (McycleNodeMissingCpu(image.uwFirmwareMajor, image.chCpuName, missing)) {
        why = McycleMissingCpuText(missing);
        return MC_RUN_CAUSE_CPU_MISSING;
    }
    // strnlen stops after 8 characters, so the name field needs no terminator.
    why = "image " + std::string(image.chCpuName, strnlen(image.chCpuName, 8)) + " has no CPU on the node";
    return MC_RUN_CAUSE_FILE;
}
