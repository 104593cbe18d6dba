// Headless backend of the UI services: controls are kept in memory, so the program runs and is
// tested without a display. The event loop and the timers are the backend's own
// (ui_headless_loop.h).

#include "ui/headless/ui_headless.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "platform/program_path.h"
#include "ui/headless/ui_headless_loop.h"
#include "ui/ui.h"
#include "ui/ui_textbox.h"
#include "ui/ui_tick_clock.h"
#include "ui/ui_tick_pacer.h"

namespace {

struct HeadlessCtrl {
    UiCtrlResource resource;
    bool dimmed = false;
    int value = 0;
    UiProgressState progress = UI_PROGRESS_IDLE;
    uint32_t background = UI_RGB_WHITE;
    std::string text;
    UiTextLines lines;
    std::map<std::pair<int, int>, std::string> cells;
    std::map<std::pair<int, int>, uint32_t> colors;
    std::map<int, std::string> rowLabels;
    int rowCount = 0;
    UiLineStyler styler = nullptr;
    std::shared_ptr<HeadlessTimer> ticks;  // a timer's wake-ups
    uint64_t originUs = 0;                 // of the pacer (catch-up timers)
    UiTickPacer pacer;
};

struct HeadlessPanel {
    UiPanelResource resource;
    bool visible = false;
    bool dimmed = false;
    std::string title;
    UiRect geometry;
    std::map<int, HeadlessCtrl> controls;
    std::vector<int> timerOrder;
};

struct HeadlessState {
    std::map<int, HeadlessPanel> panels;
    int nextHandle = 1;
    bool echo = true;
    void (*beforeEcho)() = nullptr;
    int confirmAnswer = 0;
    int fileResult = 0;
    std::string filePath;
    std::string projectDir;
    std::vector<UiHeadlessPopup> popups;
    bool quitRequested = false;
    bool waitCursor = false;
    bool inTick = false;
};

HeadlessState& Headless() {
    static HeadlessState state;
    return state;
}

HeadlessPanel* HeadlessFindPanel(int panel) {
    auto it = Headless().panels.find(panel);
    return it == Headless().panels.end() ? nullptr : &it->second;
}

HeadlessCtrl* HeadlessFind(int panel, int control) {
    HeadlessPanel* p = HeadlessFindPanel(panel);
    if (p == nullptr) {
        return nullptr;
    }
    auto it = p->controls.find(control);
    return it == p->controls.end() ? nullptr : &it->second;
}

// A numeric holds only values of its range, as the GUI's spin box does: a value outside it is
// taken as the nearest end. A numeric without a range (maximum not above minimum) takes any.
int HeadlessClamp(const UiCtrlResource& resource, int value) {
    if (resource.kind != UI_CTRL_NUMERIC || resource.maximum <= resource.minimum) {
        return value;
    }
    return value < resource.minimum ? resource.minimum : value > resource.maximum ? resource.maximum : value;
}

void HeadlessFireTimer(int panel, HeadlessCtrl& ctrl) {
    if (ctrl.resource.callback != nullptr) {
        ctrl.resource.callback(panel, ctrl.resource.id, EVENT_TIMER_TICK, nullptr, 0, 0);
    }
}

// One wake-up of a timer in real time: the main timer runs the ticks it owes, others run once.
void HeadlessTimerWake(int panel, int control) {
    HeadlessState& s = Headless();
    HeadlessCtrl* ctrl = HeadlessFind(panel, control);
    if (ctrl == nullptr || s.inTick) {
        return;
    }
    s.inTick = true;
    uint32_t due = 1;
    if (ctrl->resource.catchUp) {
        due = UiPacerDue(ctrl->pacer, UiTickSourceNowUs() - ctrl->originUs);
    }
    for (uint32_t i = 0; i < due && !s.quitRequested; ++i) {
        // Looked up again on every tick: a callback may discard the panel.
        ctrl = HeadlessFind(panel, control);
        if (ctrl == nullptr) {
            break;
        }
        HeadlessFireTimer(panel, *ctrl);
    }
    s.inTick = false;
}

// Ticks are owed from the start; the pacer's periods are centred on the wake-ups' grid.
void HeadlessStartTimer(int panel, HeadlessCtrl& ctrl) {
    if (!HeadlessLoopReady()) {
        return;  // no event loop: the owner steps the timers itself
    }
    const int intervalMs = ctrl.resource.intervalMs > 0 ? ctrl.resource.intervalMs : 1;
    const int control = ctrl.resource.id;
    ctrl.pacer.uqPeriodUs = static_cast<uint64_t>(intervalMs) * 1000u;
    ctrl.originUs = UiTickSourcePacerOrigin(UiTickSourceNowUs(), intervalMs);
    ctrl.ticks = HeadlessTimerStart(intervalMs, [panel, control] { HeadlessTimerWake(panel, control); });
}

bool HeadlessIsLog(const HeadlessCtrl& ctrl) {
    return ctrl.resource.name == "TXT_LOG";
}

void HeadlessEchoClosedLines(HeadlessCtrl& ctrl, int before) {
    if (!Headless().echo || !HeadlessIsLog(ctrl)) {
        return;
    }
    const int closed = UiTextClosedLineCount(ctrl.lines);
    if (closed > before && Headless().beforeEcho != nullptr) {
        Headless().beforeEcho();
    }
    for (int i = before; i < closed; ++i) {
        std::fputs(ctrl.lines.lines[static_cast<std::size_t>(i)].c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

}  // namespace

int UiInit(int&, char**) {
    HeadlessLoopInit();
    return 0;
}

int UiRunUserInterface() {
    HeadlessState& s = Headless();
    if (s.quitRequested || !HeadlessLoopReady()) {
        s.quitRequested = false;
        return 0;
    }
    const int result = HeadlessLoopRun();
    // The headless front end runs the loop once per command; each run ends with its own quit.
    s.quitRequested = false;
    return result;
}

void UiQuitUserInterface() {
    Headless().quitRequested = true;
    HeadlessLoopQuit();
}

int UiCheckForDuplicateAppInstance(bool, bool& otherRunning) {
    otherRunning = false;
    return 0;
}

std::string UiGetPanelPlace(int panel) {
    const UiRect g = UiGetPanelGeometry(panel);
    return std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.width) + "," +
           std::to_string(g.height);
}

bool UiSetPanelPlace(int panel, const std::string& place) {
    UiRect g;
    if (std::sscanf(place.c_str(), "%d,%d,%d,%d", &g.x, &g.y, &g.width, &g.height) != 4) {
        return false;
    }
    UiSetPanelGeometry(panel, g);
    return true;
}

// Headless, nothing tells the system to the operator.
std::string UiSystemName() {
    return std::string();
}

std::string UiGetProjectDir() {
    HeadlessState& s = Headless();
    if (!s.projectDir.empty()) {
        return s.projectDir;
    }
    const std::filesystem::path program = PlatformProgramPath();
    if (program.empty()) {
        return ".";
    }
    const std::u8string folder = program.parent_path().u8string();
    return std::string(folder.begin(), folder.end());
}

int UiLoadPanel(const UiPanelResource& resource) {
    HeadlessState& s = Headless();
    const int handle = s.nextHandle++;
    HeadlessPanel& panel = s.panels[handle];
    panel.resource = resource;
    panel.title = resource.title;
    panel.geometry = {0, 0, resource.width, resource.height};
    for (const UiCtrlResource& c : resource.controls) {
        if (c.id == 0) {
            continue;  // decoration without an id
        }
        HeadlessCtrl& ctrl = panel.controls[c.id];
        ctrl.resource = c;
        ctrl.value = HeadlessClamp(c, c.initial);
        ctrl.text = c.initialText;
        ctrl.rowCount = c.rows;
        if (c.kind == UI_CTRL_TIMER) {
            panel.timerOrder.push_back(c.id);
        }
    }
    for (int id : panel.timerOrder) {
        HeadlessStartTimer(handle, panel.controls[id]);
    }
    return handle;
}

void UiDisplayPanel(int panel) {
    if (HeadlessPanel* p = HeadlessFindPanel(panel)) {
        p->visible = true;
    }
}

void UiHidePanel(int panel) {
    if (HeadlessPanel* p = HeadlessFindPanel(panel)) {
        p->visible = false;
    }
}

void UiDiscardPanel(int panel) {
    Headless().panels.erase(panel);
}

bool UiIsPanelVisible(int panel) {
    const HeadlessPanel* p = HeadlessFindPanel(panel);
    return p != nullptr && p->visible;
}

void UiSetPanelTitle(int panel, const std::string& title) {
    if (HeadlessPanel* p = HeadlessFindPanel(panel)) {
        p->title = title;
    }
}

std::string UiGetPanelTitle(int panel) {
    const HeadlessPanel* p = HeadlessFindPanel(panel);
    return p != nullptr ? p->title : std::string();
}

// No screen here: a panel keeps the place it is given, kept to its minimum size.
UiRect UiGetPanelGeometry(int panel) {
    const HeadlessPanel* p = HeadlessFindPanel(panel);
    return p != nullptr ? p->geometry : UiRect{};
}

void UiSetPanelGeometry(int panel, const UiRect& rect) {
    HeadlessPanel* p = HeadlessFindPanel(panel);
    if (p == nullptr || rect.width <= 0 || rect.height <= 0) {
        return;
    }
    p->geometry = rect;
    p->geometry.width = std::max(rect.width, p->resource.minWidth);
    p->geometry.height = std::max(rect.height, p->resource.minHeight);
}

void UiSetPanelDimmed(int panel, bool dimmed) {
    if (HeadlessPanel* p = HeadlessFindPanel(panel)) {
        p->dimmed = dimmed;
    }
}

bool UiIsPanelDimmed(int panel) {
    const HeadlessPanel* p = HeadlessFindPanel(panel);
    return p != nullptr && p->dimmed;
}

void UiSetCtrlDimmed(int panel, int control, bool dimmed) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        c->dimmed = dimmed;
    }
}

