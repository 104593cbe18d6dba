#pragma once
// An opened firmware file: the container record, one record per image, one per section.
// Each record owns the arrays it holds.

#include <cstdint>
#include <vector>

struct ImgSection {
    uint32_t udAddress;
    uint32_t udSize;
    uint32_t udCRC32;             // not used
    uint32_t udType;              // bits 24..31: section kind
    std::vector<uint8_t> ubData;  // kinds 1 to 3 only
    uint32_t udAppCRC32;          // data bytes 4..7, little-endian
    uint32_t udAppSize;           // data bytes 8..11
    uint32_t udAppInfo1;          // data bytes 24..27
    uint32_t udAppInfo2;          // data bytes 28..31
};

// Section kinds (top byte of udType).
constexpr uint8_t SECTION_ERASE = 0;
constexpr uint8_t SECTION_PROGRAM = 1;
constexpr uint8_t SECTION_CRC_BY_TOOL = 2;
constexpr uint8_t SECTION_CRC_IN_IMAGE = 3;

inline uint8_t FwSectionKind(uint32_t udType) {
    return static_cast<uint8_t>(udType >> 24);
}

inline bool FwSectionHasData(uint32_t udType) {
    const uint8_t kind = FwSectionKind(udType);
    return kind >= 1 && kind <= 3;
}

struct ImgFileDataRecord {
    std::vector<ImgSection> ptrSection;
    uint16_t uwFirmwareMajor;
    uint16_t uwFirmwareMinor;
    uint32_t udImageSize;
    uint32_t udCRC32File;
    std::vector<uint8_t> ubFileBuffer;  // a container image's bytes until the reader took them apart
    uint32_t udSectionCount;
    uint16_t uwHeaderExtra;
    char chCpuName[9];
    uint8_t ubImageType;
    uint32_t udAppCRC32;
    uint32_t udAppSize;
    uint32_t udAppInfo1;
    uint32_t udAppInfo2;
    uint16_t uwBootloaderMajor;
    uint16_t uwBootloaderMinor;
};

// ubImageType bits.
constexpr uint8_t IMG_TYPE_APPLICATION = 0x01;  // "QX-IMG00"
constexpr uint8_t IMG_TYPE_BOOT_UPDATE = 0x02;  // "QX-IMG01"
constexpr uint8_t IMG_TYPE_USER_DATA = 0x04;    // "QX-IMG02"

struct ContDataRecord {
    char chDate[11];
    char chTime[9];
    char chAuthor[31];
    char chVersion[21];
    uint8_t ubImageCount;
    std::vector<ImgFileDataRecord> ptrImage;
    std::vector<uint8_t> ubContBuffer;
};

// The opened file. Set replaces it whole (tests shape it so); Clear forgets it.
const ContDataRecord& FwContData();
void FwContDataSet(ContDataRecord record);
void FwContDataClear();
