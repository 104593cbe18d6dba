// The main window's everyday help, driven through the toolkit backend: log lines drawn by their
// meaning with the saved text unchanged, the log search, files dropped onto the window, the
// buttons' keys, tooltips, and the name the save-log pop-up proposes.

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/mcycle.h"
#include "cycle/mcycle_internal.h"
#include "firmware/fw_writer.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "gui_program.h"
#include "hmi/hmi_queue.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_log_name.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "support/temp_folder.h"

namespace {

// Binary mode keeps the container's bytes as they are, with no newline translation. The fatal
// assertion leaves only this helper, so a failed write is reported but the caller carries on.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Binary mode leaves CR LF visible to the byte-for-byte comparisons. A file that can't be opened
// gives an empty string, not a failure of its own.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes of a text file holding these lines as the system writes one (Windows: CR LF line ends).
std::string SystemTextFile(const std::filesystem::path& folder, const std::string& text) {
    const std::filesystem::path path = folder / "system-text.txt";
    // The stream is opened in text mode, so the runtime turns "\n" into the system's line end. It
    // is a temporary that closes at the end of this statement; otherwise ReadFile could miss text
    // still in the buffer.
    std::ofstream(path) << text;
    std::string bytes = ReadFile(path);
    std::filesystem::remove(path);
    return bytes;
}

// One image is enough here, since the fixture starts no node and the tests only need a file that
// the open command accepts.
std::vector<uint8_t> DemoContainer() {
    FwContainerSpec container;
    container.images.push_back(FwWriteImage(FwDemoImageSpec("ZQ1-M300", 281, 3, 0x400, 1, 0)));
    return FwWriteContainer(container);
}

std::time_t FixedNow() {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is December: the result is
    // 2026-12-15 14:32 local time.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 14;
    local.tm_min = 32;
    // A negative value makes mktime work out daylight saving itself, so the hour stays 14 in
    // whatever time zone the test runs.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

class GuiGlance : public ::testing::Test {
protected:
    void SetUp() override {
        GuiStartProgramAccepted();
        // A fatal assertion inside the start helper returns only from that helper. Without this
        // check SetUp would go on with a program that did not start; with the failure recorded,
        // gtest skips the test body.
        if (HasFatalFailure()) {
            return;
        }
        main = ShellPanelMain();
        // The tests compare the whole log, so lines written during start-up must not be in it.
        UiTextBoxClear(main, TXT_LOG);
        McycleSetFirmwareReady(false, false);
        folder = TestTempFolder("tessaron-gui-glance");
        container = (folder / "demo.fct").string();
        WriteFile(container, DemoContainer());
    }

    // The wait cursor and the log clock are put back here as well because a failed ASSERT can
    // leave a test halfway, with the tool still marked busy. The folder goes last, once the
    // program has ended.
    void TearDown() override {
        UiSetWaitCursor(false);
        ShellLogClock(nullptr);
        GuiEndProgram();
        std::filesystem::remove_all(folder);
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < UiTextBoxLineCount(main, TXT_LOG); ++i) {
            lines.push_back(UiTextBoxLine(main, TXT_LOG, i));
        }
        return lines;
    }

    // Lines the action added to the log.
    template <typename Action>
    std::vector<std::string> LinesOf(Action action) {
        // The box is cleared before the action and not after it, so the added lines can still be
        // read from the log once LinesOf has returned.
        UiTextBoxClear(main, TXT_LOG);
        action();
        // Read straight after the action, with no timer tick made here: only lines that reach the
        // box during the action itself are counted.
        return Lines();
    }

    std::string InFolder(const std::string& name) const { return (folder / name).string(); }

    // Handle of the main panel, valid only after SetUp has started the program.
    int main = 0;
    std::filesystem::path folder;
    std::string container;
};

}  // namespace

