/*
 * Checks an image in stages, by magic, size, checksum and section layout, before its header fields
 * and sections are stored. The same section walk runs twice, first without a record as a dry check
 * and then to copy the sections out, so both passes apply the same bounds. The index of the
 * matching magic becomes the success result, and a bit shifted by it the image type. After a
 * checksum error the record still tells the type and stored checksum, with no sections.
 */
#include "firmware/fw_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "firmware/fw_records.h"
#include "records/rec_bytes.h"
#include "records/rec_crc.h"

const char* const chFwImageMagic[3] = {"QX-IMG00", "QX-IMG01", "QX-IMG02"};

namespace {

// Bytes outside printable ASCII become '?', so a foreign file's first bytes can go into a message.
std::string FwPrintable(const uint8_t* bytes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    }
    return text;
}

std::string FwHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Walks the section list from offset 26. Without `image` it only checks that every section
// header and its data lie inside the image and that sections with data are long enough for
// the headers read from them; with `image` it appends the sections. Returns false for a
// broken layout, with the section and what is wrong in `why`. Fewer than 8 bytes after the last
// section end the list like an end mark.
bool FwWalkSections(const uint8_t* bytes, uint32_t size, uint8_t imageType, ImgFileDataRecord* image,
                    std::string& why) {
    // 64 bits wide so that adding a section length cannot wrap: in 32 bits, 38 + 0xFFFFFFF0 would
    // give 22 and pass the bounds test.
    uint64_t pos = FW_HEADER_SIZE;
    for (unsigned number = 1; pos + 8 <= size; ++number) {
        const uint8_t* header = bytes + pos;
        const uint32_t address = RecGetLe32(header);
        const uint32_t length = RecGetLe32(header + 4);
        // The end mark has only 8 bytes, so it is tested before the full 12-byte header is
        // required; an image may stop right after it.
        if (address == FW_END_MARK && length == FW_END_MARK) {
            break;
        }
        const std::string named = "section " + std::to_string(number) + " at " + FwHex(address);
        if (pos + FW_SECTION_HEADER_SIZE > size) {
            why = named + ": its 12-byte header runs past the end of the image (" + std::to_string(size) +
                  " bytes)";
            return false;
        }
        ImgSection section{};
        section.udAddress = address;
        section.udSize = length;
        section.udType = RecGetLe32(header + 8);
        pos += FW_SECTION_HEADER_SIZE;
        // For other kinds the length is kept as the section's size but no bytes are skipped: the
        // next header follows directly.
        if (FwSectionHasData(section.udType)) {
            const bool bootSection = imageType == IMG_TYPE_BOOT_UPDATE && address == FW_BOOT_SECTION_ADDRESS;
            // Covers the fixed reads below, the last of which ends at data offset 32.
            if (length < FW_APP_HEADER_SIZE) {
                why = named + ": " + std::to_string(length) +
                      " bytes, shorter than the 32-byte application header";
                return false;
            }
            // The revision words at 0x410 and 0x412 end at 0x414, beyond what the 32-byte minimum
            // guarantees.
            if (bootSection && length < FW_BOOT_SECTION_MIN_SIZE) {
                why = named + ": " + std::to_string(length) + " bytes, a bootloader section needs at least " +
                      FwHex(FW_BOOT_SECTION_MIN_SIZE);
                return false;
            }
            // Data may end exactly at the end of the image. The header check above keeps pos
            // within size, so the subtraction in the message cannot underflow.
            if (pos + length > size) {
                why = named + ": " + std::to_string(length) + " bytes of data, but " +
                      std::to_string(size - pos) + " are left in the image";
                return false;
            }
            if (image != nullptr) {
                const uint8_t* data = bytes + pos;
                // A copy, because the image buffer is gone once the reader returns.
                section.ubData.assign(data, data + length);
                section.udAppCRC32 = RecGetLe32(data + 4);
                section.udAppSize = RecGetLe32(data + 8);
                section.udAppInfo1 = RecGetLe32(data + 24);
                section.udAppInfo2 = RecGetLe32(data + 28);
                if (bootSection) {  // several sections at 0x20000: the last one wins
                    image->uwBootloaderMajor = RecGetLe16(data + FW_BOOT_REVISION_OFFSET);
                    image->uwBootloaderMinor = RecGetLe16(data + FW_BOOT_REVISION_OFFSET + 2);
                }
            }
            pos += length;
        }
        if (image != nullptr) {
            image->ptrSection.push_back(std::move(section));
        }
    }
    return true;
}

}  // namespace

