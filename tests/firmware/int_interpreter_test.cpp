/*
 * Feeds hand-written container texts to IntInterpreter, its token scanner and its number
 * converter, and pins down what is accepted, rejected or silently dropped. A text normally runs up
 * to a 0x1A byte; the image data follow it directly and are handed out in image order by each
 * block's size. The Parse helpers clear the record first and return the interpreter's result. Many
 * cases stand on both sides of a limit, so a limit that moves shows up in one of them.
 */
#include "firmware/int_interpreter.h"

#include <gtest/gtest.h>

#include <string>

#include "firmware/int_number.h"
#include "firmware/int_scanner.h"
#include "fw_test_files.h"

namespace {

const std::string kHead =
    "tessaron-container\r\n"
    "date: 2024-03-01\r\n"
    "time: 12:30:00\r\n"
    "author: Service Team\r\n"
    "version: V1.2.3\r\n";

// Clearing matters where a test parses twice into one container: values from the first text can't
// pass for those of the second.
int8_t Parse(const std::vector<uint8_t>& bytes, ContDataRecord* container) {
    *container = ContDataRecord{};
    return IntInterpreter(bytes.data(), static_cast<uint32_t>(bytes.size()), container);
}

int8_t Parse(const std::string& text, ContDataRecord* container) {
    return Parse(TestContainer(text), container);
}

TEST(IntInterpreter, TwoImageContainer) {
    // Sizes 3 and 2 take the bytes 1 to 3 and 4 to 5 of the tail; the 6 and 7 left over are no
    // error.
    const std::string text = kHead +
                             "image-start\r\ncpu: ZQ1-M300\r\nsize: 3\r\ncrc: 0x89A1897F\r\nimage-end\r\n"
                             "image-start\r\ncpu: ZQ1_M060\r\nsize: 2\r\ncrc: 0x0\r\nimage-end\r\n\x1A";
    ContDataRecord c;
    ASSERT_EQ(Parse(TestContainer(text, {1, 2, 3, 4, 5, 6, 7}), &c), INT_OK);
    EXPECT_STREQ(c.chDate, "2024-03-01");
    EXPECT_STREQ(c.chTime, "12:30:00");
    EXPECT_STREQ(c.chAuthor, "Service Team");
    EXPECT_STREQ(c.chVersion, "V1.2.3");
    ASSERT_EQ(c.ubImageCount, 2);
    ASSERT_EQ(c.ptrImage.size(), 2u);
    EXPECT_STREQ(c.ptrImage[0].chCpuName, "ZQ1-M300");
    EXPECT_EQ(c.ptrImage[0].udImageSize, 3u);
    EXPECT_EQ(c.ptrImage[0].udCRC32File, 0x89A1897Fu);
    EXPECT_EQ(c.ptrImage[0].ubFileBuffer, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_STREQ(c.ptrImage[1].chCpuName, "ZQ1_M060");
    EXPECT_EQ(c.ptrImage[1].ubFileBuffer, (std::vector<uint8_t>{4, 5}));
}

// Texts the interpreter takes (0) or rejects (-1), and what a taken one leaves.
TEST(IntInterpreter, TextRules) {
    // Size 0 lets the block stand without any data after the text.
    const std::string image = "image-start\r\ncpu: ZQ1-M300\r\nsize: 0\r\nimage-end\r\n";
    std::string hundredStrays;
    // Each line is 12 characters long with its CR LF, so substr(12) below drops exactly one of the
    // hundred and leaves 99, the highest count that passes.
    for (int i = 0; i < 100; ++i) {
        hundredStrays += "author: A;\r\n";
    }
    struct Case {
        const char* name;
        std::string text;
        int8_t result;
    };
    // Tokens of 79 characters pass and 80 fail, a date may have 10 characters and an author 30.
    // The cpu, size and image-end lines need an image-start before them, and a size larger than
    // the bytes left is an error. Words the interpreter doesn't know cost nothing.
    const Case cases[] = {
        {"CR LF lines", kHead + image + "\x1A", INT_OK},
        {"LF lines", "tessaron-container\ndate: 2024-03-01\nimage-start\n\x1A", INT_FILE_ERROR},
        {"space before a colon", "date : 2024-03-01\r\n\x1A", INT_FILE_ERROR},
        {"upper-case keywords", "DATE: 1\r\nImage-Start\r\nCPU: ZQ1-M300\r\nImage-END\r\n\x1A", INT_OK},
        {"99 values ended by ;", hundredStrays.substr(12) + "\x1A", INT_OK},
        {"100 values ended by ;", hundredStrays + "\x1A", INT_FILE_ERROR},
        {"quoted string on its own line", "\"a comment\"\r\n\x1A", INT_OK},
        {"quoted string left open", "\"a comment\r\n\x1A", INT_FILE_ERROR},
        {"white space before the text end", "date: 1\r\n \x1A", INT_OK},
        {"unknown words are ignored", "release-notes: none\r\n\x1A", INT_OK},
        {"no text end", kHead + image, INT_FILE_ERROR},
        {"CR as the last byte", kHead + "\r", INT_FILE_ERROR},
        {"empty buffer", "", INT_FILE_ERROR},
        {"token of 79 characters", std::string(79, 'x') + "\r\n\x1A", INT_OK},
        {"token of 80 characters", std::string(80, 'x') + "\r\n\x1A", INT_FILE_ERROR},
        {"number token of 80 characters", std::string(80, '1') + "\r\n\x1A", INT_FILE_ERROR},
        {"quoted token of 80 characters", "\"" + std::string(80, 'q') + "\"\r\n\x1A", INT_FILE_ERROR},
        {"value of 80 characters", "author: " + std::string(80, 'a') + "\r\n\x1A", INT_FILE_ERROR},
        {"date of 10", "date: 2024-03-01\r\n\x1A", INT_OK},
        {"date of 11", "date: 2024-03-011\r\n\x1A", INT_FILE_ERROR},
        {"time of 9", "time: 12:30:001\r\n\x1A", INT_FILE_ERROR},
        {"time with trailing spaces", "time: 12:30:00  \r\n\x1A", INT_FILE_ERROR},
        {"author of 30", "author: " + std::string(30, 'a') + "\r\n\x1A", INT_OK},
        {"author of 31", "author: " + std::string(31, 'a') + "\r\n\x1A", INT_FILE_ERROR},
        {"version of 21", "version: " + std::string(21, 'v') + "\r\n\x1A", INT_FILE_ERROR},
        {"cpu of 9", "image-start\r\ncpu: ZQ1-M3000\r\nimage-end\r\n\x1A", INT_FILE_ERROR},
        {"cpu before image-start", "cpu: ZQ1-M300\r\nimage-start\r\nimage-end\r\n\x1A", INT_FILE_ERROR},
        {"size before image-start", "size: 0\r\n\x1A", INT_FILE_ERROR},
        {"image-end without image-start", "image-end\r\n\x1A", INT_FILE_ERROR},
        {"image-end twice", "image-start\r\nimage-end\r\nimage-end\r\n\x1A", INT_FILE_ERROR},
        {"size beyond the data", "image-start\r\nsize: 1\r\nimage-end\r\n\x1A", INT_FILE_ERROR},
        {"size beyond 32 bits", "image-start\r\nsize: 99999999999\r\nimage-end\r\n\x1A", INT_FILE_ERROR},
    };
    for (const Case& c : cases) {
        ContDataRecord container;
        EXPECT_EQ(Parse(c.text, &container), c.result) << c.name;
    }
}

TEST(IntInterpreter, AValueOfTheWrongKindIsDropped) {
    ContDataRecord c;
    // Monday starts with a letter and 42 with a digit, the wrong way round for a date and an
    // author; both fields stay empty and the parse goes on. A version takes either form, 7.1 here
    // and V1.2.3 in the header text.
    ASSERT_EQ(Parse("date: Monday\r\nauthor: 42\r\nversion: 7.1\r\n\x1A", &c), INT_OK);
    EXPECT_STREQ(c.chDate, "");
    EXPECT_STREQ(c.chAuthor, "");
    EXPECT_STREQ(c.chVersion, "7.1");
}

TEST(IntInterpreter, EqualsSignLeavesTheFieldEmptyAndCostsOneStray) {
    std::string text;
    // 99 such lines still pass and one more fails, the same limit as for values ended by a
    // semicolon.
    for (int i = 0; i < 99; ++i) {
        text += "date= 2024\r\n";
    }
    ContDataRecord c;
    ASSERT_EQ(Parse(text + "\x1A", &c), INT_OK);
    EXPECT_STREQ(c.chDate, "");
    EXPECT_EQ(Parse(text + "date= 2024\r\n\x1A", &c), INT_FILE_ERROR);
}

TEST(IntInterpreter, SpacesBeforeAValueAreSkippedAndAfterItKept) {
    ContDataRecord c;
    // The kept spaces count towards the length, which is why a time with trailing spaces is
    // rejected in the table above.
    ASSERT_EQ(Parse("author: \t  Jo Doe  \r\n\x1A", &c), INT_OK);
    EXPECT_STREQ(c.chAuthor, "Jo Doe  ");
}

TEST(IntInterpreter, NumberValues) {
    // 0x1234ABCD is 305441741 in decimal, so all three spellings have to give one value.
    const char* texts[] = {"crc: 0x1234ABCD", "crc: 0X1234abcd", "crc: 305441741"};
    for (const char* crc : texts) {
        ContDataRecord c;
        ASSERT_EQ(Parse(std::string("image-start\r\n") + crc + "\r\nimage-end\r\n\x1A", &c), INT_OK) << crc;
        EXPECT_EQ(c.ptrImage[0].udCRC32File, 0x1234ABCDu) << crc;
    }
    ContDataRecord c;
    // Unlike a crc, a size is not taken as hex: 0x10 ends up as 0. Read as 16, it would exceed the
    // empty data and fail the parse.
    ASSERT_EQ(Parse("image-start\r\nsize: 0x10\r\nimage-end\r\n\x1A", &c), INT_OK);
    EXPECT_EQ(c.ptrImage[0].udImageSize, 0u);
}

TEST(IntInterpreter, WithoutImageEndNoImageIsRead) {
    ContDataRecord c;
    // An image counts only once its image-end is met. The bytes 9, 9 stay unread and the result is
    // still INT_OK, so a caller has to look at ubImageCount as well.
    ASSERT_EQ(Parse(TestContainer("image-start\r\ncpu: ZQ1-M300\r\nsize: 2\r\n\x1A", {9, 9}), &c), INT_OK);
    EXPECT_EQ(c.ubImageCount, 0);
    EXPECT_TRUE(c.ptrImage.empty());
}

TEST(IntInterpreter, ALineAfterImageEndChangesTheImageJustClosed) {
    ContDataRecord c;
    // The closed image stays the target of later cpu and size lines. That size 2 fetches both 7
    // and 8 shows the data are read after the whole text, not at image-end.
    ASSERT_EQ(Parse(TestContainer(
                        "image-start\r\ncpu: ZQ1-M300\r\nsize: 1\r\nimage-end\r\ncpu: XB\r\nsize: 2\r\n\x1A",
                        {7, 8}),
                    &c),
              INT_OK);
    ASSERT_EQ(c.ubImageCount, 1);
    EXPECT_STREQ(c.ptrImage[0].chCpuName, "XB");
    EXPECT_EQ(c.ptrImage[0].ubFileBuffer, (std::vector<uint8_t>{7, 8}));
}

TEST(IntInterpreter, AnUnclosedBlockIsOverwrittenByTheNext) {
    ContDataRecord c;
    // The second image-start reuses the open slot and clears it, so AAA is gone and only one image
    // counts.
    ASSERT_EQ(Parse("image-start\r\ncpu: AAA\r\nimage-start\r\nimage-end\r\n\x1A", &c), INT_OK);
    ASSERT_EQ(c.ubImageCount, 1);
    EXPECT_STREQ(c.ptrImage[0].chCpuName, "");
}

TEST(IntInterpreter, AZeroByteMetByAValueEndsTheText) {
    ContDataRecord c;
    // The zero byte ends the text but is not consumed: it becomes the first of the three data
    // bytes. After a 0x1A the data start one byte later.
    ASSERT_EQ(
        Parse(TestContainer(std::string("image-start\r\nsize: 3\r\nimage-end\r\ndate:") + '\0', {5, 6}), &c),
        INT_OK);
    EXPECT_EQ(c.ptrImage[0].ubFileBuffer, (std::vector<uint8_t>{0, 5, 6}));
}

TEST(IntInterpreter, AtMost255Images) {
    std::string text;
    for (int i = 0; i < 255; ++i) {
        text += "image-start\r\nsize: 0\r\nimage-end\r\n";
    }
    ContDataRecord c;
    ASSERT_EQ(Parse(text + "\x1A", &c), INT_OK);
    EXPECT_EQ(c.ubImageCount, 255);
    // The 256th block is refused at its image-start; its missing image-end is not the cause, as an
    // unclosed block alone is no error.
    EXPECT_EQ(Parse(text + "image-start\r\n\x1A", &c), INT_FILE_ERROR);
}

TEST(IntInterpreter, StatementScannerTokens) {
    // The colon after a word gives no token of its own, quotes are stripped, and the leading digit
    // makes 12ab a number although letters follow. CR LF comes out as a single end-of-line token.
    const std::string text = "  Date:x + \"q\" 12ab\r\n\x1A";
    IntScanState scan{};
    IntStartScan(scan, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(IntGetToken(scan), INT_TYPE_KEYWORD);
    EXPECT_STREQ(scan.ubToken, "date");
    EXPECT_EQ(scan.ubTok, INT_TOK_DATE);
    EXPECT_EQ(IntGetToken(scan), INT_TYPE_KEYWORD);  // "x": not in the table, the first row's code
    EXPECT_EQ(scan.ubTok, INT_TOK_CONTAINER);
    EXPECT_EQ(IntGetToken(scan), INT_TYPE_DELIMITER);
    EXPECT_STREQ(scan.ubToken, "+");
    EXPECT_EQ(IntGetToken(scan), INT_TYPE_STRING);
    EXPECT_STREQ(scan.ubToken, "q");
    EXPECT_EQ(IntGetToken(scan), INT_TYPE_NUMBER);
    EXPECT_STREQ(scan.ubToken, "12ab");
    EXPECT_EQ(IntGetToken(scan), INT_TYPE_DELIMITER);
    EXPECT_EQ(scan.ubTok, INT_TOK_END_OF_LINE);
    EXPECT_EQ(IntGetToken(scan), INT_TYPE_DELIMITER);
    EXPECT_EQ(scan.ubTok, INT_TOK_END_OF_TEXT);
    EXPECT_EQ(scan.ubIntScanError, 0);
}

TEST(IntToNumber, Texts) {
    // Conversion stops at the first character that doesn't fit, so 12abc gives 12, and -1 wraps to
    // 0xFFFFFFFF. Text without digits gives 0, which a caller can't tell from a real zero.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0x1A", 26},
        {"0X1a", 26},
        {"26", 26},
        {" 26", 26},
        {"-1", 0xFFFFFFFF},
        {"4294967295", 0xFFFFFFFF},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"0x", 0},
        {"abc", 0},
        {"", 0},
        {"12abc", 12},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(IntToNumber(text), value) << text;
    }
    EXPECT_EQ(IntToNumber(nullptr), 0u);
}

}  // namespace
