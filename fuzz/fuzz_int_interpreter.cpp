// Feeds arbitrary bytes to the container interpreter and reads every image it cut out, as the
// open command does; images are read with their checksum made right, so that mutations of the
// binary part reach the section lists.

#include <cstddef>
#include <cstdint>

#include "firmware/fw_reader.h"
#include "firmware/fw_writer.h"
#include "firmware/int_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    ContDataRecord container{};
    if (IntInterpreter(data, static_cast<uint32_t>(size), &container) != INT_OK) {
        return 0;
    }
    if (container.ptrImage.size() != container.ubImageCount) {
        __builtin_trap();
    }
    for (ImgFileDataRecord& image : container.ptrImage) {
        FwSealImage(image.ubFileBuffer);
        if (McycleReadFwLoadFile(std::move(image.ubFileBuffer), image.udImageSize, &image) < 0) {
            break;
        }
    }
    return 0;
}
