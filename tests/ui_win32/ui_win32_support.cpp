// The toolkit started once for the test program (with a display: under Wine the windows need
// one), and the test panel.

#include "ui_win32/ui_win32_support.h"

#include "ui/win32/ui_win32_internal.h"

namespace {

class Win32Environment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_ui_win32";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(UiInit(argc, argv), 0) << "the Win32 toolkit did not start (no display?)";
        // Keep the tests away from a program that the same user runs meanwhile.
        UiWin32SetInstanceName(L"tessaron-test-" + std::to_wstring(GetCurrentProcessId()));
    }
};

::testing::Environment* const win32Environment = ::testing::AddGlobalTestEnvironment(new Win32Environment);

int Win32CtrlCallback(int panel, int control, int event, void*, int eventData1, int eventData2) {
    Win32Events().push_back({panel, control, event, eventData1, eventData2});
    return event == EVENT_MOUSE_WHEEL ? win32WheelAnswer : 0;
}

int Win32PanelCallback(int panel, int event, void*, int eventData1, int eventData2) {
    Win32Events().push_back({panel, 0, event, eventData1, eventData2});
    return 0;
}

void Win32Drop(int, const std::vector<std::string>& paths) {
    win32Dropped.push_back(paths);
}

UiCtrlResource Win32Ctrl(int id, UiCtrlKind kind, const char* label, int x, int y, int width, int height) {
    UiCtrlResource c;
    c.id = id;
    c.name = label;
    c.kind = kind;
    c.label = label;
    c.callback = Win32CtrlCallback;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.tooltip = std::string("Tooltip of ") + label;
    return c;
}

}  // namespace

int win32WheelAnswer = 0;
std::vector<std::vector<std::string>> win32Dropped;

std::vector<Win32Event>& Win32Events() {
    static std::vector<Win32Event> events;
    return events;
}

std::vector<Win32Event> Win32EventsOf(int event) {
    std::vector<Win32Event> found;
    for (const Win32Event& e : Win32Events()) {
        if (e.event == event) {
            found.push_back(e);
        }
    }
    return found;
}

UiPanelResource Win32TestPanel() {
    UiPanelResource panel;
    panel.resourceId = 7;
    panel.title = "Backend test";
    panel.callback = Win32PanelCallback;
    panel.drop = Win32Drop;
    panel.width = 640;
    panel.height = 480;
    panel.minWidth = 600;
    panel.minHeight = 440;
    panel.controls.push_back(Win32Ctrl(W32_BUTTON, UI_CTRL_BUTTON, "Press", 10, 10, 100, 28));
    UiCtrlResource numeric = Win32Ctrl(W32_NUMERIC, UI_CTRL_NUMERIC, "Number", 10, 50, 100, 26);
    numeric.minimum = 0;
    numeric.maximum = 1000;
    numeric.initial = 50;
    panel.controls.push_back(numeric);
    UiCtrlResource text = Win32Ctrl(W32_STRING, UI_CTRL_STRING, "Text", 10, 90, 100, 26);
    text.initialText = "0x12";
    panel.controls.push_back(text);
    UiCtrlResource ring = Win32Ctrl(W32_RING, UI_CTRL_RING, "Ring", 10, 130, 160, 28);
    ring.items = {{"none", 0}, {"COM1", 1}, {"COM2", 2}, {"gateway", 100}};
    panel.controls.push_back(ring);
    UiCtrlResource check = Win32Ctrl(W32_SWITCH, UI_CTRL_SWITCH, "Check", 10, 170, 160, 24);
    check.initial = 1;
    panel.controls.push_back(check);
    UiCtrlResource log = Win32Ctrl(W32_LOG, UI_CTRL_TEXTBOX, "Log", 200, 30, 420, 200);
    log.shortcut = "Ctrl+F";
    log.stretch = {0, 1, 0, 1};
    panel.controls.push_back(log);
    UiCtrlResource table = Win32Ctrl(W32_TABLE, UI_CTRL_TABLE, "CPUs", 200, 260, 420, 200);
    table.columns = {"Bootloader", "Firmware"};
    table.rows = 3;
    table.rowLabelWidth = 100;
    table.stretch = {0, 1, 1, 1};
    panel.controls.push_back(table);
    panel.controls.push_back(Win32Ctrl(W32_LABEL, UI_CTRL_LABEL, "A label", 10, 210, 160, 22));
    panel.controls.push_back(Win32Ctrl(W32_PROGRESS, UI_CTRL_PROGRESS, "Progress", 10, 260, 160, 22));
    UiCtrlResource mainTimer = Win32Ctrl(W32_MAIN_TIMER, UI_CTRL_TIMER, "", 0, 0, 0, 0);
    mainTimer.intervalMs = 2;
    mainTimer.catchUp = true;
    panel.controls.push_back(mainTimer);
    UiCtrlResource textTimer = Win32Ctrl(W32_TEXT_TIMER, UI_CTRL_TIMER, "", 0, 0, 0, 0);
    textTimer.intervalMs = 4;
    panel.controls.push_back(textTimer);
    UiCtrlResource keyed = Win32Ctrl(W32_KEYED, UI_CTRL_BUTTON, "Open", 10, 300, 100, 28);
    keyed.shortcut = "Ctrl+O";
    panel.controls.push_back(keyed);
    UiCtrlResource caption = Win32Ctrl(0, UI_CTRL_LABEL, "Caption", 10, 340, 160, 22);
    caption.callback = nullptr;
    panel.controls.push_back(caption);
    panel.controls.push_back(caption);
    return panel;
}

// The timers are dimmed: the tests give their wake-ups by hand, and a tick from the real clock
// would only add events.
void Win32PanelTest::SetUp() {
    Win32Events().clear();
    win32WheelAnswer = 0;
    win32Dropped.clear();
    panel = UiLoadPanel(Win32TestPanel());
    ASSERT_GT(panel, 0);
    UiSetCtrlDimmed(panel, W32_MAIN_TIMER, true);
    UiSetCtrlDimmed(panel, W32_TEXT_TIMER, true);
    UiDisplayPanel(panel);
    UiOperatorProcessEvents();
    Win32Events().clear();
}

void Win32PanelTest::TearDown() {
    UiWin32Reset();
}
