// A line that dies in the middle of a whole-node flash with reset and comes back later. The cut
// points are taken from the telegram trace of a clean run of the same flash, so they follow the
// run as it is: the answer at which each phase begins is the first one lost.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/flash_bench.h"

namespace {

// One answer on the line and the request it answered (from the request telegram before it).
struct CutAnswer {
    bool bBoot;      // a bootloader answer; otherwise an SDO of the application
    uint8_t ubCode;  // request code
    uint8_t ubCpu;   // CPU address of the request
    uint8_t ubFn;    // function of a 0x40 request
};

std::vector<uint8_t> CutTraceBytes(const std::string& line, const char* prefix) {
    std::vector<uint8_t> bytes;
    if (line.rfind(prefix, 0) != 0 || line.find('(') != std::string::npos) {
        return bytes;
    }
    std::istringstream in(line.substr(std::string(prefix).size()));
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// The answers that went out on the line, in order, each with the request it answered.
std::vector<CutAnswer> CutAnswers(const std::vector<std::string>& trace) {
    std::vector<CutAnswer> answers;
    CutAnswer last{};
    for (const std::string& stamped : trace) {
        // Each line begins with the node's time: "<ms> ms  ".
        const size_t text = stamped.find(" ms  ");
        const std::string line = text == std::string::npos ? stamped : stamped.substr(text + 5);
        if (line.rfind("PC>NODE ", 0) == 0) {
            const std::vector<uint8_t> request = CutTraceBytes(line, "PC>NODE ");
            last = CutAnswer{request.size() == 12, 0, 0, 0};
            if (last.bBoot) {  // identifier (low byte first), code, CPU, function
                last.ubCode = request[2];
                last.ubCpu = request[3];
                last.ubFn = request[4];
            }
        } else if (line.rfind("NODE>PC ", 0) == 0) {
            answers.push_back(last);
        }
    }
    return answers;
}

using CutFind = std::function<int(const std::vector<CutAnswer>&)>;

int CutFirst(const std::vector<CutAnswer>& a, const std::function<bool(const CutAnswer&)>& match,
             int skip = 0) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (match(a[i]) && skip-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CutLast(const std::vector<CutAnswer>& a, const std::function<bool(const CutAnswer&)>& match) {
    for (size_t i = a.size(); i-- > 0;) {
        if (match(a[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::function<bool(const CutAnswer&)> CutIs(uint8_t code, int cpu = -1, int fn = -1) {
    return [=](const CutAnswer& a) {
        return a.bBoot && a.ubCode == code && (cpu < 0 || a.ubCpu == cpu) && (fn < 0 || a.ubFn == fn);
    };
}

int CutCount(const std::vector<CutAnswer>& a, const std::function<bool(const CutAnswer&)>& match) {
    int n = 0;
    for (const CutAnswer& answer : a) {
        n += match(answer) ? 1 : 0;
    }
    return n;
}

struct CutPoint {
    const char* name;
    CutFind find;  // index of the first answer lost in the clean run's answers
};

const std::vector<CutPoint>& CutPoints() {
    static const std::vector<CutPoint> points = {
        {"Switch", [](const auto& a) { return CutFirst(a, CutIs(0x40)) - 1; }},  // the SDO switch's answer
        {"ConnectFirstBootRequest", [](const auto& a) { return CutFirst(a, CutIs(0x40)); }},
        {"ConnectLineSpeed", [](const auto& a) { return CutFirst(a, CutIs(0x40, -1, 0x0B)); }},
        {"ConnectBlockTest", [](const auto& a) { return CutFirst(a, CutIs(0x40, -1, 0x0C)); }},
        {"EraseCpu0", [](const auto& a) { return CutFirst(a, CutIs(0x20, 0)); }},
        {"EraseCpu1", [](const auto& a) { return CutFirst(a, CutIs(0x20, 18)); }},
        {"EraseCpu2", [](const auto& a) { return CutFirst(a, CutIs(0x20, 19)); }},
        {"FirstBlock", [](const auto& a) { return CutFirst(a, CutIs(0x21)); }},
        {"MiddleBlock", [](const auto& a) { return CutFirst(a, CutIs(0x21), CutCount(a, CutIs(0x21)) / 2); }},
        {"LastBlock", [](const auto& a) { return CutLast(a, CutIs(0x21)); }},
        {"FinalChecksum", [](const auto& a) { return CutLast(a, CutIs(0x40, -1, 0x06)); }},
        {"VersionReadBack", [](const auto& a) { return CutLast(a, CutIs(0x40, -1, 0x11)); }},
        {"Reset", [](const auto& a) { return CutFirst(a, CutIs(0x01)); }},
    };
    return points;
}

class LineCut : public FlashBench, public ::testing::WithParamInterface<CutPoint> {
protected:
    struct Outcome {
        int exitCode = -1;  // as tessaron-cli would exit: 0 good, 1 failed
        int64_t ticks = 0;
        bool ended = false;  // the cycle came to rest by itself
        McRunResultRecord flash{};
    };

    // The three-CPU node with P0281-03 in every CPU, freshly started, trace on.
    void StartFresh() {
        if (node_) {
            UartCloseCom(1);
            SerAttachLink(1, nullptr);
            SimNodeDetachLink(*node_, link_);
            node_.reset();
        }
        StartNode(SimBenchThreeCpuConfig());
        for (int cpu = 0; cpu < 3; ++cpu) {
            ASSERT_TRUE(SimLoadApp(*node_, cpu, FLASH_BENCH_APP_START, 281, 3));
        }
        SimNodeSetTrace(*node_, true);
    }

    bool RunCounted(Outcome& o) {
        Tick();
        ++o.ticks;
        for (int i = 0; i < 1'000'000; ++i) {
            if (!Busy()) {
                TestDrainLineQueue();
                return true;
            }
            Tick();
            ++o.ticks;
        }
        return false;
    }

    // What "tessaron-cli --node 17 flash FILE --reset" does: open, connect, flash, and the reset
    // only after a good flash; the exit code follows the last run.
    Outcome WholeNodeFlash() {
        Outcome o;
        OpenImages(FlashBenchThreeImages());
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
        UiFireCtrlEvent(ShellPanelMain(), RING_CONNECT, EVENT_COMMIT);
        o.ended = RunCounted(o);
        if (!o.ended || !McycleIsConnected()) {
            o.exitCode = 1;
            return o;
        }
        McycleRunResultClear();
        UiFireCtrlEvent(ShellPanelMain(), CMD_FLASH_ALL, EVENT_COMMIT);
        o.ended = RunCounted(o);
        o.flash = McycleRunResult();
        if (!o.ended || !McycleRunSucceeded()) {
            o.exitCode = 1;
            return o;
        }
        McycleRunResultClear();
        UiFireCtrlEvent(ShellPanelMain(), CMD_TARGET_RESET, EVENT_COMMIT);
        o.ended = RunCounted(o);
        o.exitCode = o.ended && McycleRunSucceeded() ? 0 : 1;
        return o;
    }

    // A CPU shown good (its firmware cell with the new version, or its outcome programmed) had its
    // checksum answered on the line after its last block in this run, and holds the image.
    void ExpectNoCpuShownGoodUnverified(const Outcome& o) {
        const std::vector<CutAnswer> answers = CutAnswers(SimNodeTrace(*node_));
        const SimNodeDump dump = Dump();
        const uint8_t address[3] = {0, 18, 19};
        for (int cpu = 0; cpu < 3; ++cpu) {
            const bool shownGood = UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, cpu + 1) == "P0281-04" ||
                                   o.flash.cpu[cpu].ubResult == MC_CPU_PROGRAMMED;
            if (!shownGood) {
                continue;
            }
            const int lastBlock = CutLast(answers, CutIs(0x21, address[cpu]));
            const int checksum = CutLast(answers, CutIs(0x40, address[cpu], 0x06));
            EXPECT_GE(lastBlock, 0) << "cpu " << cpu << " shown good but not programmed in this run";
            EXPECT_GT(checksum, lastBlock) << "cpu " << cpu << " shown good but its checksum never came back";
            EXPECT_TRUE(dump.cpu[cpu].bAppCrcMatch) << cpu;
            EXPECT_EQ(dump.cpu[cpu].uwFirmwareMajor, 281) << cpu;
            EXPECT_EQ(dump.cpu[cpu].uwFirmwareMinor, 4) << cpu;
        }
    }

    void ExpectEveryCpuFlashed(const Outcome& o) {
        EXPECT_EQ(o.exitCode, 0) << TestLogText();
        EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K."));
        const std::vector<FwImageSpec> images = FlashBenchThreeImages();
        const SimNodeDump dump = Dump();
        for (int cpu = 0; cpu < 3; ++cpu) {
            // A CPU the cut run had already finished is identical now: skipped after its checksum
            // and version were read back, which verifies it as well.
            EXPECT_TRUE(o.flash.cpu[cpu].ubResult == MC_CPU_PROGRAMMED ||
                        o.flash.cpu[cpu].ubResult == MC_CPU_SKIPPED)
                << cpu << ": " << int(o.flash.cpu[cpu].ubResult);
            EXPECT_TRUE(dump.cpu[cpu].bAppCrcMatch) << cpu;
            EXPECT_EQ(dump.cpu[cpu].uwFirmwareMinor, 4) << cpu;
            ExpectMemoryHolds(cpu, images[cpu]);
        }
    }

    // The clean run's answers and ticks, taken once for every point.
    static const std::vector<CutAnswer>& CleanAnswers() { return cleanAnswers_; }
    void TakeCleanRun() {
        if (!cleanAnswers_.empty()) {
            return;
        }
        StartFresh();
        const Outcome clean = WholeNodeFlash();
        ExpectEveryCpuFlashed(clean);
        cleanAnswers_ = CutAnswers(SimNodeTrace(*node_));
        cleanTicks_ = clean.ticks;
    }

    static inline std::vector<CutAnswer> cleanAnswers_;
    static inline int64_t cleanTicks_ = 0;
};

TEST_P(LineCut, RunEndsFailedWithoutLyingAndTheNextRunFlashesEveryCpu) {
    TakeCleanRun();
    ASSERT_FALSE(HasFailure()) << "the clean run failed";
    const int lost = GetParam().find(CleanAnswers());
    ASSERT_GE(lost, 1) << "no such point in the clean run";

    StartFresh();
    SimFaults faults;
    faults.udLineMuteAfter = static_cast<uint32_t>(lost);  // answers 1..lost go out, then silence for good
    SimNodeSetFaults(*node_, faults);
    const Outcome cut = WholeNodeFlash();

    // The run gives up by itself, within its time-outs: the longest wait of a run is the erase,
    // (retries + 1) tries of the erase time-out; everything else (a connect that tries each line
    // speed and probes the empty addresses on a dead line) is bounded well within ten minutes.
    EXPECT_TRUE(cut.ended);
    const int64_t boundMs =
        (RecSettings().udRetries + 1) * static_cast<int64_t>(RecSettings().udEraseTimeoutMs) + 10 * 60'000;
    EXPECT_LT(cut.ticks, cleanTicks_ + boundMs / 2) << "clean run " << cleanTicks_ << " ticks";
    EXPECT_EQ(cut.exitCode, 1) << TestLogText();
    if (std::string(GetParam().name) != "Reset") {
        EXPECT_FALSE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
    } else {
        // Every CPU was programmed and verified before the line died; the reset then failed.
        EXPECT_TRUE(LogHas("FW FLASH: FINISHED O.K.")) << TestLogText();
        EXPECT_FALSE(McycleRunSucceeded());
    }
    ExpectNoCpuShownGoodUnverified(cut);
    std::printf("cut after answer %d (%s): ended after %lld ticks, clean run %lld\n", lost, GetParam().name,
                static_cast<long long>(cut.ticks), static_cast<long long>(cleanTicks_));

    // The line comes back: a fresh run over the same node programs and verifies every CPU.
    SimNodeSetFaults(*node_, SimFaults{});
    const Outcome again = WholeNodeFlash();
    ExpectEveryCpuFlashed(again);
}

INSTANTIATE_TEST_SUITE_P(Points, LineCut, ::testing::ValuesIn(CutPoints()),
                         [](const ::testing::TestParamInfo<CutPoint>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