bool UiIsCtrlDimmed(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr && c->dimmed;
}

void UiSetCtrlInt(int panel, int control, int value) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        c->value = HeadlessClamp(c->resource, value);
    }
}

int UiGetCtrlInt(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? c->value : 0;
}

void UiSetCtrlString(int panel, int control, const std::string& text) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        c->text = text;
    }
}

std::string UiGetCtrlString(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? c->text : std::string();
}

void UiSetCtrlBackground(int panel, int control, uint32_t rgb) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        c->background = rgb;
    }
}

uint32_t UiGetCtrlBackground(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? c->background : UI_RGB_WHITE;
}

void UiSetPanelOwner(int, int) {}  // no windows to keep in front

void UiSetCtrlTooltip(int panel, int control, const std::string& text) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        c->resource.tooltip = text;
    }
}

void UiSetProgressState(int panel, int control, UiProgressState state) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control);
        c != nullptr && c->resource.kind == UI_CTRL_PROGRESS) {
        c->progress = state;
    }
}

UiProgressState UiGetProgressState(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? c->progress : UI_PROGRESS_IDLE;
}

void UiSetActiveCtrl(int, int) {}

void UiSetRingItemLabel(int panel, int control, int value, const std::string& label) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        for (UiRingItem& item : c->resource.items) {
            if (item.value == value) {
                item.label = label;
            }
        }
    }
}