TEST_F(GuiGlance, LogLinesAreDrawnByMeaningAndSavedAsText) {
    const char* text =
        "FW OPEN: ready to flash !\n"
        "FW FLASH: CRC verification ERROR\n"
        "FW FLASH: NOT GOOD, TRY AGAIN !\n"
        "FW FLASH: FINISHED O.K.\n"
        "CONNECT: COM 1: connect 38.4 kBaud ... ok\n"
        "COM 1: error while opening\n";
    // In pieces, as the machines append dots and answers: a line is drawn by its whole text, and
    // a line already red stays red as it grows.
    const std::string whole = text;
    // Seven characters fit no line length, so pieces straddle line ends: the fourth is "sh !", a
    // newline and "FW", which finishes the first line and begins the second. substr shortens the
    // last piece to what is left.
    for (std::size_t at = 0; at < whole.size(); at += 7) {
        UiTextBoxAppend(main, TXT_LOG, whole.substr(at, 7));
    }
    // "error" counts in either case, as the second and sixth lines show, while the plain "ok"
    // ending the fifth line does not make it a result line.
    const UiLineStyle expected[] = {UI_LINE_NORMAL,    UI_LINE_ERROR,  UI_LINE_RESULT_FAILED,
                                    UI_LINE_RESULT_OK, UI_LINE_NORMAL, UI_LINE_ERROR};
    // Six newlines give six lines; the last one opens no empty seventh. A different count ends the
    // test here, before the loop asks for lines that may not exist.
    ASSERT_EQ(UiTextBoxLineCount(main, TXT_LOG), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(UiTextBoxLineStyle(main, TXT_LOG, i), expected[i]) << i;
    }

    // The saved file holds the text alone, byte for byte a text file of the system.
    const std::string saved = InFolder("styled.log");
    // The answer has to be queued before the click, because the pop-up runs its own event loop
    // inside it and would wait there for a reply.
    GuiAnswerNextPopup(saved);
    UiOperatorClick(main, CMD_LOG_SAVE);
    // An answer still pending would mean that the pop-up never came.
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
    EXPECT_EQ(ReadFile(saved), SystemTextFile(folder, text));
}

TEST_F(GuiGlance, SearchFieldFindsTheNextMatchAndEscClosesIt) {
    UiDisplayPanel(main);
    UiTextBoxAppend(main, TXT_LOG,
                    "CONNECT: one\nFW FLASH: CRC verification OK\nmiddle\nFW FLASH: CRC again\n");
    EXPECT_FALSE(UiTextBoxSearchOpen(main, TXT_LOG));
    EXPECT_EQ(UiTextBoxSearchStatus(main, TXT_LOG), "");
    UiOperatorKey(main, 0, "Ctrl+F");
    ASSERT_TRUE(UiTextBoxSearchOpen(main, TXT_LOG));
    // Enter finds the first match, then the next, then the first again.
    for (int line : {1, 3, 1}) {
        UiOperatorSearch(main, TXT_LOG, "CRC");
        EXPECT_EQ(UiTextBoxSelectedText(main, TXT_LOG), "CRC") << line;
        EXPECT_EQ(UiTextBoxSelectedLine(main, TXT_LOG), line);
    }
    // The status gives the number of matches in the log, not the position of the selected one.
    EXPECT_EQ(UiTextBoxSearchStatus(main, TXT_LOG), "2 matches");
    // The log holds FLASH but nowhere "flashed", so this finds nothing whether or not the search
    // minds upper and lower case.
    UiOperatorSearch(main, TXT_LOG, "flashed");
    EXPECT_EQ(UiTextBoxSearchStatus(main, TXT_LOG), "not found");
    // Esc closes the field; it is not the panel's Esc, which would abort a run.
    ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ABORT);
    UiOperatorKey(main, TXT_LOG, "Esc");
    EXPECT_FALSE(UiTextBoxSearchOpen(main, TXT_LOG));
    EXPECT_EQ(UiTextBoxSearchStatus(main, TXT_LOG), "");
    // The bit was cleared just before the key, so finding it set would mean this Esc had reached
    // the panel too.
    EXPECT_FALSE(ubMcFlag[1] & MCF_ABORT);
    EXPECT_EQ(UiTextBoxLineCount(main, TXT_LOG), 4);
    // With the field closed, Esc is the panel's again.
    UiOperatorKey(main, TXT_LOG, "Esc");
    EXPECT_TRUE(ubMcFlag[1] & MCF_ABORT);
    // ubMcFlag is global and outlives the fixture's panel, so the abort request is taken back
    // before another test runs.
    ubMcFlag[1] &= static_cast<uint8_t>(~MCF_ABORT);
}

