#pragma once
// Cutting an image into the work lists of one CPU: the erase list from its kind-0 sections and
// one or two block lists of whole, aligned, 0xFF-padded blocks with the checksum to expect.

#include <cstdint>
#include <string>

#include "firmware/fw_block_records.h"
#include "firmware/fw_records.h"

// Modes of McycleGenerateBlockData.
constexpr uint8_t MC_BLOCKS_MAIN_PASS = 0;
constexpr uint8_t MC_BLOCKS_SECOND_PASS = 1;
constexpr uint8_t MC_BLOCKS_AFTER_OWN_CRC = 2;  // a pass that took a kind-3 section

// Results of McycleGenerateBlockData and McycleGenerateEraseData.
constexpr uint8_t MC_BLOCKS_DONE = 0;
constexpr uint8_t MC_BLOCKS_NEED_SECOND_PASS = 1;  // main pass met a kind-2 section
// The image cannot be cut safely: block size 0 or too small for the application header,
// sections out of order or overlapping, a program section without data, more than 65535
// blocks or 255 erase ranges. The list is left empty; nothing of it may be programmed.
constexpr uint8_t MC_BLOCKS_INVALID = 2;

// Appends the image's erase ranges to `erase` (cleared by the caller).
uint8_t McycleGenerateEraseData(const ImgFileDataRecord* image, EraseDataRecord* erase);

// Builds the block list of one pass into `flash`, whose uwBlockSize, udCrcAddress and
// udFlashFlags the caller has set.
uint8_t McycleGenerateBlockData(const ImgFileDataRecord* image, FlashDataRecord* flash, uint8_t mode);

// What a pass in `mode` does with a section of `kind`; a kind-3 section moves the pass to
// MC_BLOCKS_AFTER_OWN_CRC, where kind-1 sections are taken again and kind 2 ends it.
constexpr uint8_t MC_PASS_SKIPS = 0;
constexpr uint8_t MC_PASS_TAKES = 1;
constexpr uint8_t MC_PASS_ENDS = 2;
uint8_t McycleBlockPassAction(uint8_t kind, uint8_t* mode);

// Whether the passes of a flash run program every section with data exactly once and the first
// pass programs something: "" when they do, otherwise the first fault ("the kind-1 section at
// 0x00006000 would never be programmed"). Block sizes play no part: the passes follow the
// section kinds and their order alone.
std::string FwCheckPasses(const ImgFileDataRecord& image);
