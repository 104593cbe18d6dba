// Pop-ups of the Win32 backend as the operator sees and answers them: the system's message boxes
// with the buttons and defaults of the other backends, and the system's file dialogs.

#include <filesystem>
#include <fstream>

#include "ui/win32/ui_win32_internal.h"
#include "ui_win32/ui_win32_support.h"

namespace {

// A folder of its own for one test, removed again however the test ends.
struct Win32Folder {
    Win32Folder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path = std::filesystem::path(base) / (L"tessaron-ui-win32-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(path);
    }
    ~Win32Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Utf8(const std::filesystem::path& file) const { return UiWin32Utf8(file.wstring()); }
    std::filesystem::path path;
};

}  // namespace

TEST_F(Win32PanelTest, QuestionsHaveTheirButtonsDefaultsAndEsc) {
    struct Case {
        bool threeWay;
        const char* press;  // "" is Esc
        int result;
    };
    const Case cases[] = {
        {false, "Yes", 1},
        {false, "No", 0},
        {false, "", 0},
        {true, "Yes", UI_ANSWER_YES},
        {true, "No", UI_ANSWER_NO},
        {true, "Cancel", UI_ANSWER_CANCEL},
        {true, "", UI_ANSWER_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threeWay ? "yes/no/cancel " : "confirm ") + c.press);
        UiPopupSeen seen;
        UiOperatorAnswerNextPopup([&](const UiPopupSeen& shown) {
            seen = shown;
            return std::string(c.press);
        });
        EXPECT_TRUE(UiOperatorPopupAnswerPending());
        const int result = c.threeWay ? UiYesNoCancelPopup("Reset", "Reset before Quit?")
                                      : UiConfirmPopup("Clear log", "Clear all 300 lines of the log?");
        EXPECT_FALSE(UiOperatorPopupAnswerPending());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen.title, c.threeWay ? "Reset" : "Clear log");
        EXPECT_EQ(seen.text, c.threeWay ? "Reset before Quit?" : "Clear all 300 lines of the log?");
        EXPECT_EQ(seen.buttons, c.threeWay ? (std::vector<std::string>{"Yes", "No", "Cancel"})
                                           : (std::vector<std::string>{"Yes", "No"}));
        EXPECT_EQ(seen.defaultButton, c.threeWay ? "Cancel" : "No");
        EXPECT_FALSE(seen.fileSelect);
    }
    UiPopupSeen message;
    UiOperatorAnswerNextPopup([&](const UiPopupSeen& shown) {
        message = shown;
        return std::string("OK");
    });
    EXPECT_EQ(UiMessagePopup("", "Terms of use not accepted !\nProgram will be terminated."), 0);
    EXPECT_EQ(message.text, "Terms of use not accepted !\nProgram will be terminated.");
    EXPECT_EQ(message.buttons, std::vector<std::string>{"OK"});
    // The panels took no input while the box was open, and take it again.
    UiOperatorClick(panel, W32_BUTTON);
    EXPECT_EQ(Win32EventsOf(EVENT_COMMIT).size(), 1u);
}

TEST_F(Win32PanelTest, FileSelection) {
    Win32Folder folder;
    std::ofstream(folder.path / L"unit.fct") << "x";
    std::ofstream(folder.path / L"Grüße.bin") << "x";

    // Opening: the pattern in one case only (the system ignores case), an existing file gives 1.
    UiFileSelect open;
    open.defaultDirectory = folder.Utf8(folder.path);
    open.defaultSpec = "*.fct;*.FCT";
    open.typeList = "*.BIN;*.bin";
    open.title = "Select File";
    UiPopupSeen seen;
    UiOperatorAnswerNextPopup([&](const UiPopupSeen& shown) {
        seen = shown;
        return folder.Utf8(folder.path / L"Grüße.bin");
    });
    std::string path;
    EXPECT_EQ(UiFileSelectPopup(open, path), 1);
    EXPECT_EQ(path, folder.Utf8(folder.path / L"Grüße.bin"));
    EXPECT_TRUE(seen.fileSelect);
    EXPECT_FALSE(seen.save);
    EXPECT_EQ(seen.title, "Select File");
    EXPECT_EQ(seen.filters, (std::vector<std::string>{"*.fct", "*.BIN", "*"}));
    EXPECT_EQ(std::filesystem::path(UiWin32Wide(seen.directory)), folder.path);

    // Saving a new name: the default extension is added and the result is 2.
    UiFileSelect save;
    save.defaultDirectory = "C";
    save.defaultSpec = "*.log";
    save.defaultName = "node17.log";
    save.save = true;
    save.restrictExtension = true;
    UiOperatorAnswerNextPopup([&](const UiPopupSeen& shown) {
        seen = shown;
        return folder.Utf8(folder.path / L"run1");
    });
    EXPECT_EQ(UiFileSelectPopup(save, path), 2);
    EXPECT_EQ(path, folder.Utf8(folder.path / L"run1.log"));
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.proposedName, "node17.log");
    EXPECT_EQ(seen.filters, std::vector<std::string>{"*.log"});

    // Cancelling gives 0 and no path.
    UiOperatorAnswerNextPopup([](const UiPopupSeen&) { return std::string(); });
    path = "stale";
    EXPECT_EQ(UiFileSelectPopup(open, path), 0);
    EXPECT_EQ(path, "");
}
