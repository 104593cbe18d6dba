#include "firmware/int_scanner.h"

#include <cstring>

namespace {

struct IntCommand {
    char chCommand[20];
    uint8_t ubTok;
};

// Searched in this order up to the empty row.
const IntCommand CommandTable[] = {
    {"tessaron-container", INT_TOK_CONTAINER},
    {"date", INT_TOK_DATE},
    {"time", INT_TOK_TIME},
    {"author", INT_TOK_AUTHOR},
    {"version", INT_TOK_VERSION},
    {"image-start", INT_TOK_IMAGE_START},
    {"cpu", INT_TOK_CPU},
    {"size", INT_TOK_SIZE},
    {"crc", INT_TOK_CRC},
    {"image-end", INT_TOK_IMAGE_END},
    {"", INT_TOK_TABLE_END},
};

constexpr const char* INT_DELIMITER_CHARS = "+-*^/%=;(),><";

bool IntIsDelimiterChar(uint8_t c) {
    return c != 0 && std::strchr(INT_DELIMITER_CHARS, c) != nullptr;
}

bool IntIsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IntIsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Past the buffer the scanner sees zero bytes, and notes that the text part had no end.
uint8_t IntPeek(IntScanState& scan) {
    if (scan.ubIntProgPtr < scan.ubIntProgEnd) {
        return *scan.ubIntProgPtr;
    }
    scan.ubIntScanError |= INT_ERR_NO_TEXT_END;
    return 0;
}

void IntAdvance(IntScanState& scan) {
    if (scan.ubIntProgPtr < scan.ubIntProgEnd) {
        ++scan.ubIntProgPtr;
    }
}

void IntSetToken(IntScanState& scan, const char* text) {
    std::strncpy(scan.ubToken, text, INT_TOKEN_SIZE - 1);
    scan.ubToken[INT_TOKEN_SIZE - 1] = '\0';
}

// Copies characters into the token until `isEnd` accepts one; longer tokens are consumed whole
// but flagged, never written past the token buffer.
template <typename IsEnd>
void IntCopyUntil(IntScanState& scan, IsEnd isEnd) {
    int length = 0;
    for (uint8_t c = IntPeek(scan); isEnd(c) == 0; c = IntPeek(scan)) {
        if (length < INT_TOKEN_SIZE - 1) {
            scan.ubToken[length++] = static_cast<char>(c);
        } else {
            scan.ubIntScanError |= INT_ERR_TOKEN_TOO_LONG;
        }
        IntAdvance(scan);
    }
    scan.ubToken[length] = '\0';
}

void IntSkipWhite(IntScanState& scan) {
    while (IntIsWhite(IntPeek(scan)) != 0) {
        IntAdvance(scan);
    }
}

// CR and the character after it (the LF) end a line.
uint8_t IntEndOfLine(IntScanState& scan) {
    IntAdvance(scan);
    IntPeek(scan);
    IntAdvance(scan);
    IntSetToken(scan, "\r\n");
    scan.ubTok = INT_TOK_END_OF_LINE;
    scan.ubTokenType = INT_TYPE_DELIMITER;
    return scan.ubTokenType;
}

}  // namespace

void IntStartScan(IntScanState& scan, const uint8_t* buffer, uint32_t length) {
    scan.ubIntProgPtr = buffer;
    scan.ubIntProgEnd = buffer + length;
    scan.ubToken[0] = '\0';
    scan.ubTokenType = INT_TYPE_NONE;
    scan.ubTok = INT_TOK_NONE;
    scan.ubIntScanError = 0;
}

