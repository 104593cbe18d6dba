// The toolkit started once for the whole test program, and the test panel.

#include "gui/gui_support.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Callbacks append what they receive to shared lists, which tests read back through GuiEvents,
// GuiEventsOf and GuiDropped. GuiTestPanel only builds a description wired to those callbacks;
// events flow once a test has loaded it. GuiSoonInEventLoop is a path of its own: it parks a
// function, loads a timer panel, and the first tick discards that panel and runs the function. The
// lists, guiWheelAnswer and guiTickHook are global and outlive a panel, so what one test leaves
// there reaches the next unless it is reset.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static storage keeps the count and the strings valid after SetUp has returned.
        static int argc = 1;
        static char name[] = "test_gui";
        static char* argv[] = {name, nullptr};
        // A fatal failure here keeps GoogleTest from running the tests at all, so none runs on a
        // toolkit that did not start.
        ASSERT_EQ(UiInit(argc, argv), 0);
    }
};

::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// One slot for the waiting function and its panel: a second request made before the first has run
// takes its place.
std::function<void()> guiSoon;
int guiSoonPanel = 0;

UiCtrlResource GuiCtrl(int id, UiCtrlKind kind, const char* label, int x, int y, int width, int height) {
    UiCtrlResource c;
    c.id = id;
    c.name = label;
    c.kind = kind;
    c.label = label;
    c.callback = GuiCtrlCallback;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    return c;
}

// Other events of the timer panel, and ticks from a panel that is no longer the waiting one, are
// ignored.
int GuiSoonCallback(int panel, int, int event, void*, int, int) {
    if (event != EVENT_TIMER_TICK || panel != guiSoonPanel) {
        return 0;
    }
    // The slot is emptied before the function runs, so the function may itself call
    // GuiSoonInEventLoop; clearing it afterwards would wipe out that new request.
    std::function<void()> what = std::move(guiSoon);
    guiSoon = nullptr;
    guiSoonPanel = 0;
    // The timer's panel goes before the call, because the function may run a nested event loop, in
    // which the 1 ms timer would otherwise keep ticking.
    UiDiscardPanel(panel);
    if (what) {
        what();
    }
    return 0;
}

}  // namespace

int guiWheelAnswer = 0;
void (*guiTickHook)(int panel, int control) = nullptr;

// Built on first use, so it does not depend on the order in which static objects are initialised.
// The reference lets a test clear the list between steps.
std::vector<GuiEvent>& GuiEvents() {
    static std::vector<GuiEvent> events;
    return events;
}

int GuiCtrlCallback(int panel, int control, int event, void*, int eventData1, int eventData2) {
    // Recorded before the hook runs, so a tick is counted even when its hook dims the timer or
    // discards the panel.
    GuiEvents().push_back({panel, control, event, eventData1, eventData2});
    if (event == EVENT_TIMER_TICK && guiTickHook != nullptr) {
        guiTickHook(panel, control);
    }
    return event == EVENT_MOUSE_WHEEL ? guiWheelAnswer : 0;
}

int GuiPanelCallback(int panel, int event, void*, int eventData1, int eventData2) {
    GuiEvents().push_back({panel, 0, event, eventData1, eventData2});
    return 0;
}

std::vector<std::vector<std::string>>& GuiDropped() {
    static std::vector<std::vector<std::string>> dropped;
    return dropped;
}

// Returns copies, so clearing GuiEvents or receiving more events leaves an earlier result
// unchanged.
std::vector<GuiEvent> GuiEventsOf(int event) {
    std::vector<GuiEvent> found;
    for (const GuiEvent& e : GuiEvents()) {
        if (e.event == event) {
            found.push_back(e);
        }
    }
    return found;
}

