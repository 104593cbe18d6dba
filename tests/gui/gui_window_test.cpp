// The main window on the Qt backend: it lays out at a small screen's size and grows on a big one,
// and what the operator chose comes back at the next start from the settings store.

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cycle/mcycle.h"
#include "firmware/fw_writer.h"
#include "gtest/gtest.h"
#include "gui/gui_support.h"
#include "gui_program.h"
#include "platform/serial.h"
#include "shell/shell_command_layer.h"
#include "shell/shell_main.h"
#include "shell/shell_panels.h"
#include "shell/shell_prefs.h"
#include "ui/prefs.h"

namespace {

void EndProgram() {
    UiDiscardPanel(ShellPanelSettings());
    UiDiscardPanel(ShellPanelMain());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every widget of the main panel (controls and their captions) with its name.
std::vector<std::pair<QString, QRect>> MainPanelPlaces() {
    std::vector<std::pair<QString, QRect>> places;
    for (const auto& ctrl : UiQtPanelFind(ShellPanelMain())->ctrls) {
        if (ctrl->widget == nullptr) {
            continue;
        }
        const QString name = ctrl->widget->objectName().isEmpty() ? static_cast<QLabel*>(ctrl->widget)->text()
                                                                  : ctrl->widget->objectName();
        places.emplace_back(name, ctrl->widget->geometry());
        if (ctrl->caption != nullptr) {
            places.emplace_back(name + " caption", ctrl->caption->geometry());
        }
    }
    return places;
}

QSize SizeOf(int control) {
    return UiQtCtrlWidget(ShellPanelMain(), control)->size();
}

void ExpectAllInsideNoneOverlapping(QWidget* window) {
    const auto places = MainPanelPlaces();
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_TRUE(window->rect().contains(places[i].second))
            << places[i].first.toStdString() << " outside at " << window->width() << "x" << window->height();
        for (std::size_t j = i + 1; j < places.size(); ++j) {
            EXPECT_FALSE(places[i].second.intersects(places[j].second))
                << places[i].first.toStdString() << " overlaps " << places[j].first.toStdString();
        }
    }
}

// A container with one image for the CPU named.
void WriteContainer(const std::filesystem::path& path) {
    FwContainerSpec container;
    container.images.push_back(FwWriteImage(FwDemoImageSpec("ZQ1-M300", 281, 3, 0x400, 1, 0)));
    const std::vector<uint8_t> bytes = FwWriteContainer(container);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> RingLabels(int control) {
    auto* combo = dynamic_cast<QComboBox*>(UiQtCtrlWidget(ShellPanelMain(), control));
    std::vector<std::string> labels;
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) {
        labels.push_back(combo->itemText(i).toStdString());
    }
    return labels;
}

void ChooseRecent(int entry) {
    auto* combo = dynamic_cast<QComboBox*>(UiQtCtrlWidget(ShellPanelMain(), RING_RECENT));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}

std::string LastLogLine() {
    return UiTextBoxLine(ShellPanelMain(), TXT_LOG, UiTextBoxLineCount(ShellPanelMain(), TXT_LOG) - 1);
}

// A settings store of the test's own in a fresh folder; the user's is never touched.
class GuiPrefs : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tessaron-prefs-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        PrefUseFile((dir_ / "tessaron.conf").string());
    }
    void TearDown() override {
        ShellPrefsOff();
        PrefUseFile((dir_ / "unused.conf").string());
        SerSetPortDevice(1, "");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST(GuiWindow, LaysOutAtASmallScreenAndGrowsOnABigOne) {
    GuiStartProgramAccepted();
    QWidget* window = UiQtPanelWindow(ShellPanelMain());
    ASSERT_NE(window, nullptr);
    // Fits the work area of a 1024 x 640 screen, with room for a panel bar and the title.
    EXPECT_LE(window->minimumWidth(), 1024);
    EXPECT_LE(window->minimumHeight(), 560);

    // A 1024 x 640 window, and the 1024 x 600 work area of such a screen.
    for (const QSize size : {QSize(1024, 640), QSize(1024, 600)}) {
        window->resize(size);
        ASSERT_EQ(window->size(), size);
        ExpectAllInsideNoneOverlapping(window);
    }
    const QSize buttonSmall = SizeOf(CMD_FLASH_ALL);
    const QSize logSmall = SizeOf(TXT_LOG);
    const QSize cpuSmall = SizeOf(TABLE_CPU);
    const QSize fileSmall = SizeOf(TABLE_FILE);

    window->resize(1600, 1000);
    ExpectAllInsideNoneOverlapping(window);
    EXPECT_GT(SizeOf(TXT_LOG).width(), logSmall.width());
    EXPECT_GT(SizeOf(TXT_LOG).height(), logSmall.height());
    EXPECT_GT(SizeOf(TABLE_CPU).width(), cpuSmall.width());
    EXPECT_GT(SizeOf(TABLE_CPU).height(), cpuSmall.height());
    EXPECT_GT(SizeOf(TABLE_FILE).width(), fileSmall.width());
    EXPECT_EQ(SizeOf(CMD_FLASH_ALL), buttonSmall);
    // The bar and the status line keep to the bottom edge.
    const QRect status = UiQtCtrlWidget(ShellPanelMain(), STATUS_LINE)->geometry();
    EXPECT_GT(status.bottom(), 1000 - 16);

    // Smaller than the minimum it does not go.
    window->resize(640, 400);
    EXPECT_EQ(window->size(), window->minimumSize());
    ExpectAllInsideNoneOverlapping(window);
    EndProgram();
}

TEST_F(GuiPrefs, NodePortGatewayAndPlaceComeBackAfterARestart) {
    SerSetPortDevice(1, "/dev/ttyTEST1");
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "0");  // nothing remembered yet
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, 1);
    const int ip[4] = {10, 20, 30, 40};
    const int ipIds[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
    for (int i = 0; i < 4; ++i) {
        UiSetCtrlInt(ShellPanelMain(), ipIds[i], ip[i]);
        UiFireCtrlEvent(ShellPanelMain(), ipIds[i], EVENT_COMMIT);  // the operator's entry
    }
    UiSetPanelGeometry(ShellPanelMain(), {40, 30, 1200, 800});
    EXPECT_TRUE(ShellPrefsSave());
    EndProgram();

    GuiStartProgramAccepted();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "0");
    ShellPrefsRestore();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "17");
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), ipIds[i]), ip[i]) << i;
    }
    EXPECT_EQ(UiQtPanelWindow(ShellPanelMain())->size(), QSize(1200, 800));
    EndProgram();

    // The adapter behind COM1 is gone, and so is the remembered folder: both are left out.
    SerSetPortDevice(1, "");
    PrefSet("files/folder", (dir_ / "gone").string());
    ASSERT_TRUE(PrefSync());
    for (int port = 1; port <= SER_PORT_COUNT; ++port) {
        if (SerGetPortDevice(port).empty()) {
            PrefSet("connection/ring", std::to_string(port));
            ASSERT_TRUE(PrefSync());
            GuiStartProgramAccepted();
            ShellPrefsRestore();
            EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0) << port;
            EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "17");
            EXPECT_EQ(ShellPrefsFolder(), "");
            EndProgram();
            break;
        }
    }
}

