#pragma once
// The line queue: log lines and table texts wait here until the text timer shows one per tick.

#include <cstdint>
#include <string>

constexpr int HI_QUEUE_SIZE = 500;
constexpr int HI_TEXT_SIZE = 100;
constexpr uint8_t HI_QUEUE_FULL = 0x01;
constexpr uint8_t HI_PRIO_LOG = 4;   // every log line of the program
constexpr uint8_t HI_PRIO_ALL = 32;  // filter value that lets every line pass

struct HiTxtEntry {
    char chText[HI_TEXT_SIZE];
    uint8_t ubPrio;
    uint16_t uwPanel;
    uint16_t uwCtrl;
    uint8_t ubColumn;
    uint8_t ubRow;
};

void HmiInit();
void HmiLogWindowOut(const char* text, uint16_t panel, uint8_t prio, uint16_t control);
void HmiTableOut(const char* text, uint16_t panel, uint16_t control, uint8_t column, uint8_t row);
void HmiGetQueue();
// Lines and table texts waiting for the text timer, and the next one's text ("" when none).
uint16_t HmiQueuedLines();
const char* HmiNextQueuedText();
// Which log priorities pass into the queue (HI_PRIO_ALL: every one).
void HmiSetLogPriority(uint8_t mask);
uint8_t HmiLogPriority();
int TXT_TIMER_Callback(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// printf-style shorthand for the common case: a log line for the main panel's log window.
void HmiLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A log text longer than a queued text holds: queued in pieces that the log window joins.
void HmiLogText(const std::string& text);
