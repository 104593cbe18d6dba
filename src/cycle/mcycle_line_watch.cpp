#include "cycle/mcycle_line_watch.h"

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_connect_common.h"
#include "cycle/mcycle_machines_flash.h"
#include "hmi/hmi_controls.h"
#include "hmi/hmi_queue.h"
#include "m16flash/m16flash.h"
#include "records/rec_user_data.h"

namespace {

struct McLineWatchRecord {
    uint32_t udHeardSeen;   // the queue's time of the last valid answer, when last looked at
    uint32_t udQuietSince;  // the last valid answer, or the activity's start when that is later
    bool bAwaiting;         // a request went out at udAwaitSince, and no valid answer came since
    uint32_t udAwaitSince;
    bool bLogged;  // the silence was logged, last at udLoggedAt
    uint32_t udLoggedAt;
};

McLineWatchRecord mcLineWatch{};

void McycleLineWatchQuiet(uint32_t since) {
    mcLineWatch.udQuietSince = since;
    mcLineWatch.bAwaiting = false;
    mcLineWatch.bLogged = false;
}

// The activity's own log prefix, so that the line opens a line of its own.
std::string McycleLineLogPrefix() {
    if (McycleMachineActive(MC_MACHINE_CONNECT_CONTROL)) {
        return RecSettings().ubDataChannel == DATA_CHANNEL_UDP
                   ? std::string("CONNECT UDP: ")
                   : "CONNECT: COM " + std::to_string(RecSettings().uwComPort) + ": ";
    }
    if (McycleMachineActive(MC_MACHINE_BOOT_UPDATE)) {
        return "BOOT UPDATE: ";
    }
    if (McycleMachineActive(MC_MACHINE_RESET_CONTROL)) {
        return "TARGET RESET: ";
    }
    return "FW FLASH: ";
}

// Once when the silence starts being said, then every MC_LINE_SILENT_LOG_MS; never while the
// erase's blinking text is up, which would be taken away in its place.
void McycleLineLog(uint32_t now) {
    const bool due = !mcLineWatch.bLogged || now - mcLineWatch.udLoggedAt >= MC_LINE_SILENT_LOG_MS;
    if (!due || HmiBlinkShown()) {
        return;
    }
    HmiLogText(McycleLineLogPrefix() + McycleLineNotice() + "\n");
    mcLineWatch.bLogged = true;
    mcLineWatch.udLoggedAt = now;
}

}  // namespace

void McycleLineWatchStart() {
    mcLineWatch.udHeardSeen = CqLastAnswerAt();
    McycleLineWatchQuiet(CqTimerGetCurrentTime());
}

void McycleLineWatchStep() {
    const uint32_t now = CqTimerGetCurrentTime();
    if (McycleIsIdle()) {
        McycleLineWatchQuiet(now);
        return;
    }
    if (CqLastAnswerAt() != mcLineWatch.udHeardSeen) {
        mcLineWatch.udHeardSeen = CqLastAnswerAt();
        McycleLineWatchQuiet(mcLineWatch.udHeardSeen);
    }
    if (!mcLineWatch.bAwaiting && M16FlashExchangeWaiting() && !McycleConnectProbing()) {
        mcLineWatch.bAwaiting = true;
        mcLineWatch.udAwaitSince = now;
    }
    if (McycleLineSilentMs() != 0) {
        McycleLineLog(now);
    }
}

uint32_t McycleLineSilentMs() {
    const uint32_t now = CqTimerGetCurrentTime();
    if (!mcLineWatch.bAwaiting || now - mcLineWatch.udAwaitSince < MC_LINE_SILENT_SHOWN_MS) {
        return 0;
    }
    return now - mcLineWatch.udQuietSince;
}

std::string McycleLineNotice(bool compact) {
    const uint32_t silentMs = McycleLineSilentMs();
    if (silentMs == 0) {
        return "";
    }
    std::string notice;
    if (McycleEraseSilenceText(silentMs, compact, notice)) {
        return notice;
    }
    return "no answer from node " + std::to_string(RecSettings().ubNodeNo) + " since " +
           std::to_string(silentMs / 1000) + " s";
}