TEST_F(GuiPrefs, AStoreThatCannotBeWrittenDoesNotStopTheProgram) {
    // The store's folder would have to be where a file already is.
    std::ofstream(dir_ / "blocked") << "a file, not a folder";
    PrefUseFile((dir_ / "blocked" / "tessaron.conf").string());
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "5");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    EXPECT_FALSE(ShellPrefsSave());
    EXPECT_TRUE(UiIsPanelVisible(ShellPanelMain()));
    EXPECT_FALSE(UiIsPanelDimmed(ShellPanelMain()));
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "5");
    EndProgram();
}

TEST_F(GuiPrefs, TheLastFilesComeBackInTheDropDownAndOpenWithTheOpenCommandsChecks) {
    const std::filesystem::path files = dir_ / "firmware";
    std::filesystem::create_directories(files);
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    EXPECT_EQ(RingLabels(RING_RECENT), std::vector<std::string>{"Recent files"});
    for (int i = 1; i <= 6; ++i) {
        const std::filesystem::path file = files / ("demo" + std::to_string(i) + ".fct");
        WriteContainer(file);
        ShellCmdOpenFirmware(file.string());
        ASSERT_TRUE(McycleFirmwareReady()) << LastLogLine();
    }
    ShellCmdOpenFirmware((files / "demo3.fct").string());  // again: to the top, not twice
    const std::vector<std::string> expected = {"Recent files", "demo3.fct", "demo6.fct",
                                               "demo5.fct",    "demo4.fct", "demo2.fct"};
    EXPECT_EQ(RingLabels(RING_RECENT), expected);
    EXPECT_EQ(ShellPrefsFolder(), files.string());
    EndProgram();

    GuiStartProgramAccepted();
    ShellPrefsRestore();
    EXPECT_EQ(RingLabels(RING_RECENT), expected);
    EXPECT_FALSE(McycleFirmwareReady());
    ChooseRecent(2);
    EXPECT_TRUE(McycleFirmwareReady());
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_RECENT), 0);
    EXPECT_EQ(RingLabels(RING_RECENT)[1], "demo6.fct");

    // A file that is gone gets the open command's refusal.
    std::filesystem::remove(files / "demo5.fct");
    ChooseRecent(3);
    EXPECT_FALSE(McycleFirmwareReady());
    EXPECT_EQ(LastLogLine(), "FW OPEN: file error !");
    EndProgram();
}

