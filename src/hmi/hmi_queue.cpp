#include "hmi/hmi_queue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hmi/hmi_controls.h"
#include "hmi/hmi_internal.h"
#include "hmi/hmi_progress.h"
#include "ui/ui.h"

HiTxtEntry HiTxtQueue[HI_QUEUE_SIZE];
uint16_t ubHiQueueCounter;
uint16_t ubHiQueueCounterIn;
uint16_t ubHiQueueCounterOut;
uint8_t ubHiFlag;
uint8_t ubHiTxtBoxPrio;

namespace {

constexpr uint8_t HI_PRIO_OWN_LINE_ENDS = 128;

// The activities' own line openings. A text that begins with one starts a line of its own, so
// an error never runs on behind a row of progress dots ("Block   0: ." or "BOOT UPDATE: .") or
// behind a line that waits for its "... ok"; continuations such as " Done\n" carry no prefix.
constexpr const char* HI_LINE_PREFIXES[] = {
    "CONNECT: ", "CONNECT UDP: ", "FW OPEN: ", "FW FLASH: ", "BOOT UPDATE: ", "TARGET RESET: "};

bool HmiOpensALine(const char* text) {
    for (const char* prefix : HI_LINE_PREFIXES) {
        if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

uint16_t HmiNextPosition(uint16_t position) {
    return position == HI_QUEUE_SIZE - 1 ? 0 : static_cast<uint16_t>(position + 1);
}

// Stores a text at the write position; the caller has applied the filter.
void HmiQueueStore(const char* text, uint8_t prio, uint16_t panel, uint16_t control, uint8_t column,
                   uint8_t row) {
    if (ubHiFlag & HI_QUEUE_FULL) {
        return;
    }
    HiTxtEntry& entry = HiTxtQueue[ubHiQueueCounterIn];
    std::snprintf(entry.chText, sizeof(entry.chText), "%s", text != nullptr ? text : "");
    entry.ubPrio = prio;
    entry.uwPanel = panel;
    entry.uwCtrl = control;
    entry.ubColumn = column;
    entry.ubRow = row;
    if (++ubHiQueueCounter == HI_QUEUE_SIZE) {
        ubHiFlag |= HI_QUEUE_FULL;
    }
    ubHiQueueCounterIn = HmiNextPosition(ubHiQueueCounterIn);
}

}  // namespace

void HmiInit() {
    ubHiFlag = 0;
    ubHiQueueCounter = 0;
    ubHiQueueCounterIn = 0;
    ubHiQueueCounterOut = 0;
    uwHiBlinkCounter = 0;
    HmiProgressClear();
    for (HiTxtEntry& entry : HiTxtQueue) {
        std::memset(entry.chText, 0, sizeof(entry.chText));
        entry.ubPrio = 0;
        entry.uwPanel = 0;
    }
}

void HmiLogWindowOut(const char* text, uint16_t panel, uint8_t prio, uint16_t control) {
    if (ubHiTxtBoxPrio != HI_PRIO_ALL && prio != 0 && (ubHiTxtBoxPrio & prio) == 0) {
        return;
    }
    HmiQueueStore(text, prio, panel, control, 0, 0);
}

void HmiTableOut(const char* text, uint16_t panel, uint16_t control, uint8_t column, uint8_t row) {
    HmiQueueStore(text, 0, panel, control, column, row);
}

void HmiGetQueue() {
    if (ubHiQueueCounter == 0) {
        return;
    }
    HiTxtEntry& entry = HiTxtQueue[ubHiQueueCounterOut];
    char text[HI_TEXT_SIZE];
    std::memcpy(text, entry.chText, sizeof(text));
    const uint8_t prio = entry.ubPrio;
    const uint16_t panel = entry.uwPanel;
    const uint16_t control = entry.uwCtrl;
    const uint8_t column = entry.ubColumn;
    const uint8_t row = entry.ubRow;
    std::memset(entry.chText, 0, sizeof(entry.chText));
    entry.ubPrio = 0;
    entry.uwPanel = 0;
    --ubHiQueueCounter;
    ubHiFlag &= static_cast<uint8_t>(~HI_QUEUE_FULL);
    ubHiQueueCounterOut = HmiNextPosition(ubHiQueueCounterOut);

    if (control == HmiPanels().tableCpu || control == HmiPanels().tableFile) {
        UiTableSetCell(panel, control, column, row, text);
        return;
    }
    // The box itself tells whether its last line is open: lines appended straight to it and the
    // blinking text deleted from it leave no trace in the queue.
    if (HmiOpensALine(text) && UiTextBoxLineOpen(panel, control)) {
        UiTextBoxAppend(panel, control, "\n");
    }
    if (prio == HI_PRIO_LOG || prio == HI_PRIO_OWN_LINE_ENDS) {
        UiTextBoxAppend(panel, control, text);
    } else {
        UiTextBoxAppend(panel, control, text);
        UiTextBoxAppend(panel, control, "\n");
    }
}

int TXT_TIMER_Callback(int, int, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK) {
        HmiGetQueue();
        HmiShowProgress();
    }
    return 0;
}

void HmiLog(const char* format, ...) {
    char text[HI_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    HmiLogWindowOut(text, static_cast<uint16_t>(HmiPanels().panelMain), HI_PRIO_LOG,
                    static_cast<uint16_t>(HmiPanels().txtLog));
}

void HmiLogText(const std::string& text) {
    constexpr size_t piece = HI_TEXT_SIZE - 1;
    for (size_t at = 0; at < text.size(); at += piece) {
        HmiLogWindowOut(text.substr(at, piece).c_str(), static_cast<uint16_t>(HmiPanels().panelMain),
                        HI_PRIO_LOG, static_cast<uint16_t>(HmiPanels().txtLog));
    }
}

uint16_t HmiQueuedLines() {
    return ubHiQueueCounter;
}

const char* HmiNextQueuedText() {
    return HiTxtQueue[ubHiQueueCounterOut].chText;
}

void HmiSetLogPriority(uint8_t mask) {
    ubHiTxtBoxPrio = mask;
}

uint8_t HmiLogPriority() {
    return ubHiTxtBoxPrio;
}
