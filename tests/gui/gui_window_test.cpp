// The main window on the toolkit backend: it lays out at a small screen's size and grows on a big one,
// and what the operator chose comes back at the next start from the settings store.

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
#include "support/temp_folder.h"
#include "ui/prefs.h"

namespace {

void EndProgram() {
    GuiEndProgram();
}

struct Size {
    int width;
    int height;
    bool operator==(const Size&) const = default;
};

// The main window's inside.
Size WindowSize() {
    const UiRect place = UiGetPanelGeometry(ShellPanelMain());
    return {place.width, place.height};
}

void ResizeWindow(int width, int height) {
    UiSetPanelGeometry(ShellPanelMain(), {0, 0, width, height});
}

// Where the main panel draws the control or caption of this name.
UiRect PlaceOf(const std::string& name) {
    for (const UiDrawnPart& part : UiPanelDrawnParts(ShellPanelMain())) {
        if (part.name == name) {
            return part.place;
        }
    }
    ADD_FAILURE() << "no part " << name;
    return {};
}

Size SizeOf(const std::string& name) {
    const UiRect place = PlaceOf(name);
    return {place.width, place.height};
}

bool Inside(const UiRect& part, const Size& window) {
    return part.x >= 0 && part.y >= 0 && part.x + part.width <= window.width &&
           part.y + part.height <= window.height;
}

// Parts of no area overlap nothing.
bool Overlap(const UiRect& a, const UiRect& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) {
        return false;
    }
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

void ExpectAllInsideNoneOverlapping() {
    const Size window = WindowSize();
    const std::vector<UiDrawnPart> parts = UiPanelDrawnParts(ShellPanelMain());
    ASSERT_GT(parts.size(), 20u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(Inside(parts[i].place, window))
            << parts[i].name << " outside at " << window.width << "x" << window.height;
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(Overlap(parts[i].place, parts[j].place))
                << parts[i].name << " overlaps " << parts[j].name;
        }
    }
}

// Every text the operator reads on a control of the main panel fits it (a ring: each entry).
void ExpectTextsFit() {
    const Size window = WindowSize();
    for (const UiCtrlResource& control : ShellMainPanelResource().controls) {
        if (control.id == 0) {
            continue;
        }
        const int main = ShellPanelMain();
        switch (control.kind) {
            case UI_CTRL_BUTTON:
            case UI_CTRL_SWITCH:
            case UI_CTRL_LABEL:
            case UI_CTRL_STRING:
                EXPECT_TRUE(UiCtrlTextFits(main, control.id, UiGetCtrlString(main, control.id)))
                    << control.name << " \"" << UiGetCtrlString(main, control.id) << "\" at " << window.width
                    << "x" << window.height;
                break;
            case UI_CTRL_RING:
                for (const UiRingItem& item : UiGetRingItems(main, control.id)) {
                    EXPECT_TRUE(UiCtrlTextFits(main, control.id, item.label))
                        << control.name << " " << item.label;
                }
                break;
            default:
                break;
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
    std::vector<std::string> labels;
    for (const UiRingItem& item : UiGetRingItems(ShellPanelMain(), control)) {
        labels.push_back(item.label);
    }
    return labels;
}

// The recent files' entries are numbered from 1 in the order shown.
void ChooseRecent(int entry) {
    UiOperatorChooseRingItem(ShellPanelMain(), RING_RECENT, entry);
}

void TypeNode(const std::string& text) {
    UiOperatorType(ShellPanelMain(), STR_NODE_NO, text);
    UiOperatorKey(ShellPanelMain(), STR_NODE_NO, "Enter");
}

std::string LastLogLine() {
    return UiTextBoxLine(ShellPanelMain(), TXT_LOG, UiTextBoxLineCount(ShellPanelMain(), TXT_LOG) - 1);
}

// The program ended and the system's screen back, also when a check fails half-way.
class GuiWindow : public ::testing::Test {
protected:
    void TearDown() override {
        UiOperatorUseScreen(0, 0);
        EndProgram();
    }
};

// A settings store of the test's own in a fresh folder; the user's is never touched.
class GuiPrefs : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = TestTempFolder("tessaron-prefs");
        PrefUseFile((dir_ / "tessaron.conf").string());
    }
    void TearDown() override {
        EndProgram();  // where a failed check left it running
        ShellPrefsOff();
        PrefUseFile((dir_ / "unused.conf").string());
        SerSetPortDevice(1, "");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(GuiWindow, LaysOutAtASmallScreenAndGrowsOnABigOne) {
    GuiStartProgramAccepted();
    const UiPanelResource resource = ShellMainPanelResource();
    // Fits the work area of a 1024 x 640 screen, with room for a panel bar and the title.
    EXPECT_LE(resource.minWidth, 1024);
    EXPECT_LE(resource.minHeight, 560);

    // A 1024 x 640 window, and the 1024 x 600 work area of such a screen.
    for (const Size size : {Size{1024, 640}, Size{1024, 600}}) {
        ResizeWindow(size.width, size.height);
        ASSERT_EQ(WindowSize(), size);
        ExpectAllInsideNoneOverlapping();
        ExpectTextsFit();
    }
    const Size buttonSmall = SizeOf("CMD_FLASH_ALL");
    const Size logSmall = SizeOf("TXT_LOG");
    const Size cpuSmall = SizeOf("TABLE_CPU");
    const Size fileSmall = SizeOf("TABLE_FILE");

    UiOperatorUseScreen(1920, 1200);
    ResizeWindow(1600, 1000);
    ASSERT_EQ(WindowSize(), (Size{1600, 1000}));
    ExpectAllInsideNoneOverlapping();
    EXPECT_GT(SizeOf("TXT_LOG").width, logSmall.width);
    EXPECT_GT(SizeOf("TXT_LOG").height, logSmall.height);
    EXPECT_GT(SizeOf("TABLE_CPU").width, cpuSmall.width);
    EXPECT_GT(SizeOf("TABLE_CPU").height, cpuSmall.height);
    EXPECT_GT(SizeOf("TABLE_FILE").width, fileSmall.width);
    EXPECT_EQ(SizeOf("CMD_FLASH_ALL"), buttonSmall);
    // The bar and the status line keep to the bottom edge.
    const UiRect status = PlaceOf("STATUS_LINE");
    EXPECT_GT(status.y + status.height, 1000 - 16);

    // Smaller than the minimum it does not go.
    ResizeWindow(640, 400);
    EXPECT_EQ(WindowSize(), (Size{resource.minWidth, resource.minHeight}));
    ExpectAllInsideNoneOverlapping();
    ExpectTextsFit();
}

TEST_F(GuiPrefs, NodePortGatewayAndPlaceComeBackAfterARestart) {
    SerSetPortDevice(1, "/dev/ttyTEST1");
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "");  // nothing remembered yet
    TypeNode("17");
    UiOperatorChooseRingItem(ShellPanelMain(), RING_CONNECT, 1);
    const int ip[4] = {10, 20, 30, 40};
    const int ipIds[4] = {NUM_IP_1, NUM_IP_2, NUM_IP_3, NUM_IP_4};
    for (int i = 0; i < 4; ++i) {
        UiOperatorType(ShellPanelMain(), ipIds[i], std::to_string(ip[i]));
        UiOperatorKey(ShellPanelMain(), ipIds[i], "Enter");
    }
    UiSetPanelGeometry(ShellPanelMain(), {40, 30, 1200, 800});
    EXPECT_TRUE(ShellPrefsSave());
    EndProgram();

    GuiStartProgramAccepted();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "");
    ShellPrefsRestore();
    UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "17");
    // Offered, not shown as connected.
    EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), RING_CONNECT), 0);
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), CMD_CONNECT), "Connect COM1");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(UiGetCtrlInt(ShellPanelMain(), ipIds[i]), ip[i]) << i;
    }
    EXPECT_EQ(UiGetPanelGeometry(ShellPanelMain()).width, 1200);
    EXPECT_EQ(UiGetPanelGeometry(ShellPanelMain()).height, 800);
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
            // Kept and offered, and said once.
            EXPECT_EQ(LastLogLine(), "CONNECT: COM" + std::to_string(port) +
                                         ", used last time, has no device now: plug the adapter in or "
                                         "choose a port");
            UiFireCtrlEvent(ShellPanelMain(), TXT_TIMER, EVENT_TIMER_TICK);
            EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), CMD_CONNECT), "Connect COM" + std::to_string(port));
            EndProgram();
            break;
        }
    }
}

