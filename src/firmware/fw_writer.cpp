/*
 * Builds firmware images and containers in memory from plain descriptions, and checks such
 * descriptions separately. The writers never call the checks, so a caller who needs an acceptable
 * file runs FwCheckImage or FwCheckContainer first and writes only on an empty answer. Data flows
 * from section bytes through FwWriteImage, which seals the image, into FwWriteContainer, which
 * takes finished images. Checksums nest, so work from the inside out: section contents,
 * application header, appended section CRC, then the image checksum. No state is kept between
 * calls.
 */
#include "firmware/fw_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "firmware/fw_reader.h"
#include "firmware/fw_records.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"

namespace {

void FwAppendText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Matches whole values, not bits: a combination such as 0x03 gives -1, which FwCheckImage reports
// and FwWriteImage replaces with index 0.
int FwMagicIndex(uint8_t imageType) {
    switch (imageType) {
        case IMG_TYPE_APPLICATION:
            return 0;
        case IMG_TYPE_BOOT_UPDATE:
            return 1;
        case IMG_TYPE_USER_DATA:
            return 2;
        default:
            return -1;
    }
}

bool FwIsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool FwIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A value line of the text part ends at ";", TAB, CR or a zero byte; a value must start with a
// digit (number kind) or a letter (text kind) and keep to printable characters.
std::string FwCheckValue(const char* keyword, const std::string& value, size_t limit, bool number,
                         bool text) {
    // An empty value passes because FwWriteContainer leaves its line out.
    if (value.empty()) {
        return "";
    }
    // The limits passed in are the record's field sizes less the terminator: 10 for the 11 bytes
    // of chDate. The interpreter rejects longer values instead of cutting them.
    if (value.size() > limit) {
        return std::string(keyword) + " is longer than " + std::to_string(limit) + " characters";
    }
    // The first character decides whether the scanner calls a value a number or a word, and the
    // interpreter ignores a value of the wrong kind without an error.
    if (!((number && FwIsDigit(value[0])) || (text && FwIsLetter(value[0])))) {
        return std::string(keyword) + " must start with " +
               (number && text ? "a letter or a digit"
                : number       ? "a digit"
                               : "a letter");
    }
    for (char c : value) {
        // Bytes from 0x80 up fail either way: they are negative where char is signed and above
        // 0x7E where it is not. Blanks may stay, since they do not end a value.
        if (c < 0x20 || c > 0x7E || c == ';') {
            return std::string(keyword) + " holds a character a container line cannot carry";
        }
    }
    return "";
}

// The CPU name of an image header as a container value, or "" when it cannot be one (the
// reader takes the name from the image anyway).
std::string FwContainerCpuName(const std::vector<uint8_t>& image) {
    std::string name;
    // The name field is bytes 16 to 23 and has no terminator when all eight are used.
    for (size_t i = 16; i < 24 && i < image.size() && image[i] != 0; ++i) {
        name.push_back(static_cast<char>(image[i]));
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    // A name starting with a digit gives "", as the interpreter stores a cpu value only when it is
    // a word.
    return FwCheckValue("cpu", name, 8, false, true).empty() ? name : "";
}

}  // namespace

// Masking keeps stray high attribute bits out of the kind: kind 1 with 0x12345678 gives
// 0x01345678.
uint32_t FwMakeSectionType(uint8_t kind, uint32_t attributes) {
    return (static_cast<uint32_t>(kind) << 24) | (attributes & 0x00FFFFFFu);
}

std::vector<uint8_t> FwWriteImage(const FwImageSpec& spec) {
    std::vector<uint8_t> out(FW_HEADER_SIZE, 0);
    const int magic = FwMagicIndex(spec.ubImageType);
    std::memcpy(out.data(), chFwImageMagic[magic < 0 ? 0 : magic], 8);
    RecPutLe16(out.data() + 12, spec.uwFirmwareMinor);
    RecPutLe16(out.data() + 14, spec.uwFirmwareMajor);
    // Longer names are cut to eight characters so that they cannot run into the extra field at
    // offset 24; shorter ones keep the zero padding.
    std::memcpy(out.data() + 16, spec.cpuName.data(), std::min<size_t>(spec.cpuName.size(), 8));
    RecPutLe16(out.data() + 24, spec.uwHeaderExtra);
    for (const FwSectionSpec& section : spec.sections) {
        const bool withData = FwSectionHasData(section.udType);
        RecAppendLe32(out, section.udAddress);
        // For kinds 1 to 3 the length comes from the data and udSize is ignored. A kind-1 section
        // with 32 data bytes takes 12 + 32 = 44 bytes in the file.
        RecAppendLe32(out, withData ? static_cast<uint32_t>(section.ubData.size()) : section.udSize);
        RecAppendLe32(out, section.udType);
        if (withData) {
            out.insert(out.end(), section.ubData.begin(), section.ubData.end());
        }
    }
    if (spec.endMark) {
        RecAppendLe32(out, FW_END_MARK);
        RecAppendLe32(out, FW_END_MARK);
    }
    out.insert(out.end(), spec.trailer.begin(), spec.trailer.end());
    // Sealing comes last because the checksum runs to the end of the image, trailer included.
    FwSealImage(out);
    return out;
}

std::string FwCheckImage(const FwImageSpec& spec) {
    if (FwMagicIndex(spec.ubImageType) < 0) {
        return "image type must be one of application, bootloader update, user data";
    }
    if (spec.cpuName.size() > 8) {
        return "CPU name is longer than 8 characters";
    }
    // Ends are exclusive and 64 bits wide, so a section may finish exactly at 0x100000000 without
    // wrapping to 0.
    uint64_t mainPassEnd = 0;
    uint64_t toolPassEnd = 0;
    for (const FwSectionSpec& section : spec.sections) {
        char where[48];
        std::snprintf(where, sizeof where, "section at 0x%08X: ", section.udAddress);
        // Either field alone may equal the mark; only both together would be taken for the end of
        // the section list.
        if (section.udAddress == FW_END_MARK &&
            (FwSectionHasData(section.udType) ? section.ubData.size() : section.udSize) == FW_END_MARK) {
            return std::string(where) + "address and length would read as the end mark";
        }
        if (!FwSectionHasData(section.udType)) {
            if (!section.ubData.empty()) {
                return std::string(where) + "a section of this kind carries no data";
            }
            // Sections without data skip the order checks, so an erase may cover the same
            // addresses as a later program section.
            continue;
        }
        if (section.ubData.size() < FW_APP_HEADER_SIZE) {
            return std::string(where) + "a section with data must be at least 32 bytes long";
        }
        if (spec.ubImageType == IMG_TYPE_BOOT_UPDATE && section.udAddress == FW_BOOT_SECTION_ADDRESS &&
            section.ubData.size() < FW_BOOT_SECTION_MIN_SIZE) {
            return std::string(where) + "the new bootloader's section must be at least 0x414 bytes long";
        }
        const uint64_t end = static_cast<uint64_t>(section.udAddress) + section.ubData.size();
        if (end > 0x100000000ull) {
            return std::string(where) + "runs past the end of the address space";
        }
        // Kind-2 sections are programmed in a pass of their own; within each pass the block
        // lists need ascending sections that do not overlap.
        uint64_t& passEnd = FwSectionKind(section.udType) == SECTION_CRC_BY_TOOL ? toolPassEnd : mainPassEnd;
        // Touching sections are fine: after 0x4000 to 0x401F the pass end is 0x4020, so a start at
        // 0x4020 passes and 0x401F fails.
        if (section.udAddress < passEnd) {
            return std::string(where) + "overlaps or precedes an earlier program section";
        }
        passEnd = end;
    }
    return "";
}

void FwSealImage(std::vector<uint8_t>& image) {
    // Without this guard the subtraction below would wrap to a huge length.
    if (image.size() < FW_CRC_START) {
        return;
    }
    const uint32_t crc =
        CRC32calculation(image.data() + FW_CRC_START, static_cast<uint32_t>(image.size() - FW_CRC_START), 0);
    RecPutLe32(image.data() + 8, crc);
}

std::vector<uint8_t> FwWriteContainer(const FwContainerSpec& spec) {
    std::vector<uint8_t> out;
    // Every line needs CR LF, since the scanner skips whatever character follows a CR.
    FwAppendText(out, "tessaron-container\r\n");
    const std::pair<const char*, const std::string*> texts[] = {
        {"date", &spec.date}, {"time", &spec.time}, {"author", &spec.author}, {"version", &spec.version}};
    for (const auto& [keyword, value] : texts) {
        if (!value->empty()) {
            FwAppendText(out, std::string(keyword) + ": " + *value + "\r\n");
        }
    }
    for (const std::vector<uint8_t>& image : spec.images) {
        char line[40];
        FwAppendText(out, "image-start\r\n");
        const std::string cpu = FwContainerCpuName(image);
        if (!cpu.empty()) {
            FwAppendText(out, "cpu: " + cpu + "\r\n");
        }
        // The size must be decimal: the interpreter reads it in base 10, where "0x10" would give
        // 0. The checksum below may be hexadecimal because it goes through IntToNumber.
        std::snprintf(line, sizeof line, "size: %zu\r\n", image.size());
        FwAppendText(out, line);
        const uint32_t crc = image.size() >= 12 ? RecGetLe32(image.data() + 8) : 0;
        std::snprintf(line, sizeof line, "crc: 0x%08X\r\n", crc);
        FwAppendText(out, line);
        FwAppendText(out, "image-end\r\n");
    }
    // This byte must directly follow the last line end, where the scanner starts its next token.
    // The interpreter then cuts the images off one after another by their sizes, so they follow in
    // the order of their blocks, without padding.
    out.push_back(0x1A);
    for (const std::vector<uint8_t>& image : spec.images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

std::string FwCheckContainer(const FwContainerSpec& spec) {
    // All four values are checked up front, but only the first problem in this order is reported.
    const std::string problems[] = {
        FwCheckValue("date", spec.date, 10, true, false),
        FwCheckValue("time", spec.time, 8, true, false),
        FwCheckValue("author", spec.author, 30, false, true),
        FwCheckValue("version", spec.version, 20, true, true),
    };
    for (const std::string& problem : problems) {
        if (!problem.empty()) {
            return problem;
        }
    }
    if (spec.images.empty()) {
        return "a container needs at least one image";
    }
    // The interpreter counts images in a uint8_t.
    if (spec.images.size() > 255) {
        return "a container holds at most 255 images";
    }
    for (const std::vector<uint8_t>& image : spec.images) {
        if (image.size() < FW_HEADER_SIZE) {
            return "an image is shorter than its 26-byte header";
        }
        // The image record holds the length in 32 bits.
        if (image.size() > 0xFFFFFFFFu) {
            return "an image is longer than 4 GiB";
        }
    }
    return "";
}

void FwSetAppHeader(std::vector<uint8_t>& section) {
    if (section.size() < FW_APP_HEADER_SIZE) {
        return;
    }
    std::memcpy(section.data(), "QX-U", 4);
    // The length leaves out the first 8 bytes and must be stored before the CRC, which covers it.
    // A 32-byte section gets length 24 and a CRC over bytes 8 to 31.
    const uint32_t length = static_cast<uint32_t>(section.size() - 8);
    RecPutLe32(section.data() + 8, length);
    RecPutLe32(section.data() + 4, CRC32calculation(section.data() + 8, length, 0));
}

std::vector<uint8_t> FwMakeDemoApp(uint32_t size, uint32_t seed, uint16_t firmwareMajor,
                                   uint16_t firmwareMinor) {
    // Smaller sizes are raised to the header size, though offset 28 still records the size asked
    // for.
    std::vector<uint8_t> section(size < FW_APP_HEADER_SIZE ? FW_APP_HEADER_SIZE : size);
    // The contents depend only on the seed, so equal arguments give identical bytes.
    uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 12; i < section.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        section[i] = static_cast<uint8_t>(state);
    }
    // Words 24 and 28 of the header are kept by the tool, not read; give them a recognisable value.
    RecPutLe32(section.data() + 24, seed);
    RecPutLe32(section.data() + 28, size);
    RecPutLe16(section.data() + 12, firmwareMinor);
    RecPutLe16(section.data() + 14, firmwareMajor);
    // The header goes in last, as its CRC covers the version and every generated byte.
    FwSetAppHeader(section);
    return section;
}

FwImageSpec FwDemoImageSpec(const std::string& cpuName, uint16_t firmwareMajor, uint16_t firmwareMinor,
                            uint32_t appSize, uint32_t seed, uint32_t eraseSize) {
    FwImageSpec image;
    image.cpuName = cpuName;
    image.uwFirmwareMajor = firmwareMajor;
    image.uwFirmwareMinor = firmwareMinor;
    // The erase goes in front of the program section at the same address, so that it precedes the
    // new data in the file.
    if (eraseSize != 0) {
        FwSectionSpec erase;
        erase.udAddress = 0x4000;
        erase.udType = FwMakeSectionType(SECTION_ERASE, 0);
        erase.udSize = eraseSize;
        image.sections.push_back(erase);
    }
    FwSectionSpec app;
    app.udAddress = 0x4000;
    app.udType = FwMakeSectionType(SECTION_PROGRAM, 0);
    app.ubData = FwMakeDemoApp(appSize, seed, firmwareMajor, firmwareMinor);
    image.sections.push_back(app);
    return image;
}

// Grows the section by four bytes, so 32 become 36. Call it once, after all other changes: a
// second call would also cover the first CRC.
void FwAppendSectionCrc(std::vector<uint8_t>& section) {
    const uint32_t crc = CRC32calculation(section.data(), static_cast<uint32_t>(section.size()), 0);
    RecAppendLe32(section, crc);
}

bool FwSetBootRevision(std::vector<uint8_t>& section, uint16_t number, uint16_t index) {
    // The two halfwords fill 0x410 to 0x413, hence the minimum of 0x414 bytes. A shorter section
    // is left untouched.
    if (section.size() < FW_BOOT_SECTION_MIN_SIZE) {
        return false;
    }
    // No checksum is updated here, so set the revision before any CRC over these bytes is
    // computed.
    RecPutLe16(section.data() + FW_BOOT_REVISION_OFFSET, number);
    RecPutLe16(section.data() + FW_BOOT_REVISION_OFFSET + 2, index);
    return true;
}
