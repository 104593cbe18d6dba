// The main window's everyday help, driven through the Qt backend: log lines drawn by their
// meaning with the saved text unchanged, the log search, files dropped onto the window, the
// buttons' keys, tooltips, and the name the save-log pop-up proposes.

#include <sys/stat.h>
#include <unistd.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/mcycle.h"
#include "firmware/fw_writer.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "gui_program.h"
#include "hmi/hmi_queue.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_log_name.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"

namespace {

std::string TempPath(const std::string& name) {
    return "/tmp/tessaron-glance-" + std::to_string(getpid()) + "-" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> DemoContainer() {
    FwContainerSpec container;
    container.images.push_back(FwWriteImage(FwDemoImageSpec("ZQ1-M300", 281, 3, 0x400, 1, 0)));
    return FwWriteContainer(container);
}

std::time_t FixedNow() {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 14;
    local.tm_min = 32;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

class GuiGlance : public ::testing::Test {
protected:
    void SetUp() override {
        GuiStartProgramAccepted();
        if (HasFatalFailure()) {
            return;
        }
        main = ShellPanelMain();
        window = UiQtPanelWindow(main);
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        QCoreApplication::processEvents();
        UiTextBoxClear(main, TXT_LOG);
        McycleSetFirmwareReady(false, false);
        container = TempPath("demo.fct");
        WriteFile(container, DemoContainer());
    }

    void TearDown() override {
        UiSetWaitCursor(false);
        ShellLogClock(nullptr);
        std::remove(container.c_str());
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
        UiTextBoxClear(main, TXT_LOG);
        action();
        return Lines();
    }

    // Files dropped as a file manager drops them: a drag over the window, then the drop.
    bool Drop(const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        }
        data.setUrls(urls);
        const QPoint centre = window->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        return true;
    }

    // A pop-up closed before leaves no window active on the offscreen platform.
    void Key(int key, Qt::KeyboardModifiers modifiers) {
        window->activateWindow();
        QCoreApplication::processEvents();
        QTest::keyClick(window, static_cast<Qt::Key>(key), modifiers);
    }

    int main = 0;
    QWidget* window = nullptr;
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
    for (std::size_t at = 0; at < whole.size(); at += 7) {
        UiTextBoxAppend(main, TXT_LOG, whole.substr(at, 7));
    }
    const struct {
        UiLineStyle style;
        QColor colour;
        bool bold;
    } expected[] = {
        {UI_LINE_NORMAL, QColor(), false},
        {UI_LINE_ERROR, QColor(0xC0, 0, 0), false},
        {UI_LINE_RESULT_FAILED, QColor(0xC0, 0, 0), true},
        {UI_LINE_RESULT_OK, QColor(0, 0x80, 0), true},
        {UI_LINE_NORMAL, QColor(), false},
        {UI_LINE_ERROR, QColor(0xC0, 0, 0), false},
    };
    auto* box = dynamic_cast<QPlainTextEdit*>(UiQtCtrlWidget(main, TXT_LOG));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(UiTextBoxLineCount(main, TXT_LOG), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(UiTextBoxLineStyle(main, TXT_LOG, i), expected[i].style) << i;
        const QTextBlock block = box->document()->findBlockByNumber(i);
        // The format of the first and of the last character of the line.
        for (int offset : {1, block.length() - 1}) {
            QTextCursor inside(block);
            inside.setPosition(block.position() + offset);
            const QTextCharFormat format = inside.charFormat();
            EXPECT_EQ(format.fontWeight() == QFont::Bold, expected[i].bold) << i << " " << offset;
            if (expected[i].colour.isValid()) {
                EXPECT_EQ(format.foreground().color(), expected[i].colour) << i << " " << offset;
            } else {
                EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << i << " " << offset;
            }
        }
    }

    // The saved file holds the text alone, byte for byte.
    const std::string saved = TempPath("styled.log");
    GuiAnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(saved));
        static_cast<QDialog*>(dialog)->accept();
    });
    UiFireCtrlEvent(main, CMD_LOG_SAVE, EVENT_COMMIT);
    EXPECT_EQ(ReadFile(saved), text);
    std::remove(saved.c_str());
}