// The place is written and read back by the toolkit itself: five starts later the window is
// where it was put, and a remembered port that was absent at one start is still remembered.
TEST_F(GuiPrefs, ThePlaceStaysOverFiveRestartsAndAnAbsentPortIsKept) {
    int port = 0;  // a COM entry with no device of this machine behind it
    for (int p = 1; p <= SER_PORT_COUNT && port == 0; ++p) {
        port = SerGetPortDevice(p).empty() ? p : 0;
    }
    ASSERT_NE(port, 0);
    SerSetPortDevice(port, "/dev/ttyTEST1");
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    UiSetPanelGeometry(ShellPanelMain(), {150, 100, 1100, 760});
    UiSetCtrlInt(ShellPanelMain(), RING_CONNECT, port);
    const UiRect placed = UiGetPanelGeometry(ShellPanelMain());
    ASSERT_TRUE(ShellPrefsSave());
    EndProgram();
    SerSetPortDevice(port, "");  // the adapter is unplugged for the restarts
    for (int start = 1; start <= 5; ++start) {
        GuiStartProgramAccepted();
        ShellPrefsRestore();
        const UiRect now = UiGetPanelGeometry(ShellPanelMain());
        EXPECT_EQ(now.x, placed.x) << start;
        EXPECT_EQ(now.y, placed.y) << start;
        EXPECT_EQ(now.width, placed.width) << start;
        EXPECT_EQ(now.height, placed.height) << start;
        EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0) << start;
        ASSERT_TRUE(ShellPrefsSave());
        EndProgram();
    }
    SerSetPortDevice(port, "/dev/ttyTEST1");
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), port) << "kept while the adapter was away";
    EndProgram();
    SerSetPortDevice(port, "");
}

TEST_F(GuiPrefs, RefusedTermsRememberNothing) {
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    UiSetCtrlString(ShellPanelMain(), STR_NODE_NO, "17");
    UiFireCtrlEvent(ShellPanelMain(), STR_NODE_NO, EVENT_COMMIT);
    ASSERT_TRUE(ShellPrefsSave());
    EndProgram();

    static char program[] = "tessaron";
    static char* argv[] = {program, nullptr};
    int argc = 1;
    ASSERT_EQ(ShellStartUp(argc, argv, false), SHELL_STARTED);
    ShellPrefsRestore();
    UiSetPanelGeometry(ShellPanelMain(), {300, 200, 1000, 700});
    GuiAnswerModal([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
    UiFireCtrlEvent(ShellPanelIntro(), INTRO_CMD_DISCARD, EVENT_COMMIT);
    ShellPrefsSave();  // what the program does when its event loop ends
    EndProgram();

    GuiStartProgramAccepted();
    ShellPrefsRestore();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "17");
    EXPECT_NE(UiGetPanelGeometry(ShellPanelMain()).x, 300) << "the refused start's place is not kept";
    EndProgram();
}