void UiSetRingItems(int panel, int control, const std::vector<UiRingItem>& items) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control); c != nullptr && c->resource.kind == UI_CTRL_RING) {
        c->resource.items = items;
        c->value = items.empty() ? 0 : items.front().value;
    }
}

void UiTextBoxAppend(int panel, int control, const std::string& text) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        const int before = UiTextClosedLineCount(c->lines);
        UiTextAppend(c->lines, text);
        HeadlessEchoClosedLines(*c, before);
    }
}

void UiTextBoxClear(int panel, int control) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        c->lines = UiTextLines{};
    }
}

int UiTextBoxLineCount(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? UiTextLineCount(c->lines) : 0;
}

std::string UiTextBoxLine(int panel, int control, int index) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? UiTextLine(c->lines, index) : std::string();
}

void UiTextBoxDeleteLine(int panel, int control, int index) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        UiTextDeleteLine(c->lines, index);
    }
}

bool UiTextBoxLineOpen(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr && c->lines.open;
}

// A text box shows as many lines as its height holds at 16 pixels a line.
int UiTextBoxVisibleLineCount(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? std::max(1, c->resource.height / 16) : 0;
}

void UiTextBoxSetStyler(int panel, int control, UiLineStyler styler) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        c->styler = styler;
    }
}