uint8_t IntGetToken(IntScanState& scan) {
    scan.ubTokenType = INT_TYPE_NONE;
    scan.ubTok = INT_TOK_NONE;
    scan.ubToken[0] = '\0';

    // The text end counts only where the scan starts: after white space it is first met as
    // an unknown character and recognised by the next call.
    if (IntPeek(scan) == INT_TEXT_END) {
        IntAdvance(scan);
        scan.ubTok = INT_TOK_END_OF_TEXT;
        scan.ubTokenType = INT_TYPE_DELIMITER;
        return scan.ubTokenType;
    }
    IntSkipWhite(scan);
    const uint8_t c = IntPeek(scan);
    if (c == '\r') {
        return IntEndOfLine(scan);
    }
    if (IntIsDelimiterChar(c) || c == 0) {
        IntAdvance(scan);
        scan.ubToken[0] = static_cast<char>(c);
        scan.ubToken[1] = '\0';
        scan.ubTokenType = INT_TYPE_DELIMITER;
        return scan.ubTokenType;
    }
    if (c == '"') {
        IntAdvance(scan);
        // Only a quote or CR closes the string; the end of the buffer stops the copy as well.
        IntCopyUntil(scan, [&scan](uint8_t ch) -> uint16_t {
            return (ch == '"' || ch == '\r' || scan.ubIntProgPtr >= scan.ubIntProgEnd) ? 1 : 0;
        });
        IntAdvance(scan);
        scan.ubTokenType = INT_TYPE_STRING;
        return scan.ubTokenType;
    }
    if (IntIsDigit(c)) {
        IntCopyUntil(scan, IntIsDelimiter);
        scan.ubTokenType = INT_TYPE_NUMBER;
        return scan.ubTokenType;
    }
    if (IntIsLetter(c)) {
        IntCopyUntil(scan, IntIsDelimiter);
        if (IntPeek(scan) == ':') {
            IntAdvance(scan);
        }
        scan.ubTok = static_cast<uint8_t>(IntLookUpToken(scan.ubToken));
        scan.ubTokenType = INT_TYPE_KEYWORD;
        return scan.ubTokenType;
    }
    return scan.ubTokenType;
}

uint8_t IntGetDataToken(IntScanState& scan) {
    scan.ubTokenType = INT_TYPE_NONE;
    scan.ubTok = INT_TOK_NONE;
    scan.ubToken[0] = '\0';

    // A zero byte ends the text part as well; it is left where it is.
    if (IntPeek(scan) == 0) {
        scan.ubTok = INT_TOK_END_OF_TEXT;
        scan.ubTokenType = INT_TYPE_DELIMITER;
        return scan.ubTokenType;
    }
    IntSkipWhite(scan);
    const uint8_t c = IntPeek(scan);
    if (c == '\r') {
        return IntEndOfLine(scan);
    }
    if (IntIsDelimiterChar(c)) {
        IntAdvance(scan);
        scan.ubToken[0] = static_cast<char>(c);
        scan.ubToken[1] = '\0';
        scan.ubTokenType = INT_TYPE_DELIMITER;
        return scan.ubTokenType;
    }
    if (IntIsDigit(c)) {
        IntCopyUntil(scan, IntIsDataDelimiter);
        scan.ubTokenType = INT_TYPE_NUMBER;
        return scan.ubTokenType;
    }
    if (IntIsLetter(c)) {
        IntCopyUntil(scan, IntIsDataDelimiter);
        scan.ubTokenType = INT_TYPE_WORD;
        return scan.ubTokenType;
    }
    return scan.ubTokenType;
}

uint16_t IntLookUpToken(char* word) {
    for (char* p = word; *p != '\0'; ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<char>(*p - 'A' + 'a');
        }
    }
    for (const IntCommand& row : CommandTable) {
        if (row.ubTok == INT_TOK_TABLE_END) {
            break;
        }
        if (std::strcmp(row.chCommand, word) == 0) {
            return row.ubTok;
        }
    }
    // Words outside the table take the code of the first keyword, which does nothing.
    return CommandTable[0].ubTok;
}

uint16_t IntIsWhite(uint8_t character) {
    return (character == ' ' || character == '\t') ? 1 : 0;
}

uint16_t IntIsDelimiter(uint8_t character) {
    return (character == ' ' || character == ';' || character == '=' || character == ':' ||
            character == '\t' || character == '\r' || character == 0)
               ? 1
               : 0;
}

uint16_t IntIsDataDelimiter(uint8_t character) {
    return (character == ';' || character == '\t' || character == '\r' || character == 0) ? 1 : 0;
}
