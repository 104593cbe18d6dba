/*
 * Turns the sections of an image into the block list of one programming pass and into the erase
 * list. One rule decides from section kind and mode whether a pass takes, skips or stops at a
 * section; block generation and the dry run that checks an image both ask it, so they follow the
 * same choice. A main pass that stops at a tool-CRC section needs a second call in second-pass
 * mode; on the same record that call empties the list, so the first blocks have to be used before
 * it.
 */
#include "firmware/fw_blocks.h"

#include <algorithm>
#include <cstdio>

#include "firmware/fw_records.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"

namespace {

// These are the largest values that the 16-bit uwBlockCount and the 8-bit ubRangeCount can hold.
constexpr uint32_t MC_MAX_BLOCKS = 0xFFFF;
constexpr uint32_t MC_MAX_ERASE_RANGES = 0xFF;

// State of one pass.
struct McBlockPass {
    // Starts as the caller's mode and becomes MC_BLOCKS_AFTER_OWN_CRC once an in-image CRC section
    // is met.
    uint8_t mode;
    uint64_t lastBlockEnd;  // end address of the last block made, 0 before the first
    uint64_t sectionEnd;    // end address of the last section taken, for the order check
};

// Copies the section's bytes into the list: the part that falls into the last block made joins
// it, the rest goes into new 0xFF-filled blocks aligned to the block size.
bool McBlocksPlace(const ImgSection& section, McBlockPass* pass, FlashDataRecord* flash) {
    const uint32_t blockSize = flash->uwBlockSize;
    uint64_t address = section.udAddress;
    uint64_t remaining = section.udSize;
    const uint8_t* data = section.ubData.data();

    // The section begins inside the block the previous section ended in: fill that block first.
    if (address < pass->lastBlockEnd && !flash->ptrBlockList.empty()) {
        BlockDataRecord& last = flash->ptrBlockList.back();
        // With 0x100-byte blocks and a last block at 0x1100, a section at 0x1180 of 0x100 bytes
        // puts 0x80 bytes here at offset 0x80; the other 0x80 open a new block at 0x1200. The
        // order check made before this call keeps the section from starting ahead of the last
        // block.
        const uint32_t offset = static_cast<uint32_t>(address % blockSize);
        const uint64_t share = std::min<uint64_t>(blockSize - offset, remaining);
        std::copy(data, data + share, last.ubData.begin() + offset);
        data += share;
        remaining -= share;
        address += share;
        pass->lastBlockEnd = last.udAddress;
    }

    const uint32_t offset = static_cast<uint32_t>(address % blockSize);
    const uint64_t aligned = address - offset;
    // The gap before the first byte counts too: 0x200 bytes at 0x1010 with 0x100-byte blocks span
    // 0x210, so 3 blocks from 0x1000 take 0xF0, 0x100 and 0x10 bytes. When the join above used up
    // the section, the span is 0 and no block is made.
    const uint64_t span = remaining + (remaining != 0 ? offset : 0);
    const uint64_t count = (span + blockSize - 1) / blockSize;
    // Tested before any new block is added. The padded last block can pass the top of the address
    // space although the section itself does not, when the block size does not divide it evenly.
    if (flash->ptrBlockList.size() + count > MC_MAX_BLOCKS || aligned + count * blockSize > 0x100000000ull) {
        return false;
    }
    uint32_t position = offset;  // in the block being filled
    for (uint64_t index = 0; index < count; ++index) {
        BlockDataRecord block{};
        block.udAddress = static_cast<uint32_t>(aligned + index * blockSize);
        block.udSize = blockSize;
        block.ubData.assign(blockSize, 0xFF);
        const uint64_t share = std::min<uint64_t>(blockSize - position, remaining);
        std::copy(data, data + share, block.ubData.begin() + position);
        data += share;
        remaining -= share;
        position = 0;
        pass->lastBlockEnd = block.udAddress;
        flash->ptrBlockList.push_back(std::move(block));
    }
    // Until here the field holds the start of the last block, new or joined. In 64 bits the end of
    // a block at the very top, 0x100000000, does not wrap to 0.
    pass->lastBlockEnd += blockSize;
    flash->uwBlockCount = static_cast<uint16_t>(flash->ptrBlockList.size());
    return true;
}

// A section the pass takes must carry all its data, start at or after the end of the previous
// one and end inside the 32-bit address space.
bool McBlocksSectionValid(const ImgSection& section, const McBlockPass& pass) {
    // Added in 64 bits, so 0x100 bytes at 0xFFFFFF00 end at exactly 0x100000000 and are accepted.
    const uint64_t end = static_cast<uint64_t>(section.udAddress) + section.udSize;
    return section.udSize != 0 && section.ubData.size() == section.udSize &&
           section.udAddress >= pass.sectionEnd && end <= 0x100000000ull;
}

// Empties the list on refusal, so the blocks of sections placed earlier in the pass cannot be
// written on their own.
uint8_t McBlocksInvalid(FlashDataRecord* flash) {
    flash->ptrBlockList.clear();
    flash->uwBlockCount = 0;
    return MC_BLOCKS_INVALID;
}

}  // namespace

