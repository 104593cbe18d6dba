/*
 * Builds the sections, image specs and container bytes that tests feed to the firmware code. The
 * section helpers fill in an address, a type word and either data or a bare size; the image
 * helpers combine them with demo programs and computed patterns. Nothing is written or checked
 * here, so a test can spoil a field of a spec before passing it on.
 */
#pragma once
// Firmware files and records for the firmware tests, built with the writer.

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/fw_records.h"
#include "firmware/fw_writer.h"

// Byte i is seed + 7 * i cut to eight bits: seed 5 gives 5, 12, 19 and wraps to 1 at i = 36. As 7
// is odd, no value repeats within 256 bytes.
inline std::vector<uint8_t> TestPattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

inline FwSectionSpec TestSection(uint8_t kind, uint32_t address, std::vector<uint8_t> data,
                                 uint32_t attributes = 0) {
    FwSectionSpec section;
    section.udAddress = address;
    section.udType = FwMakeSectionType(kind, attributes);
    section.ubData = std::move(data);
    return section;
}

inline FwSectionSpec TestEraseSection(uint32_t address, uint32_t size) {
    FwSectionSpec section;
    section.udAddress = address;
    section.udType = FwMakeSectionType(SECTION_ERASE, 0);
    // An erase range has no data to take a length from, so the size is set by hand.
    section.udSize = size;
    return section;
}

// An application image: one erase range and a demo application at 0x8000.
inline FwImageSpec TestAppSpec(const std::string& cpu, uint16_t major, uint16_t minor, uint32_t appSize = 256,
                               uint32_t seed = 1) {
    FwImageSpec spec;
    spec.ubImageType = IMG_TYPE_APPLICATION;
    spec.uwFirmwareMajor = major;
    spec.uwFirmwareMinor = minor;
    spec.cpuName = cpu;
    spec.sections.push_back(TestEraseSection(0x8000, 0x10000));
    spec.sections.push_back(TestSection(SECTION_PROGRAM, 0x8000, FwMakeDemoApp(appSize, seed)));
    return spec;
}

// A bootloader update image: the update program at 0x5000 and the new bootloader at 0x20000.
inline FwImageSpec TestBootSpec(const std::string& cpu, uint16_t number, uint16_t index) {
    FwImageSpec spec;
    spec.ubImageType = IMG_TYPE_BOOT_UPDATE;
    spec.uwFirmwareMajor = 900;
    spec.uwFirmwareMinor = 1;
    spec.cpuName = cpu;
    spec.sections.push_back(TestSection(SECTION_PROGRAM, 0x5000, FwMakeDemoApp(512, 9)));
    std::vector<uint8_t> boot = TestPattern(0x800, 3);
    // The revision is stamped over the pattern, so this comes after the fill and before the buffer
    // is moved away.
    FwSetBootRevision(boot, number, index);
    spec.sections.push_back(TestSection(SECTION_PROGRAM, 0x20000, std::move(boot)));
    return spec;
}

// A user-data image: one kind-3 section that carries its own check.
inline FwImageSpec TestUserSpec(const std::string& cpu) {
    FwImageSpec spec;
    spec.ubImageType = IMG_TYPE_USER_DATA;
    spec.cpuName = cpu;
    std::vector<uint8_t> data = TestPattern(60, 5);
    FwAppendSectionCrc(data);
    spec.sections.push_back(TestSection(SECTION_CRC_IN_IMAGE, 0x3000, std::move(data)));
    return spec;
}

// Copies by range, so zero bytes inside the text survive. No end mark is added; a test that needs
// 0x1A puts it in the text.
inline std::vector<uint8_t> TestContainer(const std::string& text, const std::vector<uint8_t>& tail = {}) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}