TEST_F(GuiGlance, DroppedFilesOpenWithTheOpenCommandsChecks) {
    const std::string subfolder = InFolder("folder");
    ASSERT_TRUE(std::filesystem::create_directory(subfolder));
    const std::string text = InFolder("notes.txt");
    WriteFile(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string gone = InFolder("gone.fct");
    // A row with lines states the expected log itself. A row without them takes its expectation
    // from running the open command on the same path, so the two ways in can't drift apart
    // unnoticed.
    const struct {
        std::vector<std::string> paths;
        bool ready;
        std::vector<std::string> lines;  // empty: the open command's own lines for the one path
    } drops[] = {
        {{container}, true, {}},
        {{subfolder}, false, {}},
        {{text}, false, {"FW OPEN: aborted !"}},
        {{gone}, false, {}},
        {{container, text}, false, {"FW OPEN: 2 files dropped, drop one file at a time !"}},
    };
    for (const auto& d : drops) {
        const std::string name = d.paths.front();
        McycleSetFirmwareReady(false, false);
        std::vector<std::string> expected = d.lines;
        if (expected.empty()) {
            expected = LinesOf([&] { ShellCmdOpenFirmware(name); });
            EXPECT_EQ(McycleFirmwareReady(), d.ready) << name;
            // Takes back what the reference run set, so that a ready flag seen after the drop
            // comes from the drop.
            McycleSetFirmwareReady(false, false);
        }
        // The result only tells that the window took the files: it is true for the folder, the
        // missing file and the pair as well, whose refusal shows in the log.
        const std::vector<std::string> dropped =
            LinesOf([&] { EXPECT_TRUE(UiOperatorDropFiles(main, d.paths)) << name; });
        EXPECT_EQ(dropped, expected) << name;
        // Two empty logs would compare equal, so a drop that did nothing at all is caught here.
        EXPECT_FALSE(dropped.empty()) << name;
        EXPECT_EQ(McycleFirmwareReady(), d.ready) << name;
    }
    EXPECT_EQ(Lines().back(), "FW OPEN: 2 files dropped, drop one file at a time !");

    // While the tool works with the target a drop does nothing, as the open button.
    McycleSetFirmwareReady(false, false);
    // The wait cursor is what marks the tool as busy; no real run is needed for this check.
    UiSetWaitCursor(true);
    EXPECT_TRUE(LinesOf([&] { UiOperatorDropFiles(main, {container}); }).empty());
    EXPECT_FALSE(McycleFirmwareReady());
    UiSetWaitCursor(false);

    // A panel without a drop callback does not take files at all.
    EXPECT_FALSE(UiOperatorDropFiles(ShellPanelSettings(), {container}));
}

TEST_F(GuiGlance, KeysReachTheButtonsWithTheirRefusals) {
    UiDisplayPanel(main);
    ShellLogClock(FixedNow);
    const std::string saved = InFolder("keys.log");
    int dialogs = 0;
    // The reply runs inside the pop-up while the key is being handled. It picks the path by the
    // kind of dialog, so one helper serves both Ctrl+S and Ctrl+O, and it counts the dialogs that
    // really came.
    auto answerOpen = [&] {
        UiOperatorAnswerNextPopup([&](const UiPopupSeen& seen) {
            ++dialogs;
            EXPECT_TRUE(seen.fileSelect);
            return seen.save ? saved : container;
        });
    };
    // busy and dimmed are the state set up before the key, dialog tells whether a file dialog must
    // come, and lines is the log expected afterwards. The Ctrl+O row that opens the container
    // stands last, so the F5 rows run with no file open.
    const struct {
        const char* key;
        int button;
        bool busy;
        bool dimmed;
        bool dialog;
        std::vector<std::string> lines;
    } cases[] = {
        // Flash is dimmed again by the text timer while no file is open: F5 does nothing.
        {"F5", CMD_FLASH_ALL, false, false, false, {}},
        {"F5", CMD_FLASH_ALL, false, true, false, {}},
        {"Ctrl+L", CMD_LOG_CLR, false, false, false, {}},
        {"Ctrl+L", CMD_LOG_CLR, true, false, false, {"before"}},
        {"Ctrl+S", CMD_LOG_SAVE, true, false, false, {"before"}},
        {"Ctrl+O", CMD_OPEN_FW, true, false, false, {"before"}},
        {"Ctrl+S", CMD_LOG_SAVE, false, true, false, {"before"}},
        {"Ctrl+S", CMD_LOG_SAVE, false, false, true, {"before", "LOG: saved to " + saved}},
        {"Ctrl+O", CMD_OPEN_FW, false, false, true, {}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.key) + (c.busy ? " busy" : "") + (c.dimmed ? " dimmed" : "");
        UiTextBoxClear(main, TXT_LOG);
        // This line tells the outcomes apart: it stays when a key is refused and goes when Ctrl+L
        // clears the log.
        UiTextBoxAppend(main, TXT_LOG, "before\n");
        const bool wasDimmed = UiIsCtrlDimmed(main, c.button);
        UiSetCtrlDimmed(main, c.button, c.dimmed);
        UiSetWaitCursor(c.busy);
        // The text timer's tick that comes before the operator's key.
        UiFireCtrlEvent(main, TXT_TIMER, EVENT_TIMER_TICK);
        dialogs = 0;
        if (c.dialog) {
            answerOpen();
        }
        UiOperatorKey(main, 0, c.key);
        // Takes back an answer no dialog asked for, which would otherwise be given to a dialog of
        // the next row.
        UiOperatorAnswerNextPopup(nullptr);
        UiSetWaitCursor(false);
        UiSetCtrlDimmed(main, c.button, wasDimmed);
        EXPECT_EQ(dialogs, c.dialog ? 1 : 0) << what;
        std::vector<std::string> lines = Lines();
        // The first F5 row expects an empty list: with "before" removed, anything left was written
        // by a flash command that should not have started.
        if (c.button == CMD_FLASH_ALL && !c.dimmed) {
            lines.erase(lines.begin());  // "before"
        }
        // Opening writes several lines that belong to other tests, so only the ready flag and the
        // final message are checked here.
        if (c.button == CMD_OPEN_FW && !c.busy) {
            EXPECT_TRUE(McycleFirmwareReady()) << what;
            EXPECT_NE(std::find(lines.begin(), lines.end(), "FW OPEN: ready to flash !"), lines.end())
                << what;
            continue;
        }
        // The dimmed F5 row also has an empty list in the table, so its untouched log is checked
        // here instead.
        if (c.button == CMD_FLASH_ALL && c.dimmed) {
            EXPECT_EQ(lines, std::vector<std::string>{"before"}) << what;
            continue;
        }
        EXPECT_EQ(lines, c.lines) << what;
    }
    // The log went into the file.
    EXPECT_EQ(ReadFile(saved), SystemTextFile(folder, "before\n"));
}

TEST_F(GuiGlance, SaveLogProposesNodeDateAndTime) {
    ShellLogClock(FixedNow);
    UiOperatorType(main, STR_NODE_NO, "17");
    UiOperatorKey(main, STR_NODE_NO, "Enter");
    // The name is checked first as a plain function of node and time, 14:32 becoming 1432, and
    // below as what the dialog really proposes.
    EXPECT_EQ(ShellLogFileName(17, FixedNow()), "tessaron-node17-2026-12-15-1432.log");
    const std::string saved = InFolder("named.log");
    UiPopupSeen seen;
    // The operator answers with another name, which shows that the proposed one does not bind the
    // choice.
    GuiAnswerNextPopup(saved, &seen);
    UiTextBoxAppend(main, TXT_LOG, "one line\n");
    UiOperatorClick(main, CMD_LOG_SAVE);
    EXPECT_TRUE(seen.fileSelect);
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.proposedName, "tessaron-node17-2026-12-15-1432.log");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one line", "LOG: saved to " + saved}));
    EXPECT_EQ(ReadFile(saved), SystemTextFile(folder, "one line\n"));
}

TEST_F(GuiGlance, EveryControlOfTheMainAndSettingsPanelsHasATooltip) {
    // The resource lists the controls a panel is built from, and the handle asks the loaded panel
    // for its tooltips, so a control added later is covered without a change here.
    const struct {
        UiPanelResource resource;
        int panel;
    } panels[] = {{ShellMainPanelResource(), ShellPanelMain()},
                  {ShellSettingsPanelResource(), ShellPanelSettings()}};
    for (const auto& p : panels) {
        for (const UiCtrlResource& control : p.resource.controls) {
            // An entry without an id can't be looked up, and a timer has nothing on the screen to
            // point at.
            if (control.id == 0 || control.kind == UI_CTRL_TIMER) {
                continue;
            }
            EXPECT_NE(UiGetCtrlTooltip(p.panel, control.id), "") << control.name;
        }
    }
    // A dimmed Flash button must explain itself, so its tooltip has to mention that state.
    EXPECT_NE(UiGetCtrlTooltip(ShellPanelMain(), CMD_FLASH_ALL).find("Dimmed"), std::string::npos);
}
