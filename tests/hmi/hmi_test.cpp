#include <gtest/gtest.h>

#include <string>

#include "hmi/hmi_controls.h"
#include "hmi/hmi_internal.h"
#include "hmi/hmi_queue.h"
#include "support/headless_program.h"

namespace {

class HmiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestStartProgram());
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    }
    static void Log(const char* text, uint8_t prio = HI_PRIO_LOG) {
        HmiLogWindowOut(text, static_cast<uint16_t>(ShellPanelMain()), prio, TXT_LOG);
    }
};

TEST_F(HmiTest, EmptyQueueDeliversNothing) {
    HmiGetQueue();
    EXPECT_EQ(UiTextBoxLineCount(ShellPanelMain(), TXT_LOG), 0);
}

TEST_F(HmiTest, FullQueueDropsUntilOneIsTaken) {
    for (int i = 0; i < HI_QUEUE_SIZE; ++i) {
        Log((std::to_string(i) + "\n").c_str());
    }
    EXPECT_TRUE(ubHiFlag & HI_QUEUE_FULL);
    Log("dropped\n");
    HmiGetQueue();
    Log("kept\n");
    TestDrainLineQueue();
    const auto lines = TestLogLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(HI_QUEUE_SIZE + 1));
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines[HI_QUEUE_SIZE - 1], "499");
    EXPECT_EQ(lines.back(), "kept");
}

TEST_F(HmiTest, OrderSurvivesTheWrap) {
    std::string expected;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) {
            const std::string line = std::to_string(round) + "." + std::to_string(i);
            Log((line + "\n").c_str());
            expected += line + "\n";
        }
        TestDrainLineQueue();
    }
    EXPECT_EQ(TestLogText(), expected);
    EXPECT_EQ(ubHiQueueCounterIn, ubHiQueueCounterOut);
}

TEST_F(HmiTest, PriorityFilterAndLineEnds) {
    const struct {
        uint8_t mask;
        uint8_t prio;
        bool shown;
    } cases[] = {{4, 2, false}, {32, 2, true}, {4, 0, true}, {4, 4, true}, {2, 4, false}};
    for (const auto& c : cases) {
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        ubHiTxtBoxPrio = c.mask;
        Log("x", c.prio);
        TestDrainLineQueue();
        EXPECT_EQ(UiTextBoxLineCount(ShellPanelMain(), TXT_LOG), c.shown ? 1 : 0)
            << "mask " << int(c.mask) << " prio " << int(c.prio);
    }
    ubHiTxtBoxPrio = 32;
    UiTextBoxClear(ShellPanelMain(), TXT_LOG);
    Log("own line", 1);
    Log("continued ", 4);
    Log("here\n", 4);
    TestDrainLineQueue();
    EXPECT_EQ(TestLogText(), "own line\ncontinued here\n");
}

TEST_F(HmiTest, TextsAreCutTo99Characters) {
    const std::string longText(150, 'a');
    Log(longText.c_str(), 0);
    TestDrainLineQueue();
    EXPECT_EQ(UiTextBoxLine(ShellPanelMain(), TXT_LOG, 0), std::string(99, 'a'));
}

TEST_F(HmiTest, TableTextsLandInTheirCell) {
    HmiTableOut("P0281-03", static_cast<uint16_t>(ShellPanelMain()), TABLE_CPU, 2, 3);
    TestDrainLineQueue();
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 3), "P0281-03");
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 1, 3), "");
    EXPECT_EQ(UiTextBoxLineCount(ShellPanelMain(), TXT_LOG), 0);
}

