// Log lines are drawn by their text: the final result of a run bold green or bold red, error and
// refusal lines red, the rest as they are.

#include "hmi/hmi_log_style.h"

#include <gtest/gtest.h>

#include <string>

TEST(HmiLogStyle, LinesByTheirText) {
    const struct {
        const char* line;
        UiLineStyle style;
    } cases[] = {
        {"FW FLASH: FINISHED O.K.", UI_LINE_RESULT_OK},
        {"BOOT UPDATE: FINISHED O.K.", UI_LINE_RESULT_OK},
        {"FW FLASH: NOT GOOD, TRY AGAIN !", UI_LINE_RESULT_FAILED},
        {"FW FLASH: abord!", UI_LINE_RESULT_FAILED},
        {"FW FLASH: aborted by user", UI_LINE_RESULT_STOPPED},
        {"FW FLASH: STOPPED, NOT FINISHED !", UI_LINE_RESULT_STOPPED},
        {"FW FLASH: stopped by the operator", UI_LINE_RESULT_STOPPED},
        {"FW FLASH: CPU 0: erase not confirmed: stopped by the operator", UI_LINE_RESULT_STOPPED},
        {"CONNECT: stopped by the operator", UI_LINE_RESULT_STOPPED},
        {"FW FLASH: ERROR, no target connected", UI_LINE_ERROR},
        {"FW FLASH: CRC verification ERROR", UI_LINE_ERROR},
        {"FW FLASH: erasing target failed", UI_LINE_ERROR},
        {"FW FLASH: Device check failed", UI_LINE_ERROR},
        {"TARGET RESET: running, command refused", UI_LINE_ERROR},
        {"FW OPEN: aborted !", UI_LINE_ERROR},
        {"FW OPEN: file error !", UI_LINE_ERROR},
        {"FW OPEN: image ZQ1-M300 can't be programmed !", UI_LINE_ERROR},
        {"COM 1: error while opening", UI_LINE_ERROR},
        {"CONNECT: COM 1: cannot connect to Target", UI_LINE_ERROR},
        {"LOG: can't write file /x/y.log: No such file or directory", UI_LINE_ERROR},
        {"FW FLASH: CRC verification OK", UI_LINE_NORMAL},
        {"FW OPEN: ready to flash !", UI_LINE_NORMAL},
        {"CONNECT: COM 1: connect 38.4 kBaud ... ok", UI_LINE_NORMAL},
        {"BOOT UPDATE: Update successfully!", UI_LINE_NORMAL},
        {"LOG: saved to /tmp/tessaron-node17-2026-12-15-1432.log", UI_LINE_NORMAL},
        {"", UI_LINE_NORMAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HmiLogLineStyle(c.line), c.style) << c.line;
    }
}
