// Opening firmware files and the CRC-32 they are checked with.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cycle/mcycle.h"
#include "firmware/fw_reader.h"
#include "firmware/fw_writer.h"
#include "firmware/int_interpreter.h"
#include "records/rec_crc.h"
#include "support/headless_program.h"

namespace {

constexpr uint32_t kImageData = 1u << 20;

// A container of four images of 1 MiB of program data each.
const std::vector<uint8_t>& FourImageContainer() {
    static const std::vector<uint8_t> bytes = [] {
        FwContainerSpec spec;
        spec.version = "BENCH";
        const char* const cpus[] = {"ZQ1-M300", "ZQ1_M060", "ZQ1_M070", "ZQ1_M080"};
        for (uint32_t i = 0; i < 4; ++i) {
            FwImageSpec image;
            image.cpuName = cpus[i];
            image.uwFirmwareMajor = 334;
            FwSectionSpec erase;
            erase.udAddress = 0x8000;
            erase.udSize = kImageData;
            image.sections.push_back(erase);
            FwSectionSpec program;
            program.udAddress = 0x8000;
            program.udType = FwMakeSectionType(SECTION_PROGRAM, 0);
            program.ubData = FwMakeDemoApp(kImageData, i + 1);
            image.sections.push_back(std::move(program));
            spec.images.push_back(FwWriteImage(image));
        }
        return FwWriteContainer(spec);
    }();
    return bytes;
}

// Interpreter and reader on a container held in memory: what the open command does after
// reading the file.
void BM_ContainerCheck(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = FourImageContainer();
    for (auto _ : state) {
        ContDataRecord container{};
        int8_t result = IntInterpreter(bytes.data(), static_cast<uint32_t>(bytes.size()), &container);
        for (ImgFileDataRecord& image : container.ptrImage) {
            result = McycleReadFwLoadFile(std::move(image.ubFileBuffer), image.udImageSize, &image);
        }
        if (result != FW_READ_APPLICATION) {
            state.SkipWithError("container not accepted");
        }
        benchmark::DoNotOptimize(container);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ContainerCheck)->Unit(benchmark::kMillisecond);

// The whole open command on the headless backend: pop-up answer, file read, check, report.
void BM_OpenCommand(benchmark::State& state) {
    if (!TestStartProgram({"-l9"})) {
        state.SkipWithError("program did not start");
        return;
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tessaron-bench-" + std::to_string(getpid()) + ".fct"))
            .string();
    const std::vector<uint8_t>& bytes = FourImageContainer();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    UiHeadlessSetFileSelection(1, path);
    for (auto _ : state) {
        UiFireCtrlEvent(ShellPanelMain(), CMD_OPEN_FW, EVENT_COMMIT);
        if (!McycleFirmwareReady()) {
            state.SkipWithError("file not ready to flash");
            break;
        }
        state.PauseTiming();
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        TestDrainLineQueue();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenCommand)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CRC32calculation(data.data(), static_cast<uint32_t>(data.size()), 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->RangeMultiplier(16)->Range(256, 4 << 20);

}  // namespace
