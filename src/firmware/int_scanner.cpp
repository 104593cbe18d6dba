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
uint8_t IntPeek() {
    if (ubIntProgPtr < ubIntProgEnd) {
        return *ubIntProgPtr;
    }
    ubIntScanError |= INT_ERR_NO_TEXT_END;
    return 0;
}

void IntAdvance() {
    if (ubIntProgPtr < ubIntProgEnd) {
        ++ubIntProgPtr;
    }
}

void IntSetToken(const char* text) {
    std::strncpy(ubToken, text, INT_TOKEN_SIZE - 1);
    ubToken[INT_TOKEN_SIZE - 1] = '\0';
}

// Copies characters into ubToken until `isEnd` accepts one; longer tokens are consumed whole
// but flagged, never written past the token buffer.
void IntCopyUntil(uint16_t (*isEnd)(uint8_t)) {
    int length = 0;
    for (uint8_t c = IntPeek(); isEnd(c) == 0; c = IntPeek()) {
        if (length < INT_TOKEN_SIZE - 1) {
            ubToken[length++] = static_cast<char>(c);
        } else {
            ubIntScanError |= INT_ERR_TOKEN_TOO_LONG;
        }
        IntAdvance();
    }
    ubToken[length] = '\0';
}

void IntSkipWhite() {
    while (IntIsWhite(IntPeek()) != 0) {
        IntAdvance();
    }
}

// CR and the character after it (the LF) end a line.
uint8_t IntEndOfLine() {
    IntAdvance();
    IntPeek();
    IntAdvance();
    IntSetToken("\r\n");
    ubTok = INT_TOK_END_OF_LINE;
    ubTokenType = INT_TYPE_DELIMITER;
    return ubTokenType;
}

}  // namespace

const uint8_t* ubIntProgPtr = nullptr;
const uint8_t* ubIntProgEnd = nullptr;
char ubToken[INT_TOKEN_SIZE];
uint8_t ubTokenType = 0;
uint8_t ubTok = 0;
uint8_t ubIntScanError = 0;

void IntStartScan(const uint8_t* buffer, uint32_t length) {
    ubIntProgPtr = buffer;
    ubIntProgEnd = buffer + length;
    ubToken[0] = '\0';
    ubTokenType = INT_TYPE_NONE;
    ubTok = INT_TOK_NONE;
    ubIntScanError = 0;
}

uint8_t IntGetToken() {
    ubTokenType = INT_TYPE_NONE;
    ubTok = INT_TOK_NONE;
    ubToken[0] = '\0';

    // The text end counts only where the scan starts: after white space it is first met as
    // an unknown character and recognised by the next call.
    if (IntPeek() == INT_TEXT_END) {
        IntAdvance();
        ubTok = INT_TOK_END_OF_TEXT;
        ubTokenType = INT_TYPE_DELIMITER;
        return ubTokenType;
    }
    IntSkipWhite();
    const uint8_t c = IntPeek();
    if (c == '\r') {
        return IntEndOfLine();
    }
    if (IntIsDelimiterChar(c) || c == 0) {
        IntAdvance();
        ubToken[0] = static_cast<char>(c);
        ubToken[1] = '\0';
        ubTokenType = INT_TYPE_DELIMITER;
        return ubTokenType;
    }
    if (c == '"') {
        IntAdvance();
        // Only a quote or CR closes the string; the end of the buffer stops the copy as well.
        IntCopyUntil([](uint8_t ch) -> uint16_t {
            return (ch == '"' || ch == '\r' || ubIntProgPtr >= ubIntProgEnd) ? 1 : 0;
        });
        IntAdvance();
        ubTokenType = INT_TYPE_STRING;
        return ubTokenType;
    }
    if (IntIsDigit(c)) {
        IntCopyUntil(IntIsDelimiter);
        ubTokenType = INT_TYPE_NUMBER;
        return ubTokenType;
    }
    if (IntIsLetter(c)) {
        IntCopyUntil(IntIsDelimiter);
        if (IntPeek() == ':') {
            IntAdvance();
        }
        ubTok = static_cast<uint8_t>(IntLookUpToken(ubToken));
        ubTokenType = INT_TYPE_KEYWORD;
        return ubTokenType;
    }
    return ubTokenType;
}

uint8_t IntGetDataToken() {
    ubTokenType = INT_TYPE_NONE;
    ubTok = INT_TOK_NONE;
    ubToken[0] = '\0';

    // A zero byte ends the text part as well; it is left where it is.
    if (IntPeek() == 0) {
        ubTok = INT_TOK_END_OF_TEXT;
        ubTokenType = INT_TYPE_DELIMITER;
        return ubTokenType;
    }
    IntSkipWhite();
    const uint8_t c = IntPeek();
    if (c == '\r') {
        return IntEndOfLine();
    }
    if (IntIsDelimiterChar(c)) {
        IntAdvance();
        ubToken[0] = static_cast<char>(c);
        ubToken[1] = '\0';
        ubTokenType = INT_TYPE_DELIMITER;
        return ubTokenType;
    }
    if (IntIsDigit(c)) {
        IntCopyUntil(IntIsDataDelimiter);
        ubTokenType = INT_TYPE_NUMBER;
        return ubTokenType;
    }
    if (IntIsLetter(c)) {
        IntCopyUntil(IntIsDataDelimiter);
        ubTokenType = INT_TYPE_WORD;
        return ubTokenType;
    }
    return ubTokenType;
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
