/*
 * Converts elapsed time into whole periods owed and pays them out in bounded bursts.
 */
#include "ui/ui_tick_pacer.h"

uint32_t UiPacerDue(UiTickPacer& pacer, uint64_t elapsedUs) {
    const uint64_t owed = elapsedUs / pacer.uqPeriodUs;
    if (owed <= pacer.uqTicksRun) {
        return 0;
    }
    uint64_t behind = owed - pacer.uqTicksRun;
    // With 300 owed and none run, 50 are dropped, 16 run now and 234 stay owed.
    if (behind > UI_PACER_MAX_BACKLOG) {
        pacer.uqTicksRun = owed - UI_PACER_MAX_BACKLOG;
        behind = UI_PACER_MAX_BACKLOG;
    }
    const uint32_t run = behind > UI_PACER_MAX_BURST ? UI_PACER_MAX_BURST : static_cast<uint32_t>(behind);
    pacer.uqTicksRun += run;
    return run;
}
