#include "records/rec_user_data.h"

namespace {

UserDataRecord recSettings;

}  // namespace

const UserDataRecord& RecSettings() {
    return recSettings;
}

void RecSettingsSet(const UserDataRecord& settings) {
    recSettings = settings;
}

void RecSettingsSetNodeNo(uint8_t nodeNo) {
    recSettings.ubNodeNo = nodeNo;
}

void RecSettingsSetGatewayIp(const uint8_t (&ip)[4]) {
    for (int i = 0; i < 4; ++i) {
        recSettings.ubGatewayIp[i] = ip[i];
    }
}

void RecSettingsSetComPort(uint16_t comPort) {
    recSettings.uwComPort = comPort;
}

void RecSettingsSetDataChannel(uint8_t channel) {
    recSettings.ubDataChannel = channel;
}

void RecSettingsSetOptions(uint8_t options) {
    recSettings.ubOptions = options;
}

void RecSettingsSetChannelOpen(bool open) {
    if (open) {
        recSettings.ubOptions |= OPT_CHANNEL_OPEN;
    } else {
        recSettings.ubOptions &= static_cast<uint8_t>(~OPT_CHANNEL_OPEN);
    }
}
