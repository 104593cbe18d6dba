/*
 * Notes what the settings ask for when a connect starts, and keeps the transfer mode its CPUs took
 * when it ends. Until that end call the mode is read live from the CPU rows; afterwards the kept
 * value stands until the next start. The line rate is read afresh at each query.
 */
#include "cycle/mcycle_link_info.h"

#include "cycle/mcycle_connect_common.h"
#include "cycle/mcycle_internal.h"
#include "records/rec_user_data.h"

namespace {

McLinkInfoRecord mcLinkAsked;
// The CPUs' transfer mode as the connect left them: a failed reset forgets the rows, not the mode
// the run used.
bool mcLinkEnded = false;
bool mcLinkBlockMode = false;

bool McycleLinkRowsInBlockMode() {
    // Without a connected CPU the answer is false, and the count is held to the table's size.
    const int count = ubMcConnectedCpuCnt < MC_CPU_ROWS ? ubMcConnectedCpuCnt : MC_CPU_ROWS;
    bool block = count > 0;
    for (int i = 0; i < count; ++i) {
        block = block && (CpuData[i].udCpuFlags & CPU_BLOCK_MODE) != 0;
    }
    return block;
}

bool McycleLinkIsGateway() {
    return RecSettings().ubDataChannel == DATA_CHANNEL_UDP;
}

uint32_t McycleLinkBaudOption(uint8_t options) {
    // 38400 wins when both bits are set; with neither the rate is 9600.
    if (options & OPT_BAUD_38400) {
        return 38400;
    }
    return (options & OPT_BAUD_19200) ? 19200 : 9600;
}

}  // namespace

void McycleLinkInfoConnectStarted() {
    mcLinkEnded = false;
    mcLinkAsked = McLinkInfoRecord{};
    mcLinkAsked.bConnectRan = true;
    mcLinkAsked.bBlockModeAsked = (RecSettings().ubOptions & OPT_BLOCK_TEST) != 0;
    mcLinkAsked.udBaudAsked = McycleLinkIsGateway() ? 0 : McycleLinkBaudOption(RecSettings().ubOptions);
}

void McycleLinkInfoConnectEnded() {
    mcLinkEnded = true;
    mcLinkBlockMode = McycleLinkRowsInBlockMode();
}

McLinkInfoRecord McycleLinkInfo() {
    McLinkInfoRecord link = mcLinkAsked;
    link.bBlockMode = mcLinkEnded ? mcLinkBlockMode : McycleLinkRowsInBlockMode();
    link.udBaud = McycleLinkIsGateway() || !link.bConnectRan ? 0 : McycleComLineBaud();
    return link;
}

bool McycleLinkFellBack(const McLinkInfoRecord& link) {
    // Over the gateway both rates are 0, so only the block mode can count as fallen back.
    return (link.bBlockModeAsked && !link.bBlockMode) || link.udBaud < link.udBaudAsked;
}
