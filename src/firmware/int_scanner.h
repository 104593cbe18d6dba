#pragma once
// The tokenizer of the container text part: a statement scanner for keywords and a value
// scanner for what follows a keyword. The scan's state lives in
// a record the caller owns, one per parse.

#include <cstdint>

constexpr int INT_TOKEN_SIZE = 80;  // a token holds at most 79 characters

// Token codes (ubTok).
constexpr uint8_t INT_TOK_NONE = 0;       // not a keyword
constexpr uint8_t INT_TOK_CONTAINER = 1;  // also every word that is not in the table
constexpr uint8_t INT_TOK_DATE = 2;
constexpr uint8_t INT_TOK_TIME = 3;
constexpr uint8_t INT_TOK_AUTHOR = 4;
constexpr uint8_t INT_TOK_VERSION = 5;
constexpr uint8_t INT_TOK_IMAGE_START = 6;
constexpr uint8_t INT_TOK_CPU = 7;
constexpr uint8_t INT_TOK_SIZE = 8;
constexpr uint8_t INT_TOK_CRC = 9;
constexpr uint8_t INT_TOK_IMAGE_END = 10;
constexpr uint8_t INT_TOK_END_OF_TEXT = 11;
constexpr uint8_t INT_TOK_END_OF_LINE = 12;
constexpr uint8_t INT_TOK_TABLE_END = 99;

// Token types (ubTokenType).
constexpr uint8_t INT_TYPE_NONE = 0;  // nothing recognised, nothing consumed
constexpr uint8_t INT_TYPE_DELIMITER = 1;
constexpr uint8_t INT_TYPE_NUMBER = 3;
constexpr uint8_t INT_TYPE_KEYWORD = 4;
constexpr uint8_t INT_TYPE_WORD = 5;
constexpr uint8_t INT_TYPE_STRING = 6;

constexpr uint8_t INT_TEXT_END = 0x1A;

// ubIntScanError bits: the scan cannot be trusted and the file is to be rejected.
constexpr uint8_t INT_ERR_TOKEN_TOO_LONG = 0x01;
constexpr uint8_t INT_ERR_NO_TEXT_END = 0x02;  // the scanner had to look past the buffer

struct IntScanState {
    const uint8_t* ubIntProgPtr;  // scan position
    const uint8_t* ubIntProgEnd;  // one past the last byte of the buffer
    char ubToken[INT_TOKEN_SIZE];
    uint8_t ubTokenType;
    uint8_t ubTok;
    uint8_t ubIntScanError;
};

void IntStartScan(IntScanState& scan, const uint8_t* buffer, uint32_t length);
uint8_t IntGetToken(IntScanState& scan);
uint8_t IntGetDataToken(IntScanState& scan);
uint16_t IntLookUpToken(char* word);  // lower-cases the word in place
uint16_t IntIsWhite(uint8_t character);
uint16_t IntIsDelimiter(uint8_t character);
uint16_t IntIsDataDelimiter(uint8_t character);
