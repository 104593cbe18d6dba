// The program's own start-up on the Qt backend: terms of use, settings panel, log window, Esc.
// With TESSARON_SCREENSHOT_DIR set, the panels are also saved there as PNG files.

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "hmi/hmi_controls.h"
#include "records/rec_user_data.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"

namespace {

void GuiClick(int panel, int control) {
    auto* button = dynamic_cast<QPushButton*>(UiQtCtrlWidget(panel, control));
    ASSERT_NE(button, nullptr);
    button->click();
}

void GuiShot(int panel, const char* name) {
    const QString dir = qEnvironmentVariable("TESSARON_SCREENSHOT_DIR");
    if (!dir.isEmpty() && UiQtPanelWindow(panel) != nullptr) {
        UiQtPanelWindow(panel)->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + ".png"));
    }
}

}  // namespace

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
    GuiShot(ShellPanelMain(), "main_dimmed");
    GuiShot(ShellPanelIntro(), "intro");

    GuiClick(ShellPanelIntro(), INTRO_CMD_ACCEPT);
    EXPECT_EQ(UiQtPanelWindow(ShellPanelIntro()), nullptr);
    EXPECT_FALSE(UiIsPanelDimmed(ShellPanelMain()));

    // Settings: shown with the defaults, 19 200 baud chosen, confirmed.
    GuiClick(ShellPanelMain(), CMD_SETTINGS);
    ASSERT_TRUE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(dynamic_cast<QSpinBox*>(UiQtCtrlWidget(ShellPanelSettings(), NUM_TIME4))->value(), 2000);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 3);
    GuiShot(ShellPanelSettings(), "settings");
    QWidget* baud = UiQtCtrlWidget(ShellPanelSettings(), RING_BAUD);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(baud, &up);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 2);
    GuiClick(ShellPanelSettings(), CMD_SETT_OK);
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
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(UiQtCtrlWidget(ShellPanelMain(), TXT_LOG), &esc);
    EXPECT_TRUE(ubMcFlag[1] & MCF_ABORT);

    if (!qEnvironmentVariableIsEmpty("TESSARON_SCREENSHOT_DIR")) {
        // A connected-looking table for the picture: names, revisions, colours.
        const char* names[] = {"PWM1", "PWM2", "IO1", "COM1"};
        for (int row = 1; row <= 4; ++row) {
            UiTableSetRowLabel(ShellPanelMain(), TABLE_CPU, row, names[row - 1]);
            UiTableSetCell(ShellPanelMain(), TABLE_CPU, 1, row, "P0031-02");
            UiTableSetCell(ShellPanelMain(), TABLE_CPU, 2, row, "P0412-07");
            HmiSetTableColBootCell(ShellPanelMain(), row, HMI_COLOR_GREEN);
            HmiSetTableColFwCell(ShellPanelMain(), row, row == 3 ? HMI_COLOR_RED : HMI_COLOR_GREEN);
        }
        UiTableSetRowLabel(ShellPanelMain(), TABLE_FILE, 1, "PWM1");
        UiTableSetCell(ShellPanelMain(), TABLE_FILE, 1, 1, "P0412-08");
        UiTextBoxAppend(ShellPanelMain(), TXT_LOG,
                        "CONNECT: COM 1: 38400 baud, block mode on\nFW FLASH: CPU1 erasing..");
        UiSetCtrlInt(ShellPanelMain(), PROGRESS_RUN, 40);
        GuiShot(ShellPanelMain(), "main");
    }

    // The exit button ends the event loop (not connected: no reset question).
    QTimer::singleShot(0, [] { GuiClick(ShellPanelMain(), CMD_EXIT); });
    EXPECT_EQ(UiRunUserInterface(), 0);

    UiDiscardPanel(ShellPanelSettings());
    UiDiscardPanel(ShellPanelMain());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
