// A slow erase and a line that dies at the erase: the blinking line and the progress say what is
// awaited, for how long and which try it is, one line at a time; the erase time-out comes from
// the settings record.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "cycle/mcycle_progress.h"
#include "support/flash_bench.h"

namespace {

constexpr uint16_t ERASE_SIZE_STEP = 0x0D01;
constexpr uint16_t ERASE_RANGE_STEP = 0x0D02;

class EraseWait : public FlashBench {
protected:
    // Ticks until the cycle rests, noting every waiting text of the log and of the progress, and
    // that the log never holds more than one blinking line.
    bool RunNoting(std::set<std::string>& logTexts, std::set<std::string>& progressTexts) {
        for (int i = 0; i < 2'000'000; ++i) {
            if (!Busy()) {
                TestDrainLineQueue();
                return true;
            }
            Tick();
            const std::vector<std::string> lines = TestLogLines();
            int blinking = 0;
            for (const std::string& line : lines) {
                blinking += line.rfind("erasing..", 0) == 0 ? 1 : 0;
            }
            EXPECT_LE(blinking, 1) << TestLogText();
            if (blinking == 1 && lines.back().rfind("erasing..", 0) == 0) {
                logTexts.insert(lines.back());
            }
            McProgressRecord progress;
            McycleGetProgress(progress);
            if (progress.chWait[0] != '\0') {
                progressTexts.insert(progress.chWait);
            }
        }
        return false;
    }
    void DeadLineCase(uint16_t step, const char* awaited);
};

TEST_F(EraseWait, SlowEraseCountsTheSecondsOfItsFirstTry) {
    StartThreeCpus();
    SimFaults faults;
    faults.cpu[0].udEraseExtraMs = 12'000;
    SimNodeSetFaults(*node_, faults);
    OpenImages(FlashBenchThreeImages());
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    UiHeadlessSetConfirmAnswer(1);  // the erase question
    UiFireCtrlEvent(ShellPanelMain(), CMD_ERASE_ALL, EVENT_COMMIT);
    std::set<std::string> logTexts, progressTexts;
    ASSERT_TRUE(RunNoting(logTexts, progressTexts));

    EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    EXPECT_EQ(LogCount("FW FLASH: erasing target memory"), 3);
    for (const std::string& line : TestLogLines()) {
        EXPECT_NE(line.rfind("erasing..", 0), 0u) << "the blinking line is gone at the end";
    }
    // Seconds 0 to 12 of the one slow erase, each shown; the log's text comes up with the blink.
    // The quick requests show their first second only in the progress, too quick to blink.
    const std::regex text(
        "waiting for CPU (0|18|19) to (accept the erase range|finish erasing): ([0-9]+) s of "
        "200 s, try 1 of 6");
    std::set<int> seconds;
    for (const std::string& shown : progressTexts) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(shown, m, text)) << shown;
        if (m[1] == "0" && m[2] == "finish erasing") {
            seconds.insert(std::stoi(m[3]));
        } else {
            EXPECT_EQ(m[3], "0") << shown;
        }
    }
    EXPECT_EQ(seconds.size(), 13u);
    EXPECT_EQ(*seconds.rbegin(), 12);
    EXPECT_GE(logTexts.size(), 10u);
    for (const std::string& shown : logTexts) {
        EXPECT_EQ(shown.rfind("erasing.. waiting for CPU 0 to finish erasing: ", 0), 0u) << shown;
    }
    EXPECT_TRUE(logTexts.count("erasing.. waiting for CPU 0 to finish erasing: 10 s of 200 s, try 1 of 6"));
}

// The line dies just before the size request or while the CPU erases; with a 3 s erase time-out
// and two retries the run fails after three tries of 3 s, each counted on screen.
void EraseWait::DeadLineCase(uint16_t step, const char* awaited) {
    StartThreeCpus();
    OpenImages(FlashBenchThreeImages());
    UserDataRecord settings = RecSettings();
    settings.udEraseTimeoutMs = 3000;
    settings.udRetries = 2;
    RecSettingsSet(settings);
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    UiHeadlessSetConfirmAnswer(1);  // the erase question
    UiFireCtrlEvent(ShellPanelMain(), CMD_ERASE_ALL, EVENT_COMMIT);
    ASSERT_TRUE(RunUntilState(step));
    SimNodeDetachLink(*node_, link_);
    const uint32_t cutAt = CqTimerGetCurrentTime();
    std::set<std::string> logTexts, progressTexts;
    ASSERT_TRUE(RunNoting(logTexts, progressTexts));
    const uint32_t waitedMs = CqTimerGetCurrentTime() - cutAt;

    EXPECT_GE(waitedMs, 9000u);
    EXPECT_LE(waitedMs, 9100u);
    EXPECT_FALSE(McycleRunSucceeded());
    EXPECT_TRUE(LogHas("FW FLASH: erasing target failed")) << TestLogText();
    for (const std::string& line : TestLogLines()) {
        EXPECT_NE(line.rfind("erasing..", 0), 0u) << "the blinking line is gone at the end";
    }
    const std::string prefix = std::string("waiting for CPU 0 to ") + awaited + ": ";
    std::set<std::string> expected;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        for (int second = 0; second <= 3; ++second) {
            expected.insert(prefix + std::to_string(second) + " s of 3 s, try " + std::to_string(attempt) +
                            " of 3");
        }
    }
    EXPECT_EQ(progressTexts, expected);
    EXPECT_TRUE(logTexts.count("erasing.. " + prefix + "2 s of 3 s, try 3 of 3"));
    for (const std::string& shown : logTexts) {
        EXPECT_TRUE(expected.count(shown.substr(std::string("erasing.. ").size()))) << shown;
    }
}

TEST_F(EraseWait, LineDeadBeforeTheSizeRequest) {
    DeadLineCase(ERASE_SIZE_STEP, "accept the erase range");
}

TEST_F(EraseWait, LineDeadWhileTheCpuErases) {
    DeadLineCase(ERASE_RANGE_STEP, "finish erasing");
}

}  // namespace
