#include "hmi/hmi_controls.h"

#include "cycle/mcycle.h"
#include "hmi/hmi_queue.h"
#include "platform/ui.h"
#include "shell/shell_panels.h"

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
    return UiConfirmPopup(title, text) == 1 ? 1 : 0;
}

uint8_t HmiOkMessageBox(const char* title, const char* text) {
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
    if (lines > 0) {
        UiTextBoxDeleteLine(panel, control, lines - 1);
    }
    return 0;
}

uint8_t HmiLogWindowBlink(const char* text, uint8_t panel) {
    ++uwHiBlinkCounter;
    if (uwHiBlinkCounter == HMI_BLINK_SHOW) {
        HmiLogWindowOut(text, panel, HI_PRIO_LOG, TXT_LOG);
    } else if (uwHiBlinkCounter >= HMI_BLINK_HIDE) {
        uwHiBlinkCounter = 0;
        HmiDeleteTextBoxLine(panel, TXT_LOG);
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
    UiTableSetCellColor(panel, TABLE_CPU, column, row, static_cast<uint32_t>(colour));
}

void HmiSetTableCellLabel(int panel, int row, const char* text) {
    UiTableSetRowLabel(panel, TABLE_CPU, row, text != nullptr ? text : "");
}

void HmiInsertTableCell(int panel) {
    UiTableAppendRow(panel, TABLE_CPU);
}

void HmiSetCursor(uint8_t on) {
    UiSetWaitCursor(on != 0);
}

void HmiSetRingCom(uint8_t value) {
    UiSetCtrlInt(panelMain, RING_CONNECT, value);
}

void HmiClrControlTable(uint8_t rows) {
    for (uint8_t row = 1; row <= rows && row != 0; ++row) {
        HmiSetTableColFwCell(panelMain, row, HMI_COLOR_WHITE);
        HmiSetTableColBootCell(panelMain, row, HMI_COLOR_WHITE);
        HmiTableOut("", static_cast<uint16_t>(panelMain), TABLE_CPU, HMI_COLUMN_FW, row);
        HmiTableOut("", static_cast<uint16_t>(panelMain), TABLE_CPU, HMI_COLUMN_BOOT, row);
    }
}

void HmiClrFileTable(uint8_t rows) {
    for (uint8_t row = 1; row <= rows && row != 0; ++row) {
        HmiTableOut("", static_cast<uint16_t>(panelMain), TABLE_FILE, 1, row);
        UiTableSetRowLabel(panelMain, TABLE_FILE, row, "");
    }
}