TEST_F(GuiGlance, SearchFieldFindsTheNextMatchAndEscClosesIt) {
    UiTextBoxAppend(main, TXT_LOG,
                    "CONNECT: one\nFW FLASH: CRC verification OK\nmiddle\nFW FLASH: CRC again\n");
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("TXT_LOG_SEARCH"));
    auto* box = dynamic_cast<QPlainTextEdit*>(UiQtCtrlWidget(main, TXT_LOG));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(field->isVisible());
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(field->isVisible());
    QTest::keyClicks(field, QStringLiteral("CRC"));
    // Enter finds the first match, then the next, then the first again.
    for (int line : {1, 3, 1}) {
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(box->textCursor().selectedText(), QStringLiteral("CRC")) << line;
        EXPECT_EQ(box->textCursor().blockNumber(), line);
    }
    EXPECT_EQ(box->extraSelections().size(), 2);
    // Esc closes the field and takes the marks away; it is not the panel's Esc (abort a run).
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(box->extraSelections().isEmpty());
    EXPECT_EQ(UiTextBoxLineCount(main, TXT_LOG), 4);
}

TEST_F(GuiGlance, DroppedFilesOpenWithTheOpenCommandsChecks) {
    const std::string folder = TempPath("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string text = TempPath("notes.txt");
    WriteFile(text, {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string gone = TempPath("gone.fct");
    const struct {
        std::vector<std::string> paths;
        bool ready;
        std::vector<std::string> lines;  // empty: the open command's own lines for the one path
    } drops[] = {
        {{container}, true, {}},
        {{folder}, false, {}},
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
            McycleSetFirmwareReady(false, false);
        }
        const std::vector<std::string> dropped = LinesOf([&] { EXPECT_TRUE(Drop(d.paths)) << name; });
        EXPECT_EQ(dropped, expected) << name;
        EXPECT_FALSE(dropped.empty()) << name;
        EXPECT_EQ(McycleFirmwareReady(), d.ready) << name;
    }
    EXPECT_EQ(Lines().back(), "FW OPEN: 2 files dropped, drop one file at a time !");

    // While the tool works with the target a drop does nothing, as the open button.
    McycleSetFirmwareReady(false, false);
    UiSetWaitCursor(true);
    EXPECT_TRUE(LinesOf([&] { Drop({container}); }).empty());
    EXPECT_FALSE(McycleFirmwareReady());
    rmdir(folder.c_str());
    std::remove(text.c_str());
}

TEST_F(GuiGlance, KeysReachTheButtonsWithTheirRefusals) {
    ShellLogClock(FixedNow);
    const std::string saved = TempPath("keys.log");
    int dialogs = 0;
    auto answerOpen = [&] {
        GuiAnswerModal([&](QWidget* modal) {
            ++dialogs;
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(
                QString::fromStdString(dialog->acceptMode() == QFileDialog::AcceptSave ? saved : container));
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        int button;
        bool busy;
        bool dimmed;
        bool dialog;
        std::vector<std::string> lines;
    } cases[] = {
        // Flash is dimmed again by the text timer while no file is open: F5 does nothing.
        {"F5 without a file", Qt::Key_F5, Qt::NoModifier, CMD_FLASH_ALL, false, false, false, {}},
        {"F5 dimmed", Qt::Key_F5, Qt::NoModifier, CMD_FLASH_ALL, false, true, false, {}},
        {"Ctrl+L", Qt::Key_L, Qt::ControlModifier, CMD_LOG_CLR, false, false, false, {}},
        {"Ctrl+L busy", Qt::Key_L, Qt::ControlModifier, CMD_LOG_CLR, true, false, false, {"before"}},
        {"Ctrl+S busy", Qt::Key_S, Qt::ControlModifier, CMD_LOG_SAVE, true, false, false, {"before"}},
        {"Ctrl+O busy", Qt::Key_O, Qt::ControlModifier, CMD_OPEN_FW, true, false, false, {"before"}},
        {"Ctrl+S dimmed", Qt::Key_S, Qt::ControlModifier, CMD_LOG_SAVE, false, true, false, {"before"}},
        {"Ctrl+S",
         Qt::Key_S,
         Qt::ControlModifier,
         CMD_LOG_SAVE,
         false,
         false,
         true,
         {"before", "LOG: saved to " + saved}},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, CMD_OPEN_FW, false, false, true, {}},
    };
    for (const auto& c : cases) {
        UiTextBoxClear(main, TXT_LOG);
        UiTextBoxAppend(main, TXT_LOG, "before\n");
        const bool wasDimmed = UiIsCtrlDimmed(main, c.button);
        UiSetCtrlDimmed(main, c.button, c.dimmed);
        UiSetWaitCursor(c.busy);
        dialogs = 0;
        if (c.dialog) {
            answerOpen();
        }
        Key(c.key, c.modifiers);
        UiSetWaitCursor(false);
        UiSetCtrlDimmed(main, c.button, wasDimmed);
        EXPECT_EQ(dialogs, c.dialog ? 1 : 0) << c.what;
        std::vector<std::string> lines = Lines();
        if (c.button == CMD_FLASH_ALL && !c.dimmed) {
            lines.erase(lines.begin());  // "before"
        }
        if (c.button == CMD_OPEN_FW && !c.busy) {
            EXPECT_TRUE(McycleFirmwareReady()) << c.what;
            EXPECT_NE(std::find(lines.begin(), lines.end(), "FW OPEN: ready to flash !"), lines.end())
                << c.what;
            continue;
        }
        if (c.button == CMD_FLASH_ALL && c.dimmed) {
            EXPECT_EQ(lines, std::vector<std::string>{"before"}) << c.what;
            continue;
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    // The save pop-up proposed the node and the time, and the log went into the file.
    EXPECT_EQ(ReadFile(saved), "before\n");
    std::remove(saved.c_str());
}

TEST_F(GuiGlance, SaveLogProposesNodeDateAndTime) {
    ShellLogClock(FixedNow);
    UiSetCtrlString(main, STR_NODE_NO, "17");
    UiFireCtrlEvent(main, STR_NODE_NO, EVENT_COMMIT);
    EXPECT_EQ(ShellLogFileName(17, FixedNow()), "tessaron-node17-2026-12-15-1432.log");
    QString proposed;
    const std::string saved = TempPath("named.log");
    GuiAnswerModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        dialog->selectFile(QString::fromStdString(saved));
        static_cast<QDialog*>(dialog)->accept();
    });
    UiTextBoxAppend(main, TXT_LOG, "one line\n");
    auto* button = dynamic_cast<QPushButton*>(UiQtCtrlWidget(main, CMD_LOG_SAVE));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(proposed, QStringLiteral("tessaron-node17-2026-12-15-1432.log"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one line", "LOG: saved to " + saved}));
    EXPECT_EQ(ReadFile(saved), "one line\n");
    std::remove(saved.c_str());
}

TEST_F(GuiGlance, EveryControlOfTheMainAndSettingsPanelsHasATooltip) {
    const struct {
        UiPanelResource resource;
        int panel;
    } panels[] = {{ShellMainPanelResource(), ShellPanelMain()},
                  {ShellSettingsPanelResource(), ShellPanelSettings()}};
    for (const auto& p : panels) {
        for (const UiCtrlResource& control : p.resource.controls) {
            if (control.id == 0 || control.kind == UI_CTRL_TIMER) {
                continue;
            }
            QWidget* widget = UiQtCtrlWidget(p.panel, control.id);
            ASSERT_NE(widget, nullptr) << control.name;
            EXPECT_FALSE(widget->toolTip().isEmpty()) << control.name;
        }
    }
    EXPECT_NE(UiQtCtrlWidget(ShellPanelMain(), CMD_FLASH_ALL)->toolTip().indexOf(QStringLiteral("Dimmed")),
              -1);
}
