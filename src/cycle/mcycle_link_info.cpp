#include "cycle/mcycle_link_info.h"

#include "cycle/mcycle_connect_common.h"
#include "cycle/mcycle_internal.h"
#include "records/rec_user_data.h"

namespace {

McLinkInfoRecord mcLinkAsked;

bool McycleLinkIsGateway() {
    return RecSettings().ubDataChannel == DATA_CHANNEL_UDP;
}

uint32_t McycleLinkBaudOption(uint8_t options) {
    if (options & OPT_BAUD_38400) {
        return 38400;
    }
    return (options & OPT_BAUD_19200) ? 19200 : 9600;
}

}  // namespace

void McycleLinkInfoConnectStarted() {
    mcLinkAsked = McLinkInfoRecord{};
    mcLinkAsked.bConnectRan = true;
    mcLinkAsked.bBlockModeAsked = (RecSettings().ubOptions & OPT_BLOCK_TEST) != 0;
    mcLinkAsked.udBaudAsked = McycleLinkIsGateway() ? 0 : McycleLinkBaudOption(RecSettings().ubOptions);
}

McLinkInfoRecord McycleLinkInfo() {
    McLinkInfoRecord link = mcLinkAsked;
    const int count = ubMcConnectedCpuCnt < MC_CPU_ROWS ? ubMcConnectedCpuCnt : MC_CPU_ROWS;
    link.bBlockMode = count > 0;
    for (int i = 0; i < count; ++i) {
        link.bBlockMode = link.bBlockMode && (CpuData[i].udCpuFlags & CPU_BLOCK_MODE) != 0;
    }
    link.udBaud = McycleLinkIsGateway() || !link.bConnectRan ? 0 : McycleComLineBaud();
    return link;
}

bool McycleLinkFellBack(const McLinkInfoRecord& link) {
    return (link.bBlockModeAsked && !link.bBlockMode) || link.udBaud < link.udBaudAsked;
}
