// Feeds arbitrary bytes to the image reader, then cuts every accepted image into block and erase
// lists with a few block sizes, as flash control would. Every input is read twice: as it is
// (the checksum path) and with its checksum made right, so that mutations reach the section
// list instead of stopping at the checksum.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "firmware/fw_blocks.h"
#include "firmware/fw_reader.h"
#include "firmware/fw_writer.h"

namespace {

void FuzzCutIntoBlocks(const ImgFileDataRecord& image) {
    static const uint16_t blockSizes[] = {0, 8, 16, 256};
    for (uint16_t blockSize : blockSizes) {
        EraseDataRecord erase{};
        McycleGenerateEraseData(&image, &erase);
        FlashDataRecord main{};
        main.uwBlockSize = blockSize;
        if (McycleGenerateBlockData(&image, &main, MC_BLOCKS_MAIN_PASS) == MC_BLOCKS_NEED_SECOND_PASS) {
            FlashDataRecord second{};
            second.uwBlockSize = blockSize;
            McycleGenerateBlockData(&image, &second, MC_BLOCKS_SECOND_PASS);
        }
    }
}

void FuzzRead(std::vector<uint8_t> buffer) {
    ImgFileDataRecord image{};
    const uint32_t length = static_cast<uint32_t>(buffer.size());
    if (McycleReadFwLoadFile(std::move(buffer), length, &image) >= 0) {
        if (image.udSectionCount != image.ptrSection.size()) {
            __builtin_trap();
        }
        FuzzCutIntoBlocks(image);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    FuzzRead(bytes);
    FwSealImage(bytes);
    FuzzRead(std::move(bytes));
    return 0;
}
