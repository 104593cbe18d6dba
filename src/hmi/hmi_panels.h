#pragma once
// The panel and control ids the operator interface draws on, handed to it at start-up by the
// program that loads the panels.

struct HmiPanelIds {
    int panelMain;
    int tableCpu;
    int tableFile;
    int txtLog;
    int progressRun;
    int ringConnect;
    int cmdFlashAll;  // the three target commands the machines grey out
    int cmdEraseAll;
    int cmdTargetReset;
};

void HmiSetPanels(const HmiPanelIds& ids);
