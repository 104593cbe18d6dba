// Pop-ups on the toolkit backend, answered by the operator from inside their own event loop.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "support/temp_folder.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A filter's patterns as a set, whatever case the toolkit offers them in ("*.*" is "*").
std::vector<std::string> Patterns(const std::string& filter) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    while (start <= filter.size()) {
        const std::size_t end = std::min(filter.find(';', start), filter.size());
        std::string pattern = filter.substr(start, end - start);
        std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (pattern == "*.*") {
            pattern = "*";
        }
        if (!pattern.empty() && std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) {
            patterns.push_back(pattern);
        }
        start = end + 1;
    }
    std::sort(patterns.begin(), patterns.end());
    return patterns;
}

std::vector<std::vector<std::string>> PatternsOf(const std::vector<std::string>& filters) {
    std::vector<std::vector<std::string>> all;
    for (const std::string& filter : filters) {
        all.push_back(Patterns(filter));
    }
    return all;
}

}  // namespace

// No is the default: Enter and Esc do not reset the target by mistake.
TEST(GuiPopup, ConfirmIsYesOnlyForYes) {
    UiPopupSeen seen;
    GuiAnswerNextPopup("Yes", &seen);
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 1);
    EXPECT_EQ(seen.title, "Reset");
    EXPECT_EQ(seen.text, "Reset before Quit?");
    EXPECT_EQ(Sorted(seen.buttons), (std::vector<std::string>{"No", "Yes"}));
    EXPECT_EQ(seen.defaultButton, "No");
    EXPECT_FALSE(seen.fileSelect);

    GuiAnswerNextPopup("No");
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 0);
    GuiAnswerNextPopup("");
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 0);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
}

TEST(GuiPopup, YesNoCancelIsCancelUnlessAnswered) {
    const struct {
        const char* reply;
        int answer;
    } cases[] = {
        {"Yes", UI_ANSWER_YES}, {"No", UI_ANSWER_NO}, {"Cancel", UI_ANSWER_CANCEL}, {"", UI_ANSWER_CANCEL}};
    for (const auto& c : cases) {
        UiPopupSeen seen;
        GuiAnswerNextPopup(c.reply, &seen);
        EXPECT_EQ(UiYesNoCancelPopup("Save", "Save the settings?"), c.answer) << c.reply;
        EXPECT_EQ(seen.text, "Save the settings?");
        EXPECT_EQ(Sorted(seen.buttons), (std::vector<std::string>{"Cancel", "No", "Yes"}));
        EXPECT_EQ(seen.defaultButton, "Cancel");
    }
}

TEST(GuiPopup, MessageShowsTitleAndTextAsGiven) {
    UiPopupSeen seen;
    GuiAnswerNextPopup("OK", &seen);
    EXPECT_EQ(UiMessagePopup("Warning", "Terms of use not accepted !\nProgram will be terminated."), 0);
    EXPECT_EQ(seen.title, "Warning");
    EXPECT_EQ(seen.text, "Terms of use not accepted !\nProgram will be terminated.");
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
}

TEST(GuiPopup, FileSelection) {
    const std::filesystem::path dir = TestTempFolder("tessaron-gui-popup");
    const std::filesystem::path existing = dir / "unit.fct";
    std::ofstream(existing).close();

    // Opening: the program's pattern finds lower-case names too; an existing file gives 1.
    UiFileSelect open;
    open.defaultDirectory = dir.string();
    open.defaultSpec = "*.FCT";
    open.title = "Select File";
    open.restrictExtension = true;
    UiPopupSeen seen;
    GuiAnswerNextPopup(existing.string(), &seen);
    std::string path;
    EXPECT_EQ(UiFileSelectPopup(open, path), 1);
    EXPECT_EQ(std::filesystem::path(path), existing);
    EXPECT_TRUE(seen.fileSelect);
    EXPECT_FALSE(seen.save);
    EXPECT_EQ(seen.title, "Select File");
    EXPECT_EQ(std::filesystem::path(seen.directory), dir);
    EXPECT_EQ(PatternsOf(seen.filters), (std::vector<std::vector<std::string>>{{"*.fct"}}));

    // Saving a new name: the default extension is added and the result is 2. A folder that is
    // none opens where the last selection ended.
    UiFileSelect save;
    save.defaultDirectory = "C";
    save.defaultSpec = "*.log";
    save.defaultName = "run1.log";
    save.save = true;
    save.restrictExtension = true;
    GuiAnswerNextPopup((dir / "run1").string(), &seen);
    EXPECT_EQ(UiFileSelectPopup(save, path), 2);
    EXPECT_EQ(std::filesystem::path(path), dir / "run1.log");
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.title, "Save File");
    EXPECT_EQ(std::filesystem::path(seen.directory), dir);
    EXPECT_EQ(seen.proposedName, "run1.log");

    // The service level's list offers the type list and all files; cancelling gives 0.
    UiFileSelect any;
    any.defaultSpec = "*.fct;*.FCT";
    any.typeList = "*.BIN;*.bin";
    GuiAnswerNextPopup("", &seen);
    path = "stale";
    EXPECT_EQ(UiFileSelectPopup(any, path), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(seen.title, "Open File");
    EXPECT_EQ(PatternsOf(seen.filters), (std::vector<std::vector<std::string>>{{"*.fct"}, {"*.bin"}, {"*"}}));

    // A name beyond ASCII comes and goes as UTF-8.
    const std::filesystem::path named = dir / std::u8string(u8"Gr\u00fc\u00dfe \u2014 2.fct");
    std::ofstream(named).close();
    const std::u8string u8 = named.u8string();
    const std::string utf8(reinterpret_cast<const char*>(u8.data()), u8.size());
    GuiAnswerNextPopup(utf8);
    EXPECT_EQ(UiFileSelectPopup(open, path), 1);
    EXPECT_EQ(path, utf8);
    std::filesystem::remove_all(dir);
}

// An answer the pop-up cannot take closes it as Esc would, so a test never hangs on it.
TEST(GuiPopup, AnAnswerThePopupCannotTakeClosesItAsEsc) {
    GuiAnswerNextPopup("Maybe");
    EXPECT_EQ(UiConfirmPopup("Reset", "Reset before Quit?"), 0);
    const std::filesystem::path dir = TestTempFolder("tessaron-gui-popup");
    UiFileSelect open;
    open.defaultDirectory = dir.string();
    GuiAnswerNextPopup((dir / "missing.fct").string());
    std::string path;
    EXPECT_EQ(UiFileSelectPopup(open, path), 0);
    std::filesystem::remove_all(dir);

    // An answer taken back is not given to the next pop-up.
    GuiAnswerNextPopup("Yes");
    EXPECT_TRUE(UiOperatorPopupAnswerPending());
    UiOperatorAnswerNextPopup(nullptr);
    EXPECT_FALSE(UiOperatorPopupAnswerPending());
}
