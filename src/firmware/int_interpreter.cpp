#include "firmware/int_interpreter.h"

#include <cstdlib>
#include <cstring>

#include "firmware/int_number.h"
#include "firmware/int_scanner.h"

namespace {

// Stores the value token into a text field of `fieldSize` bytes (terminator included).
// A value that does not fit rejects the file instead of being cut.
bool IntStoreText(char* field, size_t fieldSize) {
    const size_t length = std::strlen(ubToken);
    if (length >= fieldSize) {
        return false;
    }
    std::memset(field, 0, fieldSize);
    std::memcpy(field, ubToken, length);
    return true;
}

// Decimal as the standard conversion reads it: "0x10" gives 0. Values beyond 32 bits cannot
// be image lengths and saturate, so that the length check below rejects them.
uint32_t IntDecimal(const char* text) {
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Scans the value after a container keyword and stores it. Returns false to reject the file.
bool IntContainerValue(uint8_t keyword, ContDataRecord* container) {
    IntGetDataToken();
    switch (keyword) {
        case INT_TOK_DATE:
            return ubTokenType != INT_TYPE_NUMBER ||
                   IntStoreText(container->chDate, sizeof container->chDate);
        case INT_TOK_TIME:
            return ubTokenType != INT_TYPE_NUMBER ||
                   IntStoreText(container->chTime, sizeof container->chTime);
        case INT_TOK_AUTHOR:
            return ubTokenType != INT_TYPE_WORD ||
                   IntStoreText(container->chAuthor, sizeof container->chAuthor);
        case INT_TOK_VERSION:
            return (ubTokenType != INT_TYPE_NUMBER && ubTokenType != INT_TYPE_WORD) ||
                   IntStoreText(container->chVersion, sizeof container->chVersion);
        default:
            return true;
    }
}

// Scans the value after an image keyword and stores it in the open image.
bool IntImageValue(uint8_t keyword, ImgFileDataRecord* image) {
    IntGetDataToken();
    switch (keyword) {
        case INT_TOK_CPU:
            return ubTokenType != INT_TYPE_WORD || IntStoreText(image->chCpuName, sizeof image->chCpuName);
        case INT_TOK_SIZE:
            if (ubTokenType == INT_TYPE_NUMBER) {
                image->udImageSize = IntDecimal(ubToken);
            }
            return true;
        case INT_TOK_CRC:
            if (ubTokenType == INT_TYPE_NUMBER) {
                image->udCRC32File = IntToNumber(ubToken);
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

int8_t IntInterpreter(const uint8_t* buffer, uint32_t length, ContDataRecord* container) {
    IntStartScan(buffer, length);
    uint8_t stray = 0;
    int openImage = -1;  // index of the image that "cpu", "size" and "crc" fill

    uint8_t lastTok = INT_TOK_NONE;
    while (lastTok != INT_TOK_END_OF_TEXT) {
        if (stray >= INT_MAX_STRAY_TOKENS) {
            return INT_FILE_ERROR;
        }
        IntGetToken();
        const uint8_t keyword = ubTok;
        lastTok = ubTok;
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
                accepted = IntContainerValue(keyword, container);
                lastTok = ubTok;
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
                accepted = IntImageValue(keyword, &container->ptrImage[static_cast<size_t>(openImage)]);
                lastTok = ubTok;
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
        if (!accepted || ubIntScanError != 0) {
            return INT_FILE_ERROR;
        }
    }

    // The scan position stands after the 0x1A byte (or on the zero byte that ended a value).
    container->ptrImage.resize(container->ubImageCount);
    for (ImgFileDataRecord& image : container->ptrImage) {
        const uint64_t remaining = static_cast<uint64_t>(ubIntProgEnd - ubIntProgPtr);
        if (image.udImageSize > remaining) {
            return INT_FILE_ERROR;
        }
        image.ubFileBuffer.assign(ubIntProgPtr, ubIntProgPtr + image.udImageSize);
        ubIntProgPtr += image.udImageSize;
    }
    return INT_OK;
}
