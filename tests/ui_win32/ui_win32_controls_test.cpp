// What only the Win32 backend has to show of its controls and run-time; the behaviour every
// backend shares is tested through the UI port in tests/gui.

#include "ui/win32/ui_win32_internal.h"
#include "ui_win32/ui_win32_support.h"

// A button's '&' would mark its key letter: it is doubled in the window, and shown as written.
TEST_F(Win32PanelTest, AnAmpersandInAButtonIsShownNotAKey) {
    UiSetCtrlString(panel, W32_BUTTON, "Save & quit");
    EXPECT_EQ(UiGetCtrlString(panel, W32_BUTTON), "Save & quit");
    EXPECT_EQ(UiWin32WindowText(UiWin32CtrlFind(panel, W32_BUTTON)->hwnd), "Save && quit");
    UiSetCtrlString(panel, W32_SWITCH, "A && B");
    EXPECT_EQ(UiGetCtrlString(panel, W32_SWITCH), "A && B");
    EXPECT_EQ(UiWin32WindowText(UiWin32CtrlFind(panel, W32_SWITCH)->hwnd), "A &&&& B");
}

TEST(Win32Runtime, TheSystemAndTheProgramsFolderAreNamed) {
    EXPECT_FALSE(UiGetProjectDir().empty());
    EXPECT_NE(UiSystemName().find("Windows"), std::string::npos) << UiSystemName();
}
