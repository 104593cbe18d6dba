// The toolkit started once for the test program (with a display: under Wine the windows need
// one), and the test panel.

#include "ui_win32/ui_win32_support.h"

#include "ui/win32/ui_win32_internal.h"

namespace {

class Win32Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static, so that whatever the toolkit keeps of these pointers stays valid after SetUp
        // returns.
        static int argc = 1;
        static char name[] = "test_ui_win32";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(UiInit(argc, argv), 0) << "the Win32 toolkit did not start (no display?)";
        // Keep the tests away from a program that the same user runs meanwhile.
        UiWin32SetInstanceName(L"tessaron-test-" + std::to_wstring(GetCurrentProcessId()));
    }
};

::testing::Environment* const win32Environment = ::testing::AddGlobalTestEnvironment(new Win32Environment);

// The label doubles as the control's name; fields not set here keep the defaults of
// UiCtrlResource.
UiCtrlResource Win32Ctrl(int id, UiCtrlKind kind, const char* label, int x, int y, int width, int height) {
    UiCtrlResource c;
    c.id = id;
    c.name = label;
    c.kind = kind;
    c.label = label;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    return c;
}

}  // namespace

// The tests depend on these numbers: the geometry test expects a width of 100 to be raised to the
// minimum of 600.
UiPanelResource Win32TestPanel() {
    UiPanelResource panel;
    panel.resourceId = 7;
    panel.title = "Backend test";
    panel.width = 640;
    panel.height = 480;
    panel.minWidth = 600;
    panel.minHeight = 440;
    panel.controls.push_back(Win32Ctrl(W32_BUTTON, UI_CTRL_BUTTON, "Press", 10, 10, 100, 28));
    panel.controls.push_back(Win32Ctrl(W32_SWITCH, UI_CTRL_SWITCH, "Check", 10, 50, 160, 24));
    UiCtrlResource log = Win32Ctrl(W32_LOG, UI_CTRL_TEXTBOX, "Log", 200, 30, 420, 200);
    log.stretch = {0, 1, 0, 1};
    panel.controls.push_back(log);
    UiCtrlResource table = Win32Ctrl(W32_TABLE, UI_CTRL_TABLE, "CPUs", 200, 260, 420, 200);
    table.columns = {"Bootloader", "Firmware"};
    table.rows = 3;
    // Leaves about 320 of the table's 420 for two columns, so "P0012-03" fits a cell and the
    // tooltip test's long text does not.
    table.rowLabelWidth = 100;
    table.stretch = {0, 1, 1, 1};
    panel.controls.push_back(table);
    return panel;
}

// Events are processed once here so that each test starts with the panel's display already
// handled.
void Win32PanelTest::SetUp() {
    panel = UiLoadPanel(Win32TestPanel());
    ASSERT_GT(panel, 0);
    UiDisplayPanel(panel);
    UiOperatorProcessEvents();
}

// Resets the whole backend, not just this panel; googletest calls it even after a failed assertion
// in SetUp.
void Win32PanelTest::TearDown() {
    UiWin32Reset();
}