int8_t McycleReadFwLoadFile(std::vector<uint8_t> buffer, uint32_t length, ImgFileDataRecord* image,
                            std::string* why) {
    std::string problem;
    // A length beyond the buffer is cut to it, so the later bounds rest on bytes that exist.
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(length, buffer.size()));
    const uint8_t* bytes = buffer.data();

    // Stays 0 when the magic, size or layout is refused, even if the record held an image before.
    image->ubImageType = 0;
    int8_t result = FW_READ_HEADER_CORRUPT;
    uint8_t imageType = 0;
    // The size test in the condition keeps memcmp from reading past a buffer shorter than 8 bytes.
    for (int8_t variant = 0; variant < 3 && size >= 8; ++variant) {
        if (std::memcmp(bytes, chFwImageMagic[variant], 8) == 0) {
            result = variant;
            // Indexes 0, 1 and 2 give types 1, 2 and 4, so 0 is free to mean no match.
            imageType = static_cast<uint8_t>(1u << variant);
            break;
        }
    }
    if (imageType == 0 || size < FW_HEADER_SIZE) {
        if (why != nullptr) {
            *why = size < FW_HEADER_SIZE
                       ? std::to_string(size) + " bytes, shorter than the 26-byte image header"
                       : "unknown magic \"" + FwPrintable(bytes, 8) +
                             "\" (QX-IMG00, QX-IMG01 or QX-IMG02 expected)";
        }
        return FW_READ_HEADER_CORRUPT;
    }

    const uint32_t storedCrc = RecGetLe32(bytes + 8);
    // Size is at least 26 here, so the subtraction cannot underflow. The magic and the stored
    // checksum itself are not covered.
    const uint32_t computedCrc = CRC32calculation(bytes + FW_CRC_START, size - FW_CRC_START, 0);
    if (computedCrc != storedCrc) {
        if (why != nullptr) {
            *why = "checksum " + FwHex(computedCrc) + " over bytes 12 to " + std::to_string(size - 1) +
                   ", the header says " + FwHex(storedCrc);
        }
        image->ubImageType = imageType;
        image->udCRC32File = storedCrc;
        image->ptrSection.clear();
        image->udSectionCount = 0;
        return FW_READ_CRC_ERROR;
    }
    // The checksum only proves the file arrived as written; a layout that runs past the end is
    // rejected before anything is stored, so a broken image never yields a partial record.
    if (!FwWalkSections(bytes, size, imageType, nullptr, problem)) {
        if (why != nullptr) {
            *why = problem;
        }
        return FW_READ_HEADER_CORRUPT;
    }

    image->ubImageType = imageType;
    image->udCRC32File = storedCrc;
    image->uwFirmwareMinor = RecGetLe16(bytes + 12);
    image->uwFirmwareMajor = RecGetLe16(bytes + 14);
    std::memcpy(image->chCpuName, bytes + 16, 8);
    // The name may fill all 8 bytes of its field without a terminator.
    image->chCpuName[8] = '\0';
    image->uwHeaderExtra = RecGetLe16(bytes + 24);
    // The walk appends, so sections from an earlier read must go first.
    image->ptrSection.clear();
    // The result needs no check: the same bytes have just passed the dry walk.
    FwWalkSections(bytes, size, imageType, image, problem);
    image->udSectionCount = static_cast<uint32_t>(image->ptrSection.size());
    return result;
}
