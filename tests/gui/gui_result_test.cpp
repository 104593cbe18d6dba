// The progress bar and the marks of the main window on the toolkit backend, against the in-process
// node: what a connect and a flash show while they run and after, a file that does not fit the
// node, and the erase button's question.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle.h"
#include "cycle/mcycle_run_result.h"
#include "firmware/fw_writer.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "gui_program.h"
#include "hmi/hmi_queue.h"
#include "platform/serial.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "sim/sim_node.h"
#include "support/temp_folder.h"

namespace {

// What the bar shows after a tick of both timers: its text is "" when it shows none.
struct BarShown {
    int percent;
    std::string text;
    UiProgressState state;
    uint32_t colour;

    // Compares all four fields, so RunNoting also notes a bar that changed only its state or its
    // colour.
    bool operator==(const BarShown&) const = default;
};

BarShown ShownBar() {
    return BarShown{UiGetCtrlInt(ShellPanelMain(), PROGRESS_RUN),
                    UiGetProgressShownText(ShellPanelMain(), PROGRESS_RUN),
                    UiGetProgressState(ShellPanelMain(), PROGRESS_RUN),
                    UiGetProgressBarColour(ShellPanelMain(), PROGRESS_RUN)};
}

// A colour that reads as green (channel 1) or red (channel 2) at a glance: that channel well
// above both others.
bool Reads(uint32_t rgb, int channel) {
    // Index 0 is the low byte (blue), 1 is green and 2 is red, which is what GREEN and RED below
    // select.
    const int value[3] = {static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                          static_cast<int>((rgb >> 16) & 0xFF)};
    for (int other = 0; other < 3; ++other) {
        // A lead of exactly 0x40 is enough. 0x00C000 reads as green because 0xC0 is at least 0 +
        // 0x40; the grey 0x808080 reads as neither, because 0x80 is below 0x80 + 0x40.
        if (other != channel && value[channel] < value[other] + 0x40) {
            return false;
        }
    }
    return true;
}
constexpr int GREEN = 1;
constexpr int RED = 2;

// One tick of the main timer and one of the text timer, as the window runs them.
void TickBoth() {
    McycleTick();
    UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
}

// Ticks until the cycle rests, noting every bar the operator would have seen.
bool RunNoting(std::vector<BarShown>& seen) {
    for (int i = 0; i < 2'000'000; ++i) {
        TickBoth();
        const BarShown bar = ShownBar();
        // Only changes are noted, so a bar that stands for thousands of ticks takes one entry.
        // Entries are added to what the caller passes in; clear the vector first to look at one
        // run alone.
        if (seen.empty() || !(seen.back() == bar)) {
            seen.push_back(bar);
        }
        if (McycleIsIdle() && !UiGetWaitCursor() && HmiQueuedLines() == 0) {
            // The bar after this last round is not noted; tests read the end state with ShownBar.
            TickBoth();
            return true;
        }
    }
    return false;
}

// The status line once the text timer has shown every queued line and table text.
std::string StatusLine() {
    // Fires at least once, so the texts are refreshed even when no line is queued. The main timer
    // is left alone, so the cycle does not move on meanwhile.
    do {
        UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
    } while (HmiQueuedLines() > 0);
    return UiGetCtrlString(ShellPanelMain(), STATUS_LINE);
}

void Click(int control) {
    UiOperatorClick(ShellPanelMain(), control);
}

// A container with one image per name; corrupt names the image whose data no longer fits the
// checksum of its header.
std::string WriteContainer(const std::filesystem::path& folder, const std::vector<std::string>& names,
                           const std::string& corrupt = "") {
    FwContainerSpec container;
    for (size_t i = 0; i < names.size(); ++i) {
        FwImageSpec image = FwDemoImageSpec(names[i], 281, 3, 0x1000, static_cast<uint32_t>(i + 1), 0x4000);
        if (names[i] == corrupt) {
            // Flipping every bit guarantees a changed byte. It is done before the image is
            // written, so the container itself stays well formed and still opens.
            image.sections.back().ubData[100] ^= 0xFF;
        }
        container.images.push_back(FwWriteImage(image));
    }
    // Counts across all tests of the process, so a test that writes two containers gets two files,
    // such as 1.fct and 2.fct, and the second does not overwrite the first.
    static int written = 0;
    const std::string path = (folder / (std::to_string(++written) + ".fct")).string();
    const std::vector<uint8_t> bytes = FwWriteContainer(container);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// The order matters: the tests expect the CPU at index i in table row i + 1, so VY5_M060 is row 3.
const std::vector<std::string> kNodeCpus = {"ZQ1-M300", "ZQ1_N060", "VY5_M060"};

class GuiResult : public ::testing::Test {
protected:
    void SetUp() override {
        GuiStartProgramAccepted();
        // A failed ASSERT inside GuiStartProgramAccepted returns only from that function, so the
        // failure has to be asked for here before a node is added.
        if (HasFatalFailure()) {
            return;
        }
        node_ = GuiNodeOnCom1(link_, kNodeCpus);
    }

    void TearDown() override {
        // Not connected, chosen on the ring: the next test starts without a node.
        UiOperatorChooseRingItem(ShellPanelMain(), RING_CONNECT, 0);
        // The disconnect needs ticks to complete, and it has to complete while the node is still
        // on the link. The noted bars are not used.
        std::vector<BarShown> seen;
        EXPECT_TRUE(RunNoting(seen));
        EXPECT_FALSE(McycleIsConnected());
        GuiEndWithNode(link_, *node_, files_);
        std::filesystem::remove_all(folder_);
    }

    // Node 17 on COM1, chosen on the ring as the operator does.
    void Connect(std::vector<BarShown>& seen) {
        UiOperatorType(ShellPanelMain(), STR_NODE_NO, "17");
        // Enter completes the entry of the node number before the ring choice starts the connect.
        UiOperatorKey(ShellPanelMain(), STR_NODE_NO, "Enter");
        UiOperatorChooseRingItem(ShellPanelMain(), RING_CONNECT, 1);
        ASSERT_TRUE(RunNoting(seen));
        ASSERT_TRUE(McycleIsConnected());
    }

    void Open(const std::string& path) {
        files_.push_back(path);
        UiPopupSeen seen;
        // The answer is set before the click, because the click opens the file selection and the
        // code after it runs only once that is answered.
        GuiAnswerNextPopup(path, &seen);
        Click(CMD_OPEN_FW);
        ASSERT_TRUE(seen.fileSelect);
        // Ready says only that the file was opened. It also holds for a container with a corrupt
        // image or for another device; those show up later, at verification or when the names are
        // compared with the node.
        ASSERT_TRUE(McycleFirmwareReady());
    }

    // Declared before node_, so the link is destroyed after the node that was attached to it.
    SerLink link_;
    SimNodePtr node_;
    std::filesystem::path folder_ = TestTempFolder("tessaron-gui-result");
    std::vector<std::string> files_;
};

std::vector<std::string> TextsOf(const std::vector<BarShown>& seen) {
    std::vector<std::string> texts;
    for (const BarShown& bar : seen) {
        // Drops neighbours with the same text only; a text that comes back later is listed again,
        // which keeps the order of the phases visible.
        if (texts.empty() || texts.back() != bar.text) {
            texts.push_back(bar.text);
        }
    }
    return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& start) {
    for (const std::string& text : texts) {
        // Compares the start only, since the running texts end in parts that change, such as the
        // percentage.
        if (text.starts_with(start)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(GuiResult, IdleBarIsEmptyAndAConnectShowsItsPhasesAndItsResult) {
    UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
    const BarShown idle = ShownBar();
    EXPECT_EQ(idle.text, "") << "no 0% while nothing ran";
    EXPECT_EQ(idle.percent, 0);
    EXPECT_EQ(idle.state, UI_PROGRESS_IDLE);

    std::vector<BarShown> seen;
    Connect(seen);
    const std::vector<std::string> texts = TextsOf(seen);
    EXPECT_TRUE(Has(texts, "Connecting: switching to bootloader   ")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(Has(texts, "Connecting: looking for CPU 2 of ")) << ::testing::PrintToString(texts);
    const BarShown end = ShownBar();
    EXPECT_EQ(end.text, "Connected: 3 CPUs   100%");
    EXPECT_EQ(end.state, UI_PROGRESS_OK);
    EXPECT_TRUE(Reads(end.colour, GREEN)) << std::hex << end.colour;
}

TEST_F(GuiResult, FlashEndsAtOneHundredGreenAndKeepsTheResult) {
    std::vector<BarShown> seen;
    Connect(seen);
    Open(WriteContainer(folder_, kNodeCpus));
    // Drops the bars of the connect; its running percentages would otherwise count as a step back
    // once the flash starts low.
    seen.clear();
    GuiAnswerNextPopup("Yes");  // the simulated node starts blank: flash it
    Click(CMD_FLASH_ALL);
    // No answer left over means that the question was really asked.
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    ASSERT_TRUE(RunNoting(seen));

    int last = 0;
    std::string wentBack;
    for (const BarShown& bar : seen) {
        // Keeps the first step back for the failure message: running bars at 10, 40 and 38 give
        // "40 -> " and the text of the third. Bars in other states are passed over and leave last
        // as it is.
        if (bar.state == UI_PROGRESS_RUNNING && bar.percent < last && wentBack.empty()) {
            wentBack = std::to_string(last) + " -> " + bar.text;
        }
        last = bar.state == UI_PROGRESS_RUNNING ? std::max(last, bar.percent) : last;
    }
    EXPECT_EQ(wentBack, "");
    const std::vector<std::string> texts = TextsOf(seen);
    EXPECT_TRUE(Has(texts, "ZQ1_N060: programming")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(Has(texts, "VY5_M060: verifying")) << ::testing::PrintToString(texts);

    const BarShown end = ShownBar();
    EXPECT_EQ(end.text, "3 of 3 CPUs verified   100%");
    EXPECT_EQ(end.percent, 100);
    EXPECT_EQ(end.state, UI_PROGRESS_OK);
    EXPECT_TRUE(Reads(end.colour, GREEN)) << std::hex << end.colour;
    for (int i = 0; i < 500; ++i) {
        TickBoth();
    }
    EXPECT_EQ(ShownBar(), end) << "kept until the next command";
}

TEST_F(GuiResult, AFailingRunEndsRedNamingTheCpu) {
    std::vector<BarShown> seen;
    Connect(seen);
    Open(WriteContainer(folder_, kNodeCpus, "ZQ1_N060"));
    GuiAnswerNextPopup("Yes");  // the simulated node starts blank: flash it
    Click(CMD_FLASH_ALL);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    ASSERT_TRUE(RunNoting(seen));
    const BarShown end = ShownBar();
    EXPECT_EQ(end.text, "Failed at ZQ1_N060: CRC verification") << "a red end reads no percentage";
    EXPECT_EQ(end.state, UI_PROGRESS_FAILED);
    EXPECT_TRUE(Reads(end.colour, RED)) << std::hex << end.colour;
}

TEST_F(GuiResult, AFileForAnotherDeviceMarksTheRowsAndIsRefusedWithTheReason) {
    std::vector<BarShown> seen;
    Connect(seen);
    // Read before the file is opened, since the mark is added behind the text the cell already
    // has.
    const std::string before = UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 3);
    // The third name differs from the node's, so both sides have a leftover in row 3: a CPU
    // without an image and an image without a CPU.
    Open(WriteContainer(folder_, {"ZQ1-M300", "ZQ1_N060", "XX9_M060"}));
    // StatusLine also runs the text timer until the queue is empty, so it has to come before the
    // table cells are read.
    EXPECT_NE(StatusLine().find("   |   file does not fit node 17   |   idle"), std::string::npos)
        << StatusLine();
    EXPECT_EQ(ShownBar().text, "Refused: file does not fit node 17: no image for VY5_M060");
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 3),
              before.empty() ? std::string("no image") : before + " \u2014 no image");
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 3), UI_RGB_RED);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_FILE, 1, 3), "P0281-03 \u2014 no CPU");
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_FILE, 1, 3), UI_RGB_RED);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_FILE, 1, row), "P0281-03") << row;
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, row).find("no image"), std::string::npos);
    }

    // The connect has already sent requests, so the check is that this total stays the same, not
    // that it is zero.
    const uint32_t requests = GuiRequestsSeen(*node_);
    Click(CMD_FLASH_ALL);
    ASSERT_TRUE(RunNoting(seen));
    EXPECT_EQ(GuiRequestsSeen(*node_), requests) << "refused before anything is sent";
    EXPECT_EQ(McycleRunResult().ubResult, MC_RUN_REFUSED);
    const BarShown end = ShownBar();
    EXPECT_EQ(end.text, "Refused: file does not fit node 17: no image for VY5_M060");
    EXPECT_EQ(end.state, UI_PROGRESS_FAILED);

    // The right file takes the marks away.
    Open(WriteContainer(folder_, kNodeCpus));
    EXPECT_EQ(StatusLine().find("does not fit"), std::string::npos);
    EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, 3), before);
    EXPECT_EQ(UiTableGetCellColor(ShellPanelMain(), TABLE_CPU, 2, 3), UI_RGB_WHITE);
}

