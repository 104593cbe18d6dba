#pragma once
// What each control of the main and settings panels does, shown as its tooltip, and the keys of
// the main panel's buttons and log search.

#include "ui/ui.h"

// Gives the panel's controls their tooltips and keys, by panel and control id.
void ShellAddPanelHelp(UiPanelResource& panel);