// The mode is both read and changed, so one variable has to be carried through all sections of a
// pass, in image order. After an in-image CRC section, program sections are taken even in a pass
// that began as the second.
uint8_t McycleBlockPassAction(uint8_t kind, uint8_t* mode) {
    switch (kind) {
        case SECTION_PROGRAM:
            return *mode != MC_BLOCKS_SECOND_PASS ? MC_PASS_TAKES : MC_PASS_SKIPS;
        case SECTION_CRC_BY_TOOL:
            return *mode != MC_BLOCKS_SECOND_PASS ? MC_PASS_ENDS : MC_PASS_TAKES;
        case SECTION_CRC_IN_IMAGE:
            *mode = MC_BLOCKS_AFTER_OWN_CRC;
            return MC_PASS_TAKES;
        default:
            return MC_PASS_SKIPS;
    }
}

// Replays the passes without making blocks and counts how often each section is taken; an empty
// string means that no problem was found. For example, an in-image CRC section ahead of a tool-CRC
// section is taken by both runs and reported as programmed twice.
std::string FwCheckPasses(const ImgFileDataRecord& image) {
    const std::vector<ImgSection>& sections = image.ptrSection;
    std::vector<uint8_t> times(sections.size(), 0);
    size_t firstPassTaken = 0;
    bool secondPass = false;
    for (uint8_t run : {MC_BLOCKS_MAIN_PASS, MC_BLOCKS_SECOND_PASS}) {
        // The second run happens only if the main run stopped at a tool-CRC section, as in block
        // generation.
        if (run == MC_BLOCKS_SECOND_PASS && !secondPass) {
            break;
        }
        uint8_t mode = run;
        for (size_t i = 0; i < sections.size(); ++i) {
            const uint8_t action = McycleBlockPassAction(FwSectionKind(sections[i].udType), &mode);
            if (action == MC_PASS_ENDS) {
                secondPass = secondPass || run == MC_BLOCKS_MAIN_PASS;
                break;
            }
            if (action == MC_PASS_TAKES) {
                ++times[i];
                firstPassTaken += run == MC_BLOCKS_MAIN_PASS ? 1 : 0;
            }
        }
    }
    char text[120];
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!FwSectionHasData(sections[i].udType) || times[i] == 1) {
            continue;
        }
        std::snprintf(text, sizeof text, "the kind-%u section at 0x%08X would %s",
                      static_cast<unsigned>(FwSectionKind(sections[i].udType)), sections[i].udAddress,
                      times[i] == 0 ? "never be programmed" : "be programmed twice");
        return text;
    }
    // A lone tool-CRC section is taken once, by the second run, and so gets past the loop above,
    // yet the main pass would have no block to write.
    if (firstPassTaken == 0) {
        bool anyData = false;
        for (const ImgSection& section : sections) {
            anyData = anyData || FwSectionHasData(section.udType);
        }
        return anyData ? "no kind-1 or kind-3 section comes before the first kind-2 section"
                       : "the image has no section to program";
    }
    return "";
}