// Files of the same name from different folders are told apart by their folder.
TEST_F(GuiPrefs, RecentFilesOfTheSameNameShowTheirFolders) {
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    for (const char* folder : {"customer-a", "customer-b"}) {
        std::filesystem::create_directories(dir_ / folder);
        WriteContainer(dir_ / folder / "demo.fct");
        ShellCmdOpenFirmware((dir_ / folder / "demo.fct").string());
    }
    WriteContainer(dir_ / "other.fct");
    ShellCmdOpenFirmware((dir_ / "other.fct").string());
    const std::vector<std::string> expected = {"Recent files", "other.fct", "demo.fct (customer-b)",
                                               "demo.fct (customer-a)"};
    EXPECT_EQ(RingLabels(RING_RECENT), expected);
    EndProgram();
}

TEST_F(GuiPrefs, AStoreThatCannotBeWrittenDoesNotStopTheProgram) {
    // The store's folder would have to be where a file already is.
    std::ofstream(dir_ / "blocked") << "a file, not a folder";
    PrefUseFile((dir_ / "blocked" / "tessaron.conf").string());
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    TypeNode("5");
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
    UiOperatorChooseRingItem(ShellPanelMain(), RING_CONNECT, port);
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
    EXPECT_EQ(ShellPrefsRememberedRing(), port) << "kept while the adapter was away";
    EndProgram();
    SerSetPortDevice(port, "");
}

TEST_F(GuiPrefs, RefusedTermsRememberNothing) {
    GuiStartProgramAccepted();
    ShellPrefsRestore();
    TypeNode("17");
    ASSERT_TRUE(ShellPrefsSave());
    EndProgram();

    static char program[] = "tessaron";
    static char* argv[] = {program, nullptr};
    int argc = 1;
    ASSERT_EQ(ShellStartUp(argc, argv, false), SHELL_STARTED);
    ShellPrefsRestore();
    UiSetPanelGeometry(ShellPanelMain(), {300, 200, 1000, 700});
    UiPopupSeen seen;
    GuiAnswerNextPopup("OK", &seen);
    UiOperatorClick(ShellPanelIntro(), INTRO_CMD_DISCARD);
    EXPECT_EQ(seen.text, "Terms of use not accepted !\nProgram will be terminated.");
    ShellPrefsSave();  // what the program does when its event loop ends
    EndProgram();

    GuiStartProgramAccepted();
    ShellPrefsRestore();
    EXPECT_EQ(UiGetCtrlString(ShellPanelMain(), STR_NODE_NO), "17");
    EXPECT_NE(UiGetPanelGeometry(ShellPanelMain()).x, 300) << "the refused start's place is not kept";
    EndProgram();
}
