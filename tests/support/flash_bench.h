#pragma once
// Flash runs end to end: SimBench's node behind COM1, firmware containers written with the image
// writer, the operator's commands, and checks of what ended up in the simulated CPUs' memory.
// Header-only, shared by the end-to-end tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cycle/mcycle_run_result.h"
#include "firmware/fw_writer.h"
#include "records/rec_user_data.h"
#include "support/sim_app.h"
#include "support/sim_bench.h"
#include "support/temp_folder.h"

constexpr uint32_t FLASH_BENCH_APP_START = 0x4000;  // the simulated CPUs' application start

// Application section data whose header carries the firmware number and revision the connect
// reads back (offsets 14 and 12), so a flashed CPU matches its image for the skip rule.
inline std::vector<uint8_t> FlashBenchApp(uint32_t size, uint32_t seed, uint16_t major, uint16_t minor) {
    return FwMakeDemoApp(size, seed, major, minor);
}

inline FwSectionSpec FlashBenchSection(uint8_t kind, uint32_t address, std::vector<uint8_t> data) {
    FwSectionSpec section;
    section.udAddress = address;
    section.udType = FwMakeSectionType(kind, 0);
    section.ubData = std::move(data);
    return section;
}

inline FwSectionSpec FlashBenchErase(uint32_t address, uint32_t size) {
    FwSectionSpec section;
    section.udAddress = address;
    section.udType = FwMakeSectionType(SECTION_ERASE, 0);
    section.udSize = size;
    return section;
}

// An application image: one erase range over the application area and the application.
inline FwImageSpec FlashBenchImage(const std::string& cpu, uint16_t major, uint16_t minor, uint32_t size,
                                   uint32_t seed) {
    FwImageSpec spec;
    spec.ubImageType = IMG_TYPE_APPLICATION;
    spec.uwFirmwareMajor = major;
    spec.uwFirmwareMinor = minor;
    spec.cpuName = cpu;
    spec.sections.push_back(FlashBenchErase(FLASH_BENCH_APP_START, 0x4000));
    spec.sections.push_back(
        FlashBenchSection(SECTION_PROGRAM, FLASH_BENCH_APP_START, FlashBenchApp(size, seed, major, minor)));
    return spec;
}

// Images of firmware P0281-04 for the three CPUs of SimBenchThreeCpuConfig.
inline std::vector<FwImageSpec> FlashBenchThreeImages() {
    return {FlashBenchImage("ZQ1-M300", 281, 4, 3000, 11), FlashBenchImage("ZQ1_N060", 281, 4, 1500, 12),
            FlashBenchImage("VY5_M060", 281, 4, 700, 13)};
}

class FlashBench : public SimBench {
protected:
    void SetUp() override {
        dir_ = TestTempFolder(std::string("tessaron-flash-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        SimBench::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // The three-CPU node with P0281-03 in every CPU, connected.
    void StartThreeCpus(uint8_t optionsOff = 0) {
        StartNode(SimBenchThreeCpuConfig());
        for (int cpu = 0; cpu < 3; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, 281, 3));
        }
        RecSettingsSetOptions(static_cast<uint8_t>(RecSettings().ubOptions & ~optionsOff));
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(McycleIsConnected()) << TestLogText();
    }

    // Writes the images as a container and opens it as the operator would.
    void OpenImages(const std::vector<FwImageSpec>& images) {
        FwContainerSpec container;
        container.version = "V1.0";
        for (const FwImageSpec& image : images) {
            container.images.push_back(FwWriteImage(image));
        }
        const std::string path = (dir_ / ("file" + std::to_string(++files_) + ".fct")).string();
        const std::vector<uint8_t> bytes = FwWriteContainer(container);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        UiHeadlessSetFileSelection(1, path);
        UiFireCtrlEvent(ShellPanelMain(), CMD_OPEN_FW, EVENT_COMMIT);
        ASSERT_TRUE(McycleFirmwareReady()) << TestLogText();
    }

    // Presses a target command and runs the cycle until it rests; the log is cleared first so
    // that LogHas and LogCount see this run only. The erase button's question is answered yes.
    bool Run(int command) {
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UiHeadlessSetConfirmAnswer(1);
        UiFireCtrlEvent(ShellPanelMain(), command, EVENT_COMMIT);
        return RunUntilIdle();
    }
    bool RunUntilState(uint16_t state, int maxTicks = 2'000'000) {
        for (int i = 0; i < maxTicks; ++i) {
            if (McycleState() == state) {
                return true;
            }
            Tick();
        }
        return false;
    }

    int LogCount(const std::string& line) const {
        const auto lines = TestLogLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    SimNodeDump Dump() const {
        SimNodeDump dump;
        SimNodeGetDump(*node_, dump);
        return dump;
    }

    // Every CPU's application area as it is now.
    std::vector<std::vector<uint8_t>> Applications() const {
        std::vector<std::vector<uint8_t>> areas(3, std::vector<uint8_t>(0x4000));
        for (int cpu = 0; cpu < 3; ++cpu) {
            EXPECT_TRUE(SimCpuReadMemory(*node_, cpu, FLASH_BENCH_APP_START, areas[cpu].data(), 0x4000));
        }
        return areas;
    }

    // The CPU's memory over the blocks that the image's program sections touch equals the
    // sections, with 0xFF wherever no section lies.
    void ExpectMemoryHolds(int cpu, const FwImageSpec& image, uint32_t blockSize = 512) const {
        for (const FwSectionSpec& section : image.sections) {
            if ((section.udType >> 24) == SECTION_ERASE) {
                continue;
            }
            const uint32_t start = section.udAddress / blockSize * blockSize;
            const uint32_t end =
                (section.udAddress + static_cast<uint32_t>(section.ubData.size()) + blockSize - 1) /
                blockSize * blockSize;
            std::vector<uint8_t> expected(end - start, 0xFF);
            for (const FwSectionSpec& other : image.sections) {
                for (size_t i = 0; i < other.ubData.size(); ++i) {
                    const uint64_t at = static_cast<uint64_t>(other.udAddress) + i;
                    if (at >= start && at < end) {
                        expected[at - start] = other.ubData[i];
                    }
                }
            }
            std::vector<uint8_t> memory(expected.size());
            ASSERT_TRUE(
                SimCpuReadMemory(*node_, cpu, start, memory.data(), static_cast<uint32_t>(memory.size())));
            EXPECT_TRUE(memory == expected)
                << "cpu " << cpu << " section at 0x" << std::hex << section.udAddress;
        }
    }

    std::filesystem::path dir_;
    int files_ = 0;
};