UiPanelResource GuiTestPanel() {
    UiPanelResource panel;
    panel.resourceId = 7;
    panel.title = "Backend test";
    panel.callback = GuiPanelCallback;
    panel.drop = [](int, const std::vector<std::string>& paths) { GuiDropped().push_back(paths); };
    panel.width = 640;
    panel.height = 480;
    panel.controls.push_back(GuiCtrl(GUI_BUTTON, UI_CTRL_BUTTON, "Press", 10, 10, 100, 28));
    UiCtrlResource numeric = GuiCtrl(GUI_NUMERIC, UI_CTRL_NUMERIC, "Number", 10, 50, 100, 26);
    numeric.minimum = 0;
    numeric.maximum = 1000;
    numeric.initial = 50;
    panel.controls.push_back(numeric);
    UiCtrlResource text = GuiCtrl(GUI_STRING, UI_CTRL_STRING, "Text", 10, 90, 100, 26);
    text.initialText = "0x12";
    panel.controls.push_back(text);
    UiCtrlResource ring = GuiCtrl(GUI_RING, UI_CTRL_RING, "Ring", 10, 130, 160, 28);
    // Values differ from positions for the last entry: "gateway" is fourth in the list but has the
    // value 100, so code that mixes up the two is noticed.
    ring.items = {{"none", 0}, {"COM1", 1}, {"COM2", 2}, {"gateway", 100}};
    panel.controls.push_back(ring);
    UiCtrlResource check = GuiCtrl(GUI_SWITCH, UI_CTRL_SWITCH, "Check", 10, 170, 160, 24);
    check.initial = 1;
    panel.controls.push_back(check);
    UiCtrlResource log = GuiCtrl(GUI_LOG, UI_CTRL_TEXTBOX, "Log", 200, 30, 420, 200);
    log.shortcut = "Ctrl+F";
    panel.controls.push_back(log);
    UiCtrlResource table = GuiCtrl(GUI_TABLE, UI_CTRL_TABLE, "CPUs", 200, 260, 420, 200);
    table.columns = {"Bootloader", "Firmware"};
    table.rows = 3;
    table.rowLabelWidth = 100;
    panel.controls.push_back(table);
    panel.controls.push_back(GuiCtrl(GUI_LABEL, UI_CTRL_LABEL, "A label", 10, 210, 160, 22));
    panel.controls.push_back(GuiCtrl(GUI_PROGRESS, UI_CTRL_PROGRESS, "Progress", 10, 260, 160, 22));
    UiCtrlResource mainTimer = GuiCtrl(GUI_MAIN_TIMER, UI_CTRL_TIMER, "", 0, 0, 0, 0);
    // With catchUp, a late wake-up runs several ticks: woken at 4 ms and next at 10 ms, this timer
    // runs the three it owes. The text timer below leaves catchUp alone and ticks once per
    // wake-up.
    mainTimer.intervalMs = 2;
    mainTimer.catchUp = true;
    panel.controls.push_back(mainTimer);
    UiCtrlResource textTimer = GuiCtrl(GUI_TEXT_TIMER, UI_CTRL_TIMER, "", 0, 0, 0, 0);
    textTimer.intervalMs = 4;
    panel.controls.push_back(textTimer);
    UiCtrlResource keyed = GuiCtrl(GUI_KEYED, UI_CTRL_BUTTON, "Open", 10, 330, 100, 28);
    keyed.shortcut = "Ctrl+O";
    panel.controls.push_back(keyed);
    // Pushed twice below, so the panel holds two controls with id 0 and the same name; loading has
    // to accept that, and a missing callback too.
    UiCtrlResource caption = GuiCtrl(0, UI_CTRL_LABEL, "Caption", 10, 300, 160, 22);
    caption.callback = nullptr;
    panel.controls.push_back(caption);
    panel.controls.push_back(caption);
    return panel;
}

void GuiAnswerNextPopup(const std::string& reply, UiPopupSeen* seen) {
    // The reply is copied into the handler, but seen is kept as a plain pointer, so its target
    // must live until the pop-up has appeared.
    UiOperatorAnswerNextPopup([reply, seen](const UiPopupSeen& popup) {
        if (seen != nullptr) {
            *seen = popup;
        }
        return reply;
    });
}

void GuiSoonInEventLoop(std::function<void()> what) {
    UiPanelResource resource;
    resource.title = "Soon";
    UiCtrlResource timer;
    timer.id = 1;
    timer.name = "SOON_TIMER";
    timer.kind = UI_CTRL_TIMER;
    timer.callback = GuiSoonCallback;
    timer.intervalMs = 1;
    resource.controls.push_back(timer);
    guiSoon = std::move(what);
    // The handle is known only after loading; until it is stored, GuiSoonCallback turns away any
    // tick of this panel.
    guiSoonPanel = UiLoadPanel(resource);
    ASSERT_GT(guiSoonPanel, 0);
}