// Headless text has no drawing: the style is worked out from the line when asked for.
UiLineStyle UiTextBoxLineStyle(int panel, int control, int index) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    if (c == nullptr || c->styler == nullptr || index < 0 || index >= UiTextLineCount(c->lines)) {
        return UI_LINE_NORMAL;
    }
    return c->styler(UiTextLine(c->lines, index));
}

void UiTableSetCell(int panel, int control, int column, int row, const std::string& text) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        if (row >= 1 && row <= c->rowCount && column >= 1 &&
            column <= static_cast<int>(c->resource.columns.size())) {
            c->cells[{column, row}] = text;
        }
    }
}

std::string UiTableGetCell(int panel, int control, int column, int row) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    if (c == nullptr) {
        return {};
    }
    auto it = c->cells.find({column, row});
    return it == c->cells.end() ? std::string() : it->second;
}

void UiTableSetCellColor(int panel, int control, int column, int row, uint32_t rgb) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        if (row >= 1 && row <= c->rowCount) {
            c->colors[{column, row}] = rgb;
        }
    }
}

uint32_t UiTableGetCellColor(int panel, int control, int column, int row) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    if (c == nullptr) {
        return UI_RGB_WHITE;
    }
    auto it = c->colors.find({column, row});
    return it == c->colors.end() ? UI_RGB_WHITE : it->second;
}

void UiTableSetRowLabel(int panel, int control, int row, const std::string& label) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        if (row >= 1 && row <= c->rowCount) {
            c->rowLabels[row] = label;
        }
    }
}

std::string UiTableGetRowLabel(int panel, int control, int row) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    if (c == nullptr) {
        return {};
    }
    auto it = c->rowLabels.find(row);
    return it == c->rowLabels.end() ? std::string() : it->second;
}

void UiTableAppendRow(int panel, int control) {
    if (HeadlessCtrl* c = HeadlessFind(panel, control)) {
        ++c->rowCount;
    }
}

int UiTableRowCount(int panel, int control) {
    const HeadlessCtrl* c = HeadlessFind(panel, control);
    return c != nullptr ? c->rowCount : 0;
}

int UiMessagePopup(const std::string& title, const std::string& text) {
    HeadlessState& s = Headless();
    s.popups.push_back({title, text, false});
    if (s.echo) {
        std::printf("[%s] %s\n", title.c_str(), text.c_str());
        std::fflush(stdout);
    }
    return 0;
}

// The policy's answer: 1 yes, 0 no, 2 cancel.
int UiYesNoCancelPopup(const std::string& title, const std::string& text) {
    HeadlessState& s = Headless();
    s.popups.push_back({title, text, true});
    const int answer = s.confirmAnswer == 1   ? UI_ANSWER_YES
                       : s.confirmAnswer == 2 ? UI_ANSWER_CANCEL
                                              : UI_ANSWER_NO;
    if (s.echo) {
        std::printf("[%s] %s %s\n", title.c_str(), text.c_str(),
                    answer == UI_ANSWER_YES  ? "yes"
                    : answer == UI_ANSWER_NO ? "no"
                                             : "cancel");
        std::fflush(stdout);
    }
    return answer;
}

