#pragma once
// What a flash run does with one CPU, decided from the CPU's row of the last connect and the
// opened file alone (nothing is sent): the flash run and the plan both ask here, so the plan
// says what the run would do. Cycle-internal.

#include <cstdint>
#include <string>

#include "cycle/mcycle_records.h"
#include "firmware/fw_records.h"

// McycleFlashDecideCpu's answer
constexpr uint8_t MC_DECIDE_PROGRAM = 0;
constexpr uint8_t MC_DECIDE_IDENTICAL = 1;    // the CPU runs exactly the image: skipped
constexpr uint8_t MC_DECIDE_BOOT_UPDATE = 2;  // programmed, then its bootloader replaced; the run ends there
constexpr uint8_t MC_DECIDE_NO_IMAGE = 3;
constexpr uint8_t MC_DECIDE_NOT_PROGRAMMABLE = 4;

// McycleFlashDeviceFit's answer, for the first CPU of a run that programs it
constexpr uint8_t MC_FIT_OK = 0;
constexpr uint8_t MC_FIT_MISMATCH = 1;      // the file's firmware number is not the device's
constexpr uint8_t MC_FIT_INCOMPATIBLE = 2;  // the catalogue refuses the file for these CPUs

uint8_t McycleFlashImageCount();
bool McycleFlashNamesMatch(const ImgFileDataRecord& image, const CpuDataRecord& cpu);
// Index of the first image named like the CPU, or -1.
int McycleFlashFindImage(const CpuDataRecord& cpu);
bool McycleFlashRunsImage(const CpuDataRecord& cpu, const ImgFileDataRecord& image);
bool McycleFlashAnyUpdateImage();
// Index of the first image without a connected CPU of its name, or -1.
int McycleFlashImageWithoutCpu();
// Builds the erase list and the block lists of the image for the CPU; false when the image
// cannot be cut into blocks, so nothing of it may be erased or programmed.
bool McycleFlashBuildLists(const ImgFileDataRecord& image, const CpuDataRecord& cpu, EraseDataRecord& erase,
                           FlashDataRecord& pass, FlashDataRecord& secondPass, uint8_t* hasSecondPass);
void McycleFlashFillPass(FlashDataRecord& pass, const CpuDataRecord& cpu);
// The decision for one CPU; imageIndex gets the image chosen (or -1), why the reason a CPU
// cannot be programmed.
uint8_t McycleFlashDecideCpu(const CpuDataRecord& cpu, int& imageIndex, std::string& why);
// The file (its image of firmware number fileFw) against the connected device, by the catalogue.
uint8_t McycleFlashDeviceFit(uint16_t fileFw);
// Why an image has no connected CPU: a CPU of the node's device did not answer at connect
// (MC_RUN_CAUSE_CPU_MISSING, "CPU 19 (VY5_M060) did not answer"), or the file was made for a CPU
// the device does not have (MC_RUN_CAUSE_FILE, "image XY7_Q900 has no CPU on the node").
uint8_t McycleFlashLonelyImageCause(const ImgFileDataRecord& image, std::string& why);
