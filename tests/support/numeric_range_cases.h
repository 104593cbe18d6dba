#pragma once
// One table for both UI backends: a numeric control with a range holds only values inside it, as
// the GUI's spin box does; one without a range takes any value. Each backend's test loads
// NumericRangePanel() and checks every case.

#include <climits>

#include "ui/ui.h"

constexpr int NUMERIC_RANGED = 1;  // 0..255, like the settings panel's retries
constexpr int NUMERIC_FREE = 2;    // no range given

inline UiPanelResource NumericRangePanel() {
    UiPanelResource panel;
    panel.resourceId = 90;
    panel.title = "Numerics";
    UiCtrlResource ranged;
    ranged.id = NUMERIC_RANGED;
    ranged.name = "NUM_RANGED";
    ranged.kind = UI_CTRL_NUMERIC;
    ranged.minimum = 0;
    ranged.maximum = 255;
    ranged.initial = 300;  // the resource's own value is held to the range too
    panel.controls.push_back(ranged);
    UiCtrlResource free;
    free.id = NUMERIC_FREE;
    free.name = "NUM_FREE";
    free.kind = UI_CTRL_NUMERIC;
    panel.controls.push_back(free);
    return panel;
}

struct NumericRangeCase {
    int control;
    int set;
    int read;
};

inline constexpr NumericRangeCase NUMERIC_RANGE_CASES[] = {
    {NUMERIC_RANGED, 0, 0},           {NUMERIC_RANGED, 255, 255},       {NUMERIC_RANGED, 17, 17},
    {NUMERIC_RANGED, 256, 255},       {NUMERIC_RANGED, 1000000, 255},   {NUMERIC_RANGED, -1, 0},
    {NUMERIC_RANGED, INT_MIN, 0},     {NUMERIC_RANGED, INT_MAX, 255},   {NUMERIC_FREE, -5, -5},
    {NUMERIC_FREE, 1000000, 1000000}, {NUMERIC_FREE, INT_MAX, INT_MAX},
};
