/*
 * Carries out small operations on the main panel, with ids passed by the caller or taken from
 * HmiPanels(). Dimming, cell colours, row labels and line deletion go straight to the screen
 * calls, while log and table texts pass through the line queue and appear later, one per timer
 * tick. The blinking log text uses both paths and is paced by uwHiBlinkCounter, which counts calls
 * rather than time.
 */
#include "hmi/hmi_controls.h"

#include "hmi/hmi_internal.h"
#include "hmi/hmi_queue.h"
#include "ui/ui.h"

uint16_t uwHiBlinkCounter;

namespace {

constexpr uint16_t HMI_BLINK_SHOW = 200;
constexpr uint16_t HMI_BLINK_HIDE = 400;
constexpr int HMI_COLUMN_BOOT = 1;
constexpr int HMI_COLUMN_FW = 2;

uint32_t HmiColorOf(uint8_t choice) {
    switch (choice) {
        case HMI_COLOR_RED:
            return UI_RGB_RED;
        case HMI_COLOR_GREEN:
            return UI_RGB_GREEN;
        default:
            return UI_RGB_WHITE;
    }
}

}  // namespace

uint8_t HmiYesNoMessageBox(const char* title, const char* text) {
    // Only a return of exactly 1 counts as yes; any other value, a negative one included, is
    // reported as no.
    return UiConfirmPopup(title, text) == 1 ? 1 : 0;
}

uint8_t HmiOkMessageBox(const char* title, const char* text) {
    // Here 1 reports a negative return from the popup, not a confirmation.
    return UiMessagePopup(title, text) < 0 ? 1 : 0;
}

uint8_t HmiButtonActive(uint8_t panel, uint16_t control) {
    UiSetCtrlDimmed(panel, control, false);
    return 0;
}

uint8_t HmiButtonDeactive(uint8_t panel, uint16_t control) {
    UiSetCtrlDimmed(panel, control, true);
    return 0;
}

uint8_t HmiDeleteTextBoxLine(uint8_t panel, uint16_t control) {
    const int lines = UiTextBoxLineCount(panel, control);
    // Lines count from 0, so with 5 lines the last is index 4; an empty box is left alone.
    if (lines > 0) {
        UiTextBoxDeleteLine(panel, control, lines - 1);
    }
    return 0;
}

// One blink takes 400 calls: call 200 queues the text, call 400 deletes the box's last line and
// starts over. The text must still be the last line by then, so other log lines have to wait while
// HmiBlinkShown() is true.
uint8_t HmiLogWindowBlink(const char* text, uint8_t panel) {
    ++uwHiBlinkCounter;
    if (uwHiBlinkCounter == HMI_BLINK_SHOW) {
        HmiLogWindowOut(text, panel, HI_PRIO_LOG, static_cast<uint16_t>(HmiPanels().txtLog));
    } else if (uwHiBlinkCounter >= HMI_BLINK_HIDE) {
        uwHiBlinkCounter = 0;
        HmiDeleteTextBoxLine(panel, static_cast<uint16_t>(HmiPanels().txtLog));
    }
    return 0;
}

void HmiSetTableColFwCell(int panel, int row, uint8_t choice) {
    HmiSetTableRevCellColor(panel, static_cast<int>(HmiColorOf(choice)), row, HMI_COLUMN_FW);
}

void HmiSetTableColBootCell(int panel, int row, uint8_t choice) {
    HmiSetTableRevCellColor(panel, static_cast<int>(HmiColorOf(choice)), row, HMI_COLUMN_BOOT);
}

void HmiSetTableRevCellColor(int panel, int colour, int row, uint8_t column) {
    UiTableSetCellColor(panel, HmiPanels().tableCpu, column, row, static_cast<uint32_t>(colour));
}

void HmiSetTableCellLabel(int panel, int row, const char* text) {
    UiTableSetRowLabel(panel, HmiPanels().tableCpu, row, text != nullptr ? text : "");
}

void HmiInsertTableCell(int panel) {
    UiTableAppendRow(panel, HmiPanels().tableCpu);
}

void HmiSetCursor(uint8_t on) {
    UiSetWaitCursor(on != 0);
}

void HmiSetRingCom(uint8_t value) {
    UiSetCtrlInt(HmiPanels().panelMain, HmiPanels().ringConnect, value);
}

void HmiClrControlTable(uint8_t rows) {
    const int panelMain = HmiPanels().panelMain;
    const uint16_t tableCpu = static_cast<uint16_t>(HmiPanels().tableCpu);
    // The second test ends the loop for 255 rows: after row 255 the 8-bit counter wraps to 0,
    // which is still <= rows.
    for (uint8_t row = 1; row <= rows && row != 0; ++row) {
        HmiSetTableColFwCell(panelMain, row, HMI_COLOR_WHITE);
        HmiSetTableColBootCell(panelMain, row, HMI_COLOR_WHITE);
        // The colours are set directly, but the blank texts wait in the queue, two entries a row,
        // behind whatever was queued earlier.
        HmiTableOut("", static_cast<uint16_t>(panelMain), tableCpu, HMI_COLUMN_FW, row);
        HmiTableOut("", static_cast<uint16_t>(panelMain), tableCpu, HMI_COLUMN_BOOT, row);
    }
}

void HmiClrFileTable(uint8_t rows) {
    const int panelMain = HmiPanels().panelMain;
    const int tableFile = HmiPanels().tableFile;
    for (uint8_t row = 1; row <= rows && row != 0; ++row) {
        HmiTableOut("", static_cast<uint16_t>(panelMain), static_cast<uint16_t>(tableFile), 1, row);
        // The label is cleared directly, ahead of the queued blank for column 1.
        UiTableSetRowLabel(panelMain, tableFile, row, "");
    }
}

void HmiSetTargetCommandsActive(bool active) {
    const HmiPanelIds& ids = HmiPanels();
    for (int control : {ids.cmdEraseAll, ids.cmdTargetReset, ids.cmdFlashAll}) {
        UiSetCtrlDimmed(ids.panelMain, control, !active);
    }
}

void HmiCpuTableOut(const char* text, uint8_t column, uint8_t row) {
    HmiTableOut(text, static_cast<uint16_t>(HmiPanels().panelMain),
                static_cast<uint16_t>(HmiPanels().tableCpu), column, row);
}

void HmiCpuFwCellColour(int row, uint8_t choice) {
    HmiSetTableColFwCell(HmiPanels().panelMain, row, choice);
}

void HmiCpuBootCellColour(int row, uint8_t choice) {
    HmiSetTableColBootCell(HmiPanels().panelMain, row, choice);
}

void HmiCpuRowLabel(int row, const char* text) {
    HmiSetTableCellLabel(HmiPanels().panelMain, row, text);
}

void HmiLogBlink(const char* text) {
    HmiLogWindowBlink(text, static_cast<uint8_t>(HmiPanels().panelMain));
}

void HmiLogDeleteLastLine() {
    HmiDeleteTextBoxLine(static_cast<uint8_t>(HmiPanels().panelMain),
                         static_cast<uint16_t>(HmiPanels().txtLog));
}

uint16_t HmiBlinkCount() {
    return uwHiBlinkCounter;
}

bool HmiBlinkShown() {
    // True from call 200 to call 399; call 400 has already set the counter back to 0.
    return uwHiBlinkCounter >= HMI_BLINK_SHOW;
}

void HmiBlinkRestart() {
    // Resets the count alone; a text already in the queue or the box stays there.
    uwHiBlinkCounter = 0;
}
