#pragma once
// What each control of the main and settings panels does, shown as its tooltip, and the keys of
// the main panel's buttons and log search.

#include <string>

#include "ui/ui.h"

// Gives the panel's controls their tooltips and keys, by panel and control id.
void ShellAddPanelHelp(UiPanelResource& panel);
// The tooltip a control of the main panel has while it is not dimmed, "" for none.
std::string ShellHelpText(int control);
// Sets a main panel control's tooltip when it changed (the refresh runs on every text tick).
void ShellSetTooltip(int control, const std::string& tooltip);
