#pragma once
// Small operations on the main panel shared by the commands and the machines.

#include <cstdint>

// Colour choices for the revision cells of the CPU table.
constexpr uint8_t HMI_COLOR_RED = 0;
constexpr uint8_t HMI_COLOR_GREEN = 1;
constexpr uint8_t HMI_COLOR_WHITE = 2;

uint8_t HmiYesNoMessageBox(const char* title, const char* text);
uint8_t HmiOkMessageBox(const char* title, const char* text);
uint8_t HmiButtonActive(uint8_t panel, uint16_t control);
uint8_t HmiButtonDeactive(uint8_t panel, uint16_t control);
uint8_t HmiDeleteTextBoxLine(uint8_t panel, uint16_t control);
uint8_t HmiLogWindowBlink(const char* text, uint8_t panel);
void HmiSetTableColFwCell(int panel, int row, uint8_t choice);
void HmiSetTableColBootCell(int panel, int row, uint8_t choice);
void HmiSetTableRevCellColor(int panel, int colour, int row, uint8_t column);
void HmiSetTableCellLabel(int panel, int row, const char* text);
void HmiInsertTableCell(int panel);
void HmiSetCursor(uint8_t on);
void HmiSetRingCom(uint8_t value);
void HmiClrControlTable(uint8_t rows);
void HmiClrFileTable(uint8_t rows);

// The same on the main panel's CPU table and log window, for the machines.
void HmiSetTargetCommandsActive(bool active);  // flash, erase and reset
void HmiCpuTableOut(const char* text, uint8_t column, uint8_t row);
void HmiCpuFwCellColour(int row, uint8_t choice);
void HmiCpuBootCellColour(int row, uint8_t choice);
void HmiCpuRowLabel(int row, const char* text);
void HmiLogBlink(const char* text);
void HmiLogDeleteLastLine();
// Calls of the blinking text since it was last restarted.
uint16_t HmiBlinkCount();
// The blinking text is queued or shown: a log line queued now would come after it and be taken
// away in its place.
bool HmiBlinkShown();
void HmiBlinkRestart();