int UiConfirmPopup(const std::string& title, const std::string& text) {
    HeadlessState& s = Headless();
    s.popups.push_back({title, text, true});
    if (s.echo) {
        std::printf("[%s] %s %s\n", title.c_str(), text.c_str(), s.confirmAnswer == 1 ? "yes" : "no");
        std::fflush(stdout);
    }
    return s.confirmAnswer == 1 ? 1 : 0;
}

int UiFileSelectPopup(const UiFileSelect&, std::string& path) {
    HeadlessState& s = Headless();
    if (s.fileResult > 0) {
        path = s.filePath;
    }
    return s.fileResult;
}

void UiSetWaitCursor(bool on) {
    Headless().waitCursor = on;
}

bool UiGetWaitCursor() {
    return Headless().waitCursor;
}

int UiFireCtrlEvent(int panel, int control, int event, int eventData1, int eventData2) {
    HeadlessCtrl* c = HeadlessFind(panel, control);
    if (c == nullptr || c->resource.callback == nullptr) {
        return 0;
    }
    return c->resource.callback(panel, control, event, nullptr, eventData1, eventData2);
}

int UiFirePanelEvent(int panel, int event, int eventData1, int eventData2) {
    HeadlessPanel* p = HeadlessFindPanel(panel);
    if (p == nullptr || p->resource.callback == nullptr) {
        return 0;
    }
    return p->resource.callback(panel, event, nullptr, eventData1, eventData2);
}

bool UiFireDrop(int panel, const std::vector<std::string>& paths) {
    HeadlessPanel* p = HeadlessFindPanel(panel);
    if (p == nullptr || p->resource.drop == nullptr) {
        return false;
    }
    p->resource.drop(panel, paths);
    return true;
}

void UiHeadlessReset() {
    HeadlessState& s = Headless();
    s.panels.clear();
    s.nextHandle = 1;
    s.confirmAnswer = 0;
    s.fileResult = 0;
    s.filePath.clear();
    s.projectDir.clear();
    s.popups.clear();
    s.quitRequested = false;
    s.waitCursor = false;
}

void UiHeadlessSetEcho(bool toStdout) {
    Headless().echo = toStdout;
}

void UiHeadlessSetBeforeEcho(void (*beforeEcho)()) {
    Headless().beforeEcho = beforeEcho;
}

void UiHeadlessSetConfirmAnswer(int answer) {
    Headless().confirmAnswer = answer;
}

void UiHeadlessSetFileSelection(int result, const std::string& path) {
    Headless().fileResult = result;
    Headless().filePath = path;
}

void UiHeadlessSetProjectDir(const std::string& dir) {
    Headless().projectDir = dir;
}

const std::vector<UiHeadlessPopup>& UiHeadlessPopups() {
    return Headless().popups;
}

bool UiHeadlessQuitRequested() {
    return Headless().quitRequested;
}

int UiHeadlessPanelByResource(int resourceId) {
    for (const auto& [handle, panel] : Headless().panels) {
        if (panel.resource.resourceId == resourceId) {
            return handle;
        }
    }
    return -1;
}

void UiHeadlessStepTimers() {
    HeadlessState& s = Headless();
    std::vector<std::pair<int, int>> timers;
    for (const auto& [handle, panel] : s.panels) {
        for (int id : panel.timerOrder) {
            timers.emplace_back(handle, id);
        }
    }
    for (const auto& [handle, id] : timers) {
        if (HeadlessCtrl* c = HeadlessFind(handle, id)) {
            HeadlessFireTimer(handle, *c);
        }
    }
}

void UiHeadlessFlushEcho() {
    HeadlessState& s = Headless();
    if (!s.echo) {
        return;
    }
    for (auto& [handle, panel] : s.panels) {
        for (auto& [id, ctrl] : panel.controls) {
            if (HeadlessIsLog(ctrl) && ctrl.lines.open) {
                std::fputs(ctrl.lines.lines.back().c_str(), stdout);
                std::fputc('\n', stdout);
                ctrl.lines.open = false;
            }
        }
    }
    std::fflush(stdout);
}