// A text that opens an activity's line starts on a line of its own; a continuation without the
// prefix still continues the open line, and a closed line gets no empty line after it.
TEST_F(HmiTest, ActivityLinesStartOnALineOfTheirOwn) {
    const struct {
        const char* before;  // what the box holds (straight in, or queued when `queued`)
        bool queued;
        const char* text;
        const char* shown;
    } cases[] = {
        {"Block   0: .", true, "FW FLASH: Block trans ERROR\n",
         "Block   0: .\nFW FLASH: Block trans ERROR\n"},
        {"BOOT UPDATE: .", true, "BOOT UPDATE: Com ERROR!\n", "BOOT UPDATE: .\nBOOT UPDATE: Com ERROR!\n"},
        {"CONNECT: COM 1: connect  9.6 kBaud ", true, "CONNECT: COM 1: no block mode for Target\n",
         "CONNECT: COM 1: connect  9.6 kBaud \nCONNECT: COM 1: no block mode for Target\n"},
        {"ERASE .", false, "CONNECT UDP: connection error !\n", "ERASE .\nCONNECT UDP: connection error !\n"},
        {"CONNECT: COM 1: connect 19.2 kBaud ", true, "... ok\n",
         "CONNECT: COM 1: connect 19.2 kBaud ... ok\n"},
        {"ZQ1-M300: target reset ... ", true, " ERROR\n", "ZQ1-M300: target reset ...  ERROR\n"},
        {"done\n", true, "FW FLASH: FINISHED O.K.\n", "done\nFW FLASH: FINISHED O.K.\n"},
        {"", true, "FW OPEN: ready to flash !\n", "FW OPEN: ready to flash !\n"},
    };
    for (const auto& c : cases) {
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        if (c.queued) {
            Log(c.before);
        } else {
            UiTextBoxAppend(ShellPanelMain(), TXT_LOG, c.before);
        }
        Log(c.text);
        TestDrainLineQueue();
        EXPECT_EQ(TestLogText(), c.shown) << c.text;
    }
}

TEST_F(HmiTest, DirectAppendOvertakesQueuedLines) {
    Log("queued\n");
    UiTextBoxAppend(ShellPanelMain(), TXT_LOG, "COM 1: closed\n");
    TestDrainLineQueue();
    EXPECT_EQ(TestLogText(), "COM 1: closed\nqueued\n");
}

TEST_F(HmiTest, RevisionCellColoursAndClearing) {
    HmiSetTableColFwCell(ShellPanelMain(), 3, HMI_COLOR_GREEN);
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 3), UI_RGB_GREEN);
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 1, 3), UI_RGB_WHITE);
    HmiSetTableColBootCell(ShellPanelMain(), 3, HMI_COLOR_RED);
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 1, 3), UI_RGB_RED);

    for (int row = 1; row <= 8; ++row) {
        UiTableSetCell(ShellPanelMain(), TABLE_CPU, 1, row, "P0003-01");
        UiTableSetCell(ShellPanelMain(), TABLE_CPU, 2, row, "P0281-03");
        HmiSetTableCellLabel(ShellPanelMain(), row, "ZQ1-M300");
    }
    HmiClrControlTable(8);
    TestDrainLineQueue();
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 1, row), "");
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, row), "");
        EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 1, row), UI_RGB_WHITE);
        EXPECT_EQ(UiTableGetRowLabel(ShellPanelMain(), TABLE_CPU, row), "ZQ1-M300");
    }
}

TEST_F(HmiTest, BlinkShowsAt200AndDeletesAt400) {
    UiTextBoxAppend(ShellPanelMain(), TXT_LOG, "FW FLASH: erase\n");
    for (int call = 1; call <= 600; ++call) {
        HmiLogWindowBlink("erasing..", static_cast<uint8_t>(ShellPanelMain()));
        HmiGetQueue();
        if (call == 199 || call == 400) {
            EXPECT_EQ(TestLogText(), "FW FLASH: erase\n") << "call " << call;
        }
        if (call == 200 || call == 399 || call == 600) {
            EXPECT_EQ(TestLogText(), "FW FLASH: erase\nerasing..\n") << "call " << call;
        }
    }
}

TEST_F(HmiTest, YesNoAnswersFollowThePolicy) {
    UiHeadlessSetConfirmAnswer(0);
    EXPECT_EQ(HmiYesNoMessageBox("Reset", "Reset before Quit?"), 0);
    UiHeadlessSetConfirmAnswer(1);
    EXPECT_EQ(HmiYesNoMessageBox("Reset", "Reset before Quit?"), 1);
}

}  // namespace
