#pragma once
// Writing image and container files in the layout the reader and the interpreter take apart.
// Used by the image tool and by tests that need firmware files.

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/fw_records.h"

struct FwSectionSpec {
    uint32_t udAddress = 0;
    uint32_t udType = 0;          // kind in bits 24..31, attribute bits 0..23
    uint32_t udSize = 0;          // length of a section without data (kind 0, unknown kinds)
    std::vector<uint8_t> ubData;  // kinds 1 to 3: the data; their length field is its size
};

struct FwImageSpec {
    uint8_t ubImageType = IMG_TYPE_APPLICATION;  // one bit: selects the magic
    uint16_t uwFirmwareMajor = 0;
    uint16_t uwFirmwareMinor = 0;
    std::string cpuName;  // at most 8 characters, zero-padded in the header
    uint16_t uwHeaderExtra = 0;
    std::vector<FwSectionSpec> sections;
    bool endMark = true;
    std::vector<uint8_t> trailer;  // bytes after the end mark, covered by the checksum
};

struct FwContainerSpec {
    std::string date;  // each text is left out of the file when empty
    std::string time;
    std::string author;
    std::string version;
    std::vector<std::vector<uint8_t>> images;  // complete image files, in file order
};

uint32_t FwMakeSectionType(uint8_t kind, uint32_t attributes);

// Serialises whatever the description holds, also layouts the reader rejects (for tests).
std::vector<uint8_t> FwWriteImage(const FwImageSpec& spec);
// "" when the reader accepts the image so described, otherwise why not.
std::string FwCheckImage(const FwImageSpec& spec);
// Recomputes the checksum at offset 8 after the image bytes were changed.
void FwSealImage(std::vector<uint8_t>& image);

// The text part names each image by the CPU name and checksum in its header.
std::vector<uint8_t> FwWriteContainer(const FwContainerSpec& spec);
// "" when the interpreter accepts the container so described, otherwise why not.
std::string FwCheckContainer(const FwContainerSpec& spec);

// Application header: "QX-U", at offset 4 the CRC-32 of the bytes from offset 8 to the end, at
// offset 8 their number; the target checks the same range from its application start + 8.
void FwSetAppHeader(std::vector<uint8_t>& section);
// A demo application of `size` bytes (at least 32) with a valid header and seeded contents. Our
// demo applications (and the simulated node) keep the firmware revision at offset 12 and the
// firmware number at offset 14 of the header, where the target reads its version from.
std::vector<uint8_t> FwMakeDemoApp(uint32_t size, uint32_t seed, uint16_t firmwareMajor = 0,
                                   uint16_t firmwareMinor = 0);
// An application image for cpuName: a demo application of appSize bytes at 0x4000 (see
// FwMakeDemoApp), after an erase of eraseSize bytes from 0x4000 when eraseSize is not 0.
FwImageSpec FwDemoImageSpec(const std::string& cpuName, uint16_t firmwareMajor, uint16_t firmwareMinor,
                            uint32_t appSize, uint32_t seed, uint32_t eraseSize);
// A kind-3 section carries the CRC-32 of its other bytes in its last four, little-endian.
void FwAppendSectionCrc(std::vector<uint8_t>& section);
// The revision of a new bootloader, at 0x410 of the section at 0x20000 (at least 0x414 bytes).
bool FwSetBootRevision(std::vector<uint8_t>& section, uint16_t number, uint16_t index);
