#include "firmware/int_interpreter.h"

#include <cstdlib>
#include <cstring>

#include "firmware/int_number.h"
#include "firmware/int_scanner.h"

namespace {

// Stores the value token into a text field of `fieldSize` bytes (terminator included).
// A value that does not fit rejects the file instead of being cut.
bool IntStoreText(IntScanState& scan, char* field, size_t fieldSize) {
    const size_t length = std::strlen(scan.ubToken);
    if (length >= fieldSize) {
        return false;
    }
    std::memset(field, 0, fieldSize);
    std::memcpy(field, scan.ubToken, length);
    return true;
}

// Decimal as the standard conversion reads it: "0x10" gives 0. Values beyond 32 bits cannot
// be image lengths and saturate, so that the length check below rejects them.
uint32_t IntDecimal(const char* text) {
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Scans the value after a container keyword and stores it. Returns false to reject the file.
bool IntContainerValue(IntScanState& scan, uint8_t keyword, ContDataRecord* container) {
    IntGetDataToken(scan);
    switch (keyword) {
        case INT_TOK_DATE:
            return scan.ubTokenType != INT_TYPE_NUMBER ||
                   IntStoreText(scan, container->chDate, sizeof container->chDate);
        case INT_TOK_TIME:
            return scan.ubTokenType != INT_TYPE_NUMBER ||
                   IntStoreText(scan, container->chTime, sizeof container->chTime);
        case INT_TOK_AUTHOR:
            return scan.ubTokenType != INT_TYPE_WORD ||
                   IntStoreText(scan, container->chAuthor, sizeof container->chAuthor);
        case INT_TOK_VERSION:
            return (scan.ubTokenType != INT_TYPE_NUMBER && scan.ubTokenType != INT_TYPE_WORD) ||
                   IntStoreText(scan, container->chVersion, sizeof container->chVersion);
        default:
            return true;
    }
}

// Scans the value after an image keyword and stores it in the open image.
bool IntImageValue(IntScanState& scan, uint8_t keyword, ImgFileDataRecord* image) {
    IntGetDataToken(scan);
    switch (keyword) {
        case INT_TOK_CPU:
            return scan.ubTokenType != INT_TYPE_WORD ||
                   IntStoreText(scan, image->chCpuName, sizeof image->chCpuName);
        case INT_TOK_SIZE:
            if (scan.ubTokenType == INT_TYPE_NUMBER) {
                image->udImageSize = IntDecimal(scan.ubToken);
            }
            return true;
        case INT_TOK_CRC:
            if (scan.ubTokenType == INT_TYPE_NUMBER) {
                image->udCRC32File = IntToNumber(scan.ubToken);
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

int8_t IntInterpreter(const uint8_t* buffer, uint32_t length, ContDataRecord* container) {
    IntScanState scan{};
    IntStartScan(scan, buffer, length);
    uint8_t stray = 0;
    int openImage = -1;  // index of the image that "cpu", "size" and "crc" fill

    uint8_t lastTok = INT_TOK_NONE;
    while (lastTok != INT_TOK_END_OF_TEXT) {
        if (stray >= INT_MAX_STRAY_TOKENS) {
            return INT_FILE_ERROR;
        }
        IntGetToken(scan);
        const uint8_t keyword = scan.ubTok;
        lastTok = scan.ubTok;
        bool accepted = true;
        switch (keyword) {
            case INT_TOK_CONTAINER:
            case INT_TOK_END_OF_TEXT:
            case INT_TOK_END_OF_LINE:
            case INT_TOK_TABLE_END:
                break;
            case INT_TOK_DATE:
            case INT_TOK_TIME:
            case INT_TOK_AUTHOR:
            case INT_TOK_VERSION:
                accepted = IntContainerValue(scan, keyword, container);
                lastTok = scan.ubTok;
                break;
            case INT_TOK_IMAGE_START:
                // A block that was never closed is overwritten by the next one.
                if (container->ubImageCount >= INT_MAX_IMAGES) {
                    return INT_FILE_ERROR;
                }
                openImage = container->ubImageCount;
                container->ptrImage.resize(static_cast<size_t>(openImage) + 1);
                container->ptrImage[static_cast<size_t>(openImage)] = ImgFileDataRecord{};
                break;
            case INT_TOK_CPU:
            case INT_TOK_SIZE:
            case INT_TOK_CRC:
                // A value before the first image block has no record to go to.
                if (openImage < 0) {
                    return INT_FILE_ERROR;
                }
                accepted = IntImageValue(scan, keyword, &container->ptrImage[static_cast<size_t>(openImage)]);
                lastTok = scan.ubTok;
                break;
            case INT_TOK_IMAGE_END:
                // Only an image block that was opened can be closed, and only once.
                if (container->ptrImage.size() <= container->ubImageCount) {
                    return INT_FILE_ERROR;
                }
                ++container->ubImageCount;
                break;
            default:
                ++stray;
                break;
        }
        if (!accepted || scan.ubIntScanError != 0) {
            return INT_FILE_ERROR;
        }
    }

    // The scan position stands after the 0x1A byte (or on the zero byte that ended a value).
    container->ptrImage.resize(container->ubImageCount);
    for (ImgFileDataRecord& image : container->ptrImage) {
        const uint64_t remaining = static_cast<uint64_t>(scan.ubIntProgEnd - scan.ubIntProgPtr);
        if (image.udImageSize > remaining) {
            return INT_FILE_ERROR;
        }
        image.ubFileBuffer.assign(scan.ubIntProgPtr, scan.ubIntProgPtr + image.udImageSize);
        scan.ubIntProgPtr += image.udImageSize;
    }
    return INT_OK;
}
