/*
 * Holds the one copy of the panel ids, all zero until set.
 */
#include "hmi/hmi_panels.h"

#include "hmi/hmi_internal.h"

namespace {

HmiPanelIds hiPanels{};

}  // namespace

void HmiSetPanels(const HmiPanelIds& ids) {
    hiPanels = ids;
}

const HmiPanelIds& HmiPanels() {
    return hiPanels;
}
