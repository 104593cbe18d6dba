#include "firmware/int_interpreter.h"

#include <cstdlib>
#include <cstring>
#include <string>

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

const char* IntKeywordName(uint8_t keyword) {
    switch (keyword) {
        case INT_TOK_DATE:
            return "date";
        case INT_TOK_TIME:
            return "time";
        case INT_TOK_AUTHOR:
            return "author";
        case INT_TOK_VERSION:
            return "version";
        case INT_TOK_CPU:
            return "cpu";
        case INT_TOK_SIZE:
            return "size";
        case INT_TOK_CRC:
            return "crc";
        default:
            return "value";
    }
}

int8_t IntFail(std::string* why, const std::string& text) {
    if (why != nullptr) {
        *why = text;
    }
    return INT_FILE_ERROR;
}

}  // namespace

int8_t IntInterpreter(const uint8_t* buffer, uint32_t length, ContDataRecord* container, std::string* why) {
    IntScanState scan{};
    IntStartScan(scan, buffer, length);
    uint8_t stray = 0;
    int openImage = -1;  // index of the image that "cpu", "size" and "crc" fill

    uint8_t lastTok = INT_TOK_NONE;
    while (lastTok != INT_TOK_END_OF_TEXT) {
        if (stray >= INT_MAX_STRAY_TOKENS) {
            return IntFail(
                why, "more than " + std::to_string(INT_MAX_STRAY_TOKENS) +
                         " words that are no keywords (lines must end with CR LF, keywords with a colon)");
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
                    return IntFail(why, "more than " + std::to_string(INT_MAX_IMAGES) + " images");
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
                    return IntFail(
                        why, std::string("'") + IntKeywordName(keyword) + "' before the first image-start");
                }
                accepted = IntImageValue(scan, keyword, &container->ptrImage[static_cast<size_t>(openImage)]);
                lastTok = scan.ubTok;
                break;
            case INT_TOK_IMAGE_END:
                // Only an image block that was opened can be closed, and only once.
                if (container->ptrImage.size() <= container->ubImageCount) {
                    return IntFail(why, "image-end without an image-start");
                }
                ++container->ubImageCount;
                break;
            default:
                ++stray;
                break;
        }
        if (scan.ubIntScanError & INT_ERR_NO_TEXT_END) {
            return IntFail(why, "no end of the text part (byte 0x1A) before the end of the file");
        }
        if (scan.ubIntScanError & INT_ERR_TOKEN_TOO_LONG) {
            return IntFail(why, "a word longer than " + std::to_string(INT_TOKEN_SIZE - 1) + " characters");
        }
        if (!accepted) {
            return IntFail(why, std::string("the value of '") + IntKeywordName(keyword) + "' is too long");
        }
    }

    // The scan position stands after the 0x1A byte (or on the zero byte that ended a value).
    container->ptrImage.resize(container->ubImageCount);
    for (ImgFileDataRecord& image : container->ptrImage) {
        const uint64_t remaining = static_cast<uint64_t>(scan.ubIntProgEnd - scan.ubIntProgPtr);
        if (image.udImageSize > remaining) {
            return IntFail(why, "image " + std::to_string(&image - container->ptrImage.data() + 1) + " (" +
                                    image.chCpuName + "): size " + std::to_string(image.udImageSize) +
                                    ", but " + std::to_string(remaining) + " bytes are left in the file");
        }
        image.ubFileBuffer.assign(scan.ubIntProgPtr, scan.ubIntProgPtr + image.udImageSize);
        scan.ubIntProgPtr += image.udImageSize;
    }
    return INT_OK;
}