TEST_F(GuiResult, EraseAsksFirstAndCancelSendsNothing) {
    std::vector<BarShown> seen;
    Connect(seen);
    const uint32_t requests = GuiRequestsSeen(*node_);
    UiPopupSeen question;
    GuiAnswerNextPopup("No", &question);
    Click(CMD_ERASE_ALL);
    EXPECT_EQ(question.text, "Erase all 3 CPUs of node 17? Their applications will be gone.");
    EXPECT_EQ(question.defaultButton, "No");
    // Runs the cycle to rest before counting, so that a request sent late would still be seen.
    ASSERT_TRUE(RunNoting(seen));
    EXPECT_EQ(GuiRequestsSeen(*node_), requests);
    EXPECT_EQ(ShownBar().text, "Connected: 3 CPUs   100%");

    // The same button is pressed again in the same connection: the "No" before must not keep a
    // later erase from running.
    GuiAnswerNextPopup("Yes");
    Click(CMD_ERASE_ALL);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    ASSERT_TRUE(RunNoting(seen));
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(UiTableGetCell(ShellPanelMain(), TABLE_CPU, 2, row), "erased") << row;
    }
    EXPECT_EQ(ShownBar().text, "3 of 3 CPUs erased   100%");
    EXPECT_EQ(ShownBar().state, UI_PROGRESS_OK);
}
