// The program's own start-up on the toolkit backend: terms of use, settings panel, log window, Esc.

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "gui_program.h"
#include "records/rec_user_data.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"

TEST(GuiShell, StartUpTermsSettingsAndLog) {
    static char program[] = "tessaron";
    static char* argv[] = {program, nullptr};
    int argc = 1;
    ASSERT_EQ(ShellStartUp(argc, argv, false), SHELL_STARTED);

    // Terms first, over a dimmed main panel.
    EXPECT_TRUE(UiIsPanelVisible(ShellPanelMain()));
    EXPECT_TRUE(UiIsPanelDimmed(ShellPanelMain()));
    EXPECT_TRUE(UiIsPanelVisible(ShellPanelIntro()));
    EXPECT_EQ(UiGetPanelTitle(ShellPanelMain()), "Quendrix | OMBR - Tessaron   Rev. SW0077-07");
    EXPECT_EQ(UiTextBoxLine(ShellPanelIntro(), TXT_INTRO, 0), "Quendrix | OMBR");
    EXPECT_EQ(
        UiTextBoxLine(ShellPanelIntro(), TXT_INTRO, UiTextBoxLineCount(ShellPanelIntro(), TXT_INTRO) - 1),
        "Press DO NOT ACCEPT to exit program.");
    EXPECT_TRUE(UiIsCtrlDimmed(ShellPanelMain(), CMD_FLASH_ALL));
    UiOperatorClick(ShellPanelMain(), CMD_SETTINGS);
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings())) << "the main panel takes no input yet";

    const int intro = ShellPanelIntro();
    UiOperatorClick(intro, INTRO_CMD_ACCEPT);
    EXPECT_FALSE(UiIsPanelVisible(intro));
    EXPECT_EQ(UiGetPanelTitle(intro), "") << "the terms panel is gone";
    EXPECT_FALSE(UiIsPanelDimmed(ShellPanelMain()));

    // Settings: shown with the defaults, 19 200 baud chosen, confirmed.
    UiOperatorClick(ShellPanelMain(), CMD_SETTINGS);
    ASSERT_TRUE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), NUM_TIME4), 2000);
    EXPECT_EQ(UiGetCtrlString(ShellPanelSettings(), NUM_TIME4), "2000");
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 3);
    UiOperatorKey(ShellPanelSettings(), RING_BAUD, "Up");
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 2);
    UiOperatorClick(ShellPanelSettings(), CMD_SETT_OK);
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(RecSettings().ubOptions & OPT_BAUD_MASK, OPT_BAUD_19200);

    // The start-up lines are in the log window, after the settings file's report.
    int first = 0;
    const int lines = UiTextBoxLineCount(ShellPanelMain(), TXT_LOG);
    while (first < lines && UiTextBoxLine(ShellPanelMain(), TXT_LOG, first) != "Software Rev. SW0077-07") {
        ++first;
    }
    ASSERT_LT(first + 4, lines);
    EXPECT_EQ(UiTextBoxLine(ShellPanelMain(), TXT_LOG, first + 1).rfind("Date: ", 0), 0u);
    EXPECT_EQ(UiTextBoxLine(ShellPanelMain(), TXT_LOG, first + 2).rfind("Time: ", 0), 0u);
    EXPECT_EQ(UiTextBoxLine(ShellPanelMain(), TXT_LOG, first + 3).rfind("Operating system: ", 0), 0u);
    EXPECT_EQ(UiTextBoxLine(ShellPanelMain(), TXT_LOG, first + 4), "");

    // Esc on the main panel asks a running connect to give up.
    ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ABORT);
    UiOperatorKey(ShellPanelMain(), TXT_LOG, "Esc");
    EXPECT_TRUE(ubMcFlag[1] & MCF_ABORT);

    // The exit button ends the event loop (not connected: no reset question).
    GuiSoonInEventLoop([] { UiOperatorClick(ShellPanelMain(), CMD_EXIT); });
    EXPECT_EQ(UiRunUserInterface(), 0);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    GuiEndProgram();
}
