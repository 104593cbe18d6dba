// What only the Win32 backend's pop-ups show: the system's message boxes with their buttons in the
// system's order, and the type filters the system's file dialogs get. How the pop-ups answer is
// tested through the UI port in tests/gui.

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

// Yes comes first, as in every question of the system.
TEST_F(Win32PanelTest, QuestionsShowTheirButtonsInTheSystemsOrder) {
    for (const bool threeWay : {false, true}) {
        UiPopupSeen seen;
        UiOperatorAnswerNextPopup([&](const UiPopupSeen& shown) {
            seen = shown;
            return std::string();
        });
        if (threeWay) {
            UiYesNoCancelPopup("Reset", "Reset before Quit?");
        } else {
            UiConfirmPopup("Clear log", "Clear all 300 lines of the log?");
        }
        EXPECT_EQ(seen.buttons, threeWay ? (std::vector<std::string>{"Yes", "No", "Cancel"})
                                         : (std::vector<std::string>{"Yes", "No"}));
    }
}

// A pattern is offered once whatever its case (the system ignores case), in the case given first.
TEST_F(Win32PanelTest, FileSelectionOffersEachPatternOnce) {
    Win32Folder folder;
    UiFileSelect open;
    open.defaultDirectory = folder.Utf8(folder.path);
    open.defaultSpec = "*.fct;*.FCT";
    open.typeList = "*.BIN;*.bin;*.fct";
    UiPopupSeen seen;
    UiOperatorAnswerNextPopup([&](const UiPopupSeen& shown) {
        seen = shown;
        return std::string();
    });
    std::string path;
    EXPECT_EQ(UiFileSelectPopup(open, path), 0);
    EXPECT_EQ(seen.filters, (std::vector<std::string>{"*.fct", "*.BIN", "*"}));

    UiFileSelect save;
    save.defaultDirectory = open.defaultDirectory;
    save.defaultSpec = "*.log";
    save.save = true;
    save.restrictExtension = true;
    UiOperatorAnswerNextPopup([&](const UiPopupSeen& shown) {
        seen = shown;
        return std::string();
    });
    EXPECT_EQ(UiFileSelectPopup(save, path), 0);
    EXPECT_EQ(seen.filters, std::vector<std::string>{"*.log"});
}
