// Writes the seed corpus of fuzz_serial_reader from real traffic: the switch of the running
// application into its bootloader (SDOs in serial format 2) and the bootloader requests of a
// connect and of programming, sent by the queue and the request layer to the simulated node over
// an in-process link. Every answer telegram the node sent becomes one seed, each phase's answer
// stream one more. Seeds for SDO formats 0 and 1 are framed by the writer.
// Usage: fuzz_make_serial_corpus DIR (writes DIR/serial/*.bin)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "comqueue/cq_element.h"
#include "comqueue/cq_handler.h"
#include "m16flash/m16flash.h"
#include "platform/serial.h"
#include "records/rec_user_data.h"
#include "sim/sim_node.h"
#include "uart/uart.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Recorder {
    void (*service)(SerLink&, void*);
    void* context;
    std::vector<Bytes> telegrams;
};

// Runs the node, then keeps what it wrote towards the PC in this pass.
void RecordingService(SerLink& link, void* context) {
    Recorder& r = *static_cast<Recorder*>(context);
    const size_t before = link.dir[1].bytes.size();
    r.service(link, r.context);
    const size_t after = link.dir[1].bytes.size();
    if (after > before) {
        Bytes tel;
        for (size_t i = before; i < after; ++i) {
            tel.push_back(link.dir[1].bytes[i].ubValue);
        }
        r.telegrams.push_back(tel);
    }
}

void Save(const std::filesystem::path& path, uint8_t mode, const std::vector<Bytes>& telegrams) {
    Bytes out{mode};
    for (const Bytes& tel : telegrams) {
        out.push_back(static_cast<uint8_t>(tel.size()));
        out.push_back(4);
        out.insert(out.end(), tel.begin(), tel.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// What the serial receiver expects on the next ticks.
uint8_t corpusRxFormat = CQ_RX_DATA_TELEGRAM;

void Tick() {
    CqTimerAdvance(2);
    CqReadData(corpusRxFormat, false);
    CqHandler();
}

void RunRequest(const std::function<uint8_t()>& request) {
    for (int i = 0; i < 5000 && request() == M16_RUNNING; ++i) {
        Tick();
    }
}

void RunSdo(uint32_t value, uint8_t specifier, uint8_t retries) {
    uint8_t handle = 0;
    CqWriteSDO(value, 0x2000, RecSettings().ubNodeNo, 0, specifier, handle, 2, CQ_KIND_SDO, 500, retries, 1);
    uint8_t status = CQ_STATUS_QUEUED;
    for (int i = 0; i < 5000 && status < CQ_STATUS_DONE; ++i) {
        Tick();
        CqElementStatus(handle, status);
    }
    CqElementPurge(handle);
}

void SaveEach(const std::filesystem::path& dir, const char* stem, uint8_t mode,
              const std::vector<Bytes>& telegrams) {
    int n = 0;
    for (const Bytes& tel : telegrams) {
        char name[48];
        std::snprintf(name, sizeof(name), "%s%02d.bin", stem, n++);
        Save(dir / name, mode, {tel});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_serial_corpus DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "serial";
    std::filesystem::create_directories(dir);

    SerLink link;
    SerLinkInit(link, nullptr);
    SimNodeConfig config = SimDefaultConfig(2);
    config.ubNodeNo = 17;
    SimNodePtr node = SimNodeCreate(config);
    SimNodeAttachLink(*node, link);
    Recorder recorder{link.farEndService, link.farEndContext, {}};
    link.farEndService = RecordingService;
    link.farEndContext = &recorder;

    UserDataRecord settings{};
    settings.uwComPort = 1;
    settings.ubNodeNo = 17;
    settings.ubOptions = OPT_CHANNEL_OPEN;
    RecSettingsSet(settings);
    CqSetDataChannel(CQ_CHANNEL_SERIAL);
    CqComQueueInit();
    SerAttachLink(1, &link);
    UartInitCom(1, 9600);
    M16FlashSetComTimeout(200);

    // The application answers in format 2: the probe read, then the switch write.
    corpusRxFormat = 2;
    RunSdo(0, 0x40, 1);
    RunSdo(0xA0, 0x2B, 2);
    corpusRxFormat = CQ_RX_DATA_TELEGRAM;
    const std::vector<Bytes> sdoAnswers = recorder.telegrams;
    recorder.telegrams.clear();
    for (int i = 0; i < 100; ++i) {
        Tick();  // the restart into the bootloader
    }

    uint8_t data[4] = {};
    uint8_t block[16] = {};
    for (uint8_t function : {0x0A, 0x14, 0x15, 0x10, 0x11, 0x12, 0x13}) {
        RunRequest([&] { return M16FlashFuncReq(0, function, 0, data, 2); });
    }
    RunRequest([&] { return M16FlashRead(0, 4, 0x2018, data, 2); });
    RunRequest([&] { return M16FlashFuncReq(18, 0x0A, 0, data, 1); });
    RunRequest([&] { return M16FlashFuncReq(20, 0x0A, 0, data, 1); });  // no such CPU: silence
    RunRequest([&] { return M16FlashBufferClear(0, 2); });
    RunRequest([&] { return M16FlashBufferWrite(0, 0, 0, block, 2); });
    RunRequest([&] { return M16FlashProg(0, 4, 0x8000, 2); });
    RunRequest([&] { return M16FlashProg(0, 4, 0x0100, 2); });  // refused: the bootloader's own area
    data[0] = 0x00;
    data[1] = 0x04;
    RunRequest([&] { return M16FlashFuncReq(0, 0x0C, 0, data, 2); });
    RunRequest([&] { return M16FlashModeReset(0, 2); });

    SaveEach(dir, "answer", 0x20, recorder.telegrams);
    Save(dir / "connect_run.bin", 0x20, recorder.telegrams);
    Save(dir / "block_pending.bin", 0x24, recorder.telegrams);
    SaveEach(dir, "sdo_format2_", 0x1B, sdoAnswers);
    Save(dir / "switch_run.bin", 0x1B, sdoAnswers);

    // SDO answers in formats 0 and 1 as the writer frames them: a confirmed write, a read answer.
    const uint8_t payloads[2][8] = {{0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0},
                                    {0x4B, 0x00, 0x20, 0x00, 0xA0, 0, 0, 0}};
    for (uint8_t format = 0; format < 2; ++format) {
        std::vector<Bytes> sdo;
        for (const auto& payload : payloads) {
            CqCanMsgRecord message{};
            message.udCanId = 0x580 + 17;
            for (int i = 0; i < 8; ++i) {
                message.ubCanData[i] = payload[i];
            }
            SerFlushInQ(1);
            SerLinkFlushIn(link, 1);
            link.farEndService = nullptr;
            UartWriteSDOCanData(1, message, format);
            Bytes tel(16);
            tel.resize(static_cast<size_t>(SerLinkRead(link, 1, tel.data(), static_cast<int>(tel.size()))));
            sdo.push_back(tel);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "sdo_format%d.bin", format);
        Save(dir / name, static_cast<uint8_t>(0x18 | (format + 1)), sdo);
    }
    SerAttachLink(1, nullptr);
    SimNodeDetachLink(*node, link);
    std::printf("%zu answer telegrams written to %s\n", recorder.telegrams.size() + sdoAnswers.size(),
                dir.string().c_str());
    return 0;
}
