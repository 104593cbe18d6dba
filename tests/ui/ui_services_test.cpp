/*
 * Tests how wake-up times become due ticks, how appended text becomes lines, and how numeric
 * controls hold their range. The pacer takes the time as an argument, so seconds of wake-ups pass
 * without waiting. Pacer and text keep state between calls, so the order of steps within a test
 * matters.
 */
#include <gtest/gtest.h>

#include "support/numeric_range_cases.h"
#include "ui/ui_textbox.h"
#include "ui/ui_tick_pacer.h"

namespace {

TEST(TickPacer, KeepsTheMeanRateAndCatchesUpInBoundedBursts) {
    UiTickPacer pacer;
    uint64_t ran = 0;
    uint64_t now = 0;
    // Wake-ups mostly on time, some late by several periods.
    for (int wake = 0; wake < 5000; ++wake) {
        now += (wake % 100 == 0) ? 9000 : 2000;
        const uint32_t due = UiPacerDue(pacer, now);
        EXPECT_LE(due, UI_PACER_MAX_BURST);
        ran += due;
    }
    // 50 late wake-ups of 4.5 periods give 225 ticks and 4950 punctual ones give 4950: 5175 at
    // 10'350'000. The half periods have to carry over.
    EXPECT_EQ(ran, now / 2000);
}

TEST(TickPacer, AnEarlyWakeRunsNothingAndALongStallIsNotReplayed) {
    UiTickPacer pacer;
    EXPECT_EQ(UiPacerDue(pacer, 1999), 0u);
    EXPECT_EQ(UiPacerDue(pacer, 2000), 1u);
    EXPECT_EQ(UiPacerDue(pacer, 2500), 0u);
    uint64_t burst = 0;
    const uint64_t stalled = 10'000'000;  // ten seconds without a wake-up
    for (uint64_t t = stalled; t < stalled + 200'000; t += 2000) {
        burst += UiPacerDue(pacer, t);
    }
    // The stall alone spans 5000 periods. The 100 wake-ups in the loop add one period each;
    // anything beyond that comes from the capped backlog.
    EXPECT_LE(burst, UI_PACER_MAX_BACKLOG + 100);
}

TEST(TextLines, AppendContinuesAndEndsLines) {
    UiTextLines text;
    UiTextAppend(text, "CONNECT: connect 38.4 kBaud ");
    EXPECT_EQ(UiTextLineCount(text), 1);
    EXPECT_EQ(UiTextClosedLineCount(text), 0);
    UiTextAppend(text, "... ok\nnext\n\nlast");
    EXPECT_EQ(UiTextLineCount(text), 4);
    EXPECT_EQ(UiTextLine(text, 0), "CONNECT: connect 38.4 kBaud ... ok");
    EXPECT_EQ(UiTextLine(text, 2), "");
    EXPECT_EQ(UiTextLine(text, 3), "last");
    UiTextDeleteLine(text, 3);
    UiTextAppend(text, "fresh\n");
    EXPECT_EQ(UiTextLine(text, 3), "fresh");
    EXPECT_EQ(UiTextLine(text, 99), "");
    UiTextDeleteLine(text, -1);
    EXPECT_EQ(UiTextLineCount(text), 4);
}

TEST(HeadlessNumeric, HoldsItsRangeAsTheGuiSpinBoxDoes) {
    const int panel = UiLoadPanel(NumericRangePanel());
    EXPECT_EQ(UiGetCtrlInt(panel, NUMERIC_RANGED), 255);
    for (const NumericRangeCase& c : NUMERIC_RANGE_CASES) {
        UiSetCtrlInt(panel, c.control, c.set);
        EXPECT_EQ(UiGetCtrlInt(panel, c.control), c.read) << "control " << c.control << " set to " << c.set;
    }
    UiDiscardPanel(panel);
}

}  // namespace
