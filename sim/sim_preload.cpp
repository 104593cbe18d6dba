// Preloading: a CPU leaves the factory with an image already in its flash.

#include <algorithm>
#include <cstring>

#include "firmware/fw_file.h"
#include "firmware/fw_reader.h"
#include "firmware/fw_records.h"
#include "firmware/int_interpreter.h"
#include "sim/sim_state.h"

namespace {

int SimPreloadFindCpu(const SimNode& node, const char* name) {
    for (int chars : {8, 5}) {
        for (size_t i = 0; i < node.cpu.size(); ++i) {
            if (std::strncmp(node.cpu[i].config.chName, name, chars) == 0) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

// Reads one image and preloads it: 1 loaded, 0 for no CPU of the node, -1 damaged.
int SimPreloadOne(SimNode& node, std::vector<uint8_t> bytes, uint32_t length, ImgFileDataRecord& image,
                  std::string& message) {
    const int8_t result = McycleReadFwLoadFile(std::move(bytes), length, &image);
    image.chCpuName[8] = '\0';
    if (result == FW_READ_HEADER_CORRUPT) {
        message += "image header corrupt\n";
        return -1;
    }
    if (result == FW_READ_CRC_ERROR) {
        message += "image checksum wrong\n";
        return -1;
    }
    const int index = SimNodePreloadImage(node, image);
    if (index < 0) {
        message += std::string(image.chCpuName) + ": no CPU of that name, left out\n";
        return 0;
    }
    message += std::string(image.chCpuName) + ": loaded into CPU " + std::to_string(index) + "\n";
    return 1;
}

}  // namespace

int SimNodePreloadImage(SimNode& node, const ImgFileDataRecord& image) {
    char name[9] = {};
    std::memcpy(name, image.chCpuName, 8);
    const int index = SimPreloadFindCpu(node, name);
    if (index < 0) {
        return -1;
    }
    std::vector<uint8_t>& flash = node.cpu[index].flash;
    for (const ImgSection& section : image.ptrSection) {
        if (section.udAddress >= flash.size()) {
            continue;
        }
        const uint8_t kind = static_cast<uint8_t>(section.udType >> 24);
        const uint32_t room = static_cast<uint32_t>(flash.size()) - section.udAddress;
        if (kind == SECTION_ERASE) {
            std::fill_n(flash.begin() + section.udAddress, std::min(section.udSize, room), 0xFF);
        } else if (kind <= SECTION_CRC_IN_IMAGE) {
            const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(section.ubData.size()), room);
            std::copy_n(section.ubData.begin(), count, flash.begin() + section.udAddress);
        }
    }
    SimTraceLine(node, "cpu %d preloaded with %s P%04u-%02u", index, name, image.uwFirmwareMajor,
                 image.uwFirmwareMinor);
    return index;
}

int SimNodePreloadFile(SimNode& node, const char* path, std::string* message) {
    std::string text;
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!FwReadFirmwareFile(path, &bytes, &problem)) {
        text = problem + "\n";  // the caller names the file
        if (message != nullptr) {
            *message = text;
        }
        return -1;
    }
    int loaded = 0;
    bool failed = false;
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), "QX-IMG", 6) == 0) {
        ImgFileDataRecord image{};
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        const int one = SimPreloadOne(node, std::move(bytes), length, image, text);
        failed = one < 0;
        loaded = one > 0 ? 1 : 0;
    } else {
        ContDataRecord container{};
        if (IntInterpreter(bytes.data(), static_cast<uint32_t>(bytes.size()), &container) != INT_OK ||
            container.ubImageCount == 0) {
            text += "not an image or container file\n";
            failed = true;
        }
        for (ImgFileDataRecord& image : container.ptrImage) {
            if (failed) {
                break;
            }
            const int one =
                SimPreloadOne(node, std::move(image.ubFileBuffer), image.udImageSize, image, text);
            failed = one < 0;
            loaded += one > 0 ? 1 : 0;
        }
    }
    if (message != nullptr) {
        *message = text;
    }
    return failed ? -1 : loaded;
}
