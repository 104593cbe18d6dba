// The first CPU's running application: a CANopen expedited SDO server with one object that,
// written with the right command, restarts the CPU into its bootloader. Each variant is one
// generation of the application: its serial telegram format, its object and its command.

#include "records/rec_bytes.h"
#include "sim/sim_state.h"

namespace {

struct SimAppVariant {
    uint8_t ubFormat;
    uint16_t uwIndex;
    uint8_t ubSpecifier;  // expedited write of the object's size
    uint32_t udCommand;   // value that sends the application into its bootloader
};

constexpr SimAppVariant kSimAppVariants[4] = {
    {SIM_TEL_SDO2, 0x2000, 0x2B, 0x000000A0},
    {SIM_TEL_SDO0, 0x2100, 0x23, 0x000A0000},
    {SIM_TEL_SDO0, 0x2000, 0x23, 0x000A0000},
    {SIM_TEL_SDO1, 0x2000, 0x23, 0x000A0000},
};

// CANopen abort codes.
constexpr uint32_t SIM_ABORT_SPECIFIER = 0x05040001;
constexpr uint32_t SIM_ABORT_NO_OBJECT = 0x06020000;
constexpr uint32_t SIM_ABORT_LENGTH = 0x06070010;
constexpr uint32_t SIM_ABORT_SUBINDEX = 0x06090011;
constexpr uint32_t SIM_ABORT_VALUE = 0x06090030;

int SimAppWriteSize(uint8_t specifier) {
    switch (specifier) {
        case 0x23:
            return 4;
        case 0x27:
            return 3;
        case 0x2B:
            return 2;
        case 0x2F:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

uint8_t SimAppTelegramFormat(uint8_t variant) {
    return variant < 4 ? kSimAppVariants[variant].ubFormat : SIM_TEL_DATA;
}

void SimAppSdo(SimNode& node, const SimTelegram& telegram) {
    const uint8_t variantNo = node.config.ubSdoVariant;
    if (variantNo >= 4) {
        return;
    }
    const SimAppVariant& variant = kSimAppVariants[variantNo];
    if ((telegram.ubFormat != SIM_TEL_SDO2 && telegram.uwId != 0x600u + node.config.ubNodeNo) ||
        node.cpu[0].bAnswerPending) {
        return;
    }
    // A first CPU fallen silent answers its application's SDOs no more either.
    const SimCpu& first = node.cpu[0];
    if (first.faults.udMuteAfter && first.udAnswered >= *first.faults.udMuteAfter) {
        SimTraceLine(node, "cpu 0 mute");
        return;
    }
    ++node.udSdoRequests;
    const uint8_t* request = telegram.ubData;
    const uint16_t index = RecGetLe16(request + 1);
    SimTelegram answer{};
    answer.ubFormat = telegram.ubFormat;
    answer.uwId = static_cast<uint16_t>(0x580u + node.config.ubNodeNo);
    answer.ubData[1] = request[1];
    answer.ubData[2] = request[2];
    answer.ubData[3] = request[3];
    uint32_t abort = 0;
    uint8_t action = SIM_ACT_NONE;
    const int size = SimAppWriteSize(request[0]);
    const int objectSize = SimAppWriteSize(variant.ubSpecifier);
    if (request[0] != 0x40 && size == 0) {
        abort = SIM_ABORT_SPECIFIER;
    } else if (index != variant.uwIndex) {
        abort = SIM_ABORT_NO_OBJECT;
    } else if (request[3] != 0) {
        abort = SIM_ABORT_SUBINDEX;
    } else if (request[0] == 0x40) {
        // The command object reads 0 while the application runs.
        answer.ubData[0] = static_cast<uint8_t>(0x43 | ((4 - objectSize) << 2));
    } else if (size != objectSize) {
        abort = SIM_ABORT_LENGTH;
    } else {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<uint32_t>(request[4 + i]) << (8 * i);
        }
        if (value != variant.udCommand) {
            abort = SIM_ABORT_VALUE;
        } else {
            answer.ubData[0] = 0x60;
            action = SIM_ACT_TO_BOOT;
        }
    }
    if (abort != 0) {
        answer.ubData[0] = 0x80;
        RecPutLe32(answer.ubData + 4, abort);
    }
    SimQueueAnswer(node, 0, answer, node.config.timing.udAnswerMs, action, 0);
}