uint8_t McycleGenerateBlockData(const ImgFileDataRecord* image, FlashDataRecord* flash, uint8_t mode) {
    // Only these fields start afresh. udFlashFlags is only added to below, so bits set by an
    // earlier pass stay unless the caller clears them.
    flash->uwBlockCount = 0;
    flash->uwBlockIndex = 0;
    flash->udTargetCRC32 = 0;
    flash->udBytesSent = 0;
    flash->ptrBlockList.clear();
    if (flash->uwBlockSize == 0) {
        return MC_BLOCKS_INVALID;
    }
    const bool userData = (image->ubImageType & IMG_TYPE_USER_DATA) != 0;

    McBlockPass pass{mode, 0, 0};
    for (const ImgSection& section : image->ptrSection) {
        const uint8_t kind = FwSectionKind(section.udType);
        const uint8_t action = McycleBlockPassAction(kind, &pass.mode);
        if (action == MC_PASS_ENDS) {
            return MC_BLOCKS_NEED_SECOND_PASS;  // the blocks made so far stay
        }
        if (action == MC_PASS_SKIPS) {
            continue;
        }
        if (kind == SECTION_CRC_BY_TOOL) {
            // Checked ahead of the general test below because the checksum reads udSize bytes,
            // which ubData must really hold.
            if (!McBlocksSectionValid(section, pass)) {
                return McBlocksInvalid(flash);
            }
            flash->udCrcLength = section.udSize;
            flash->udHeaderCRC32 = CRC32calculation(section.ubData.data(), section.udSize, 0);
            flash->udCrcAddress = section.udAddress;
            flash->udFlashFlags |= FLASH_CRC_BY_TOOL;
        } else if (kind == SECTION_CRC_IN_IMAGE) {
            if (!McBlocksSectionValid(section, pass) || section.udSize < 4) {
                return McBlocksInvalid(flash);
            }
            flash->udFlashFlags |= FLASH_CRC_IN_IMAGE;
            flash->udCrcAddress = section.udAddress;
            // The expected checksum is the last four bytes of the section, hence the minimum size.
            // It replaces a value read earlier from the application header.
            flash->udHeaderCRC32 = RecGetLe32(section.ubData.data() + section.udSize - 4);
            flash->udCrcLength = section.udSize;
        }
        if (!McBlocksSectionValid(section, pass)) {
            return McBlocksInvalid(flash);
        }
        // Worked out before the blocks are placed, since the list is no longer empty afterwards.
        // An in-image CRC section has already changed the mode and so does not count as first.
        const bool firstOfMainPass = pass.mode == MC_BLOCKS_MAIN_PASS && flash->ptrBlockList.empty();
        // The application header must open the first block, or the expected checksum would be
        // read from padding; a user-data image takes it from the end of its first section.
        if (firstOfMainPass &&
            (userData ? section.udSize < 4
                      : section.udAddress % flash->uwBlockSize != 0 || flash->uwBlockSize < 12)) {
            return McBlocksInvalid(flash);
        }
        if (!McBlocksPlace(section, &pass, flash)) {
            return McBlocksInvalid(flash);
        }
        pass.sectionEnd = static_cast<uint64_t>(section.udAddress) + section.udSize;
        if (firstOfMainPass) {
            if (userData) {
                flash->udHeaderCRC32 = RecGetLe32(section.ubData.data() + section.udSize - 4);
            } else {
                // The first block starts with the header: checksum at bytes 4 to 7, length at 8 to
                // 11. The test for at least 12 bytes keeps both reads inside the block.
                const uint8_t* header = flash->ptrBlockList.front().ubData.data();
                flash->udHeaderCRC32 = RecGetLe32(header + 4);
                flash->udCrcLength = RecGetLe32(header + 8);
            }
        }
    }
    return MC_BLOCKS_DONE;
}

// Appends to the ranges already in the record, in image order; without an erase section the record
// stays as it was.
uint8_t McycleGenerateEraseData(const ImgFileDataRecord* image, EraseDataRecord* erase) {
    for (const ImgSection& section : image->ptrSection) {
        if (FwSectionKind(section.udType) != SECTION_ERASE) {
            continue;
        }
        // The count would wrap to 0 at the 256th range, so that one drops the whole list instead
        // of leaving a partial erase.
        if (erase->ubRangeCount >= MC_MAX_ERASE_RANGES) {
            erase->pudRangeSize.clear();
            erase->pudRangeStart.clear();
            erase->ubRangeCount = 0;
            return MC_BLOCKS_INVALID;
        }
        ++erase->ubRangeCount;
        erase->pudRangeSize.push_back(section.udSize);
        erase->pudRangeStart.push_back(section.udAddress);
    }
    return MC_BLOCKS_DONE;
}
