#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "devices/pbc_devices.h"
#include "records/rec_user_data.h"
#include "shell/shell_inifile.h"
#include "support/headless_program.h"

namespace {

class SettingsPanel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TestStartProgram()); }
    static void Open() { UiFireCtrlEvent(ShellPanelMain(), CMD_SETTINGS, EVENT_COMMIT); }
    static void Ok() { UiFireCtrlEvent(ShellPanelSettings(), CMD_SETT_OK, EVENT_COMMIT); }
};

TEST_F(SettingsPanel, ShowsTheRecordAndCommitsEdits) {
    Open();
    ASSERT_TRUE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), NUM_TIME1), 50);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), NUM_TIME4), 2000);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), NUM_RETRIES), 5);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 3);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), CHK_BLOCK_TEST), 1);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), CHK_DEVICE_CHECK), 1);

    UiSetCtrlInt(ShellPanelSettings(), NUM_TIME2, 350);
    UiSetCtrlInt(ShellPanelSettings(), NUM_TIME4, 65535);
    UiSetCtrlInt(ShellPanelSettings(), NUM_RETRIES, 9);
    UiSetCtrlInt(ShellPanelSettings(), RING_BAUD, 2);
    UiSetCtrlInt(ShellPanelSettings(), CHK_BLOCK_TEST, 0);
    UiSetCtrlInt(ShellPanelSettings(), CHK_DEVICE_CHECK, 0);
    Ok();

    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(RecSettings().udTime2, 350u);
    EXPECT_EQ(RecSettings().udTime4, 65535u);
    EXPECT_EQ(RecSettings().udRetries, 9u);
    EXPECT_EQ(RecSettings().ubOptions & OPT_BAUD_MASK, OPT_BAUD_19200);
    EXPECT_FALSE(RecSettings().ubOptions & OPT_BLOCK_TEST);
    EXPECT_FALSE(PBC_Flags() & PBC_CHECK_ON);

    Open();
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 2);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), CHK_DEVICE_CHECK), 0);
}

TEST_F(SettingsPanel, CloseBoxDropsTheEdits) {
    const UserDataRecord before = RecSettings();
    Open();
    UiSetCtrlInt(ShellPanelSettings(), NUM_TIME1, 999);
    UiSetCtrlInt(ShellPanelSettings(), RING_BAUD, 1);
    UiFirePanelEvent(ShellPanelSettings(), EVENT_CLOSE);
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(RecSettings().udTime1, before.udTime1);
    EXPECT_EQ(RecSettings().ubOptions, before.ubOptions);
    Open();
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), NUM_TIME1), 50);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 3);
}

// Values the wire cannot carry are refused with the reason; the panel stays open with them and
// nothing is taken. A good change is logged; Esc drops the edits as the close box does.
TEST_F(SettingsPanel, RefusesWhatTheWireCannotCarryLogsChangesAndEscDrops) {
    const struct {
        int control;
        int value;
        const char* message;
    } cases[] = {
        {NUM_TIME1, 70000,
         "Time1 = 70000 can't be used: it must be 1..65535 (the target takes it as 16 bits)."},
        {NUM_TIME1, 0, "Time1 = 0 can't be used: it must be 1..65535 (the target takes it as 16 bits)."},
        {NUM_TIME4, 65536,
         "Time4 = 65536 can't be used: it must be 1..65535 (the target takes it as 16 bits)."},
        {NUM_TIME5, 100000,
         "Time5 = 100000 can't be used: it must be 1..65535 (the target takes it as 16 bits)."},
        {NUM_TIME2, 0, "Time2 = 0 can't be used: it must be 1..1000000 (0 would leave no time to answer)."},
        {NUM_RETRIES, 256,
         "Retries = 256 can't be used: it must be 0..255 (a request carries them in 8 bits)."},
    };
    const UserDataRecord before = RecSettings();
    for (const auto& c : cases) {
        UiHeadlessReset();
        ASSERT_TRUE(TestStartProgram());
        Open();
        UiSetCtrlInt(ShellPanelSettings(), c.control, c.value);
        Ok();
        ASSERT_EQ(UiHeadlessPopups().size(), 1u) << c.message;
        EXPECT_EQ(UiHeadlessPopups()[0].text, c.message);
        EXPECT_TRUE(UiIsPanelVisible(ShellPanelSettings())) << c.message;
        EXPECT_EQ(std::memcmp(&RecSettings().udTime1, &before.udTime1, 5 * sizeof(uint32_t)), 0) << c.message;
        EXPECT_EQ(RecSettings().udRetries, before.udRetries) << c.message;
    }

    UiSetCtrlInt(ShellPanelSettings(), NUM_TIME1, 60);
    UiSetCtrlInt(ShellPanelSettings(), NUM_RETRIES, 3);
    UiSetCtrlInt(ShellPanelSettings(), RING_BAUD, 1);
    Ok();
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(TestLogLines().back(),
              "SETTINGS: Time1 50 -> 60, Retries 5 -> 3, block speed 38400 -> 9600 baud");

    Open();
    UiSetCtrlInt(ShellPanelSettings(), NUM_TIME1, 999);
    UiFirePanelEvent(ShellPanelSettings(), EVENT_KEYPRESS, UI_KEY_ESC);
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings()));
    EXPECT_EQ(RecSettings().udTime1, 60u);
}

TEST_F(SettingsPanel, ShowsALoweredSpeedAndChecksTurnedOffByTheCatalogue) {
    RecSettingsSetOptions(static_cast<uint8_t>((RecSettings().ubOptions & ~OPT_BAUD_MASK) | OPT_BAUD_19200));
    PBC_Reset(0);
    Open();
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), RING_BAUD), 2);
    EXPECT_EQ(UiGetCtrlInt(ShellPanelSettings(), CHK_DEVICE_CHECK), 0);
    Ok();
    EXPECT_FALSE(PBC_Flags() & PBC_CHECK_ON);
}

TEST_F(SettingsPanel, RefusesToOpenWhileBusy) {
    UiSetWaitCursor(true);
    Open();
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelSettings()));
}

// In a window of its own, in a text box (the fixed-width font): its lines as written.
TEST_F(SettingsPanel, HelpTextIsShown) {
    UiFireCtrlEvent(ShellPanelSettings(), CMD_SETT_HELP, EVENT_COMMIT);
    EXPECT_TRUE(UiHeadlessPopups().empty());
    ASSERT_TRUE(UiIsPanelVisible(ShellPanelHelp()));
    EXPECT_EQ(UiGetPanelTitle(ShellPanelHelp()), "Help");
    ASSERT_EQ(UiTextBoxLineCount(ShellPanelHelp(), TXT_HELP), 6);
    EXPECT_EQ(UiTextBoxLine(ShellPanelHelp(), TXT_HELP, 0),
              "Time1   = SDO Req vollständig nach 1. Byte - Überwachung KVU");
    EXPECT_EQ(UiTextBoxLine(ShellPanelHelp(), TXT_HELP, 5),
              "Retries = Wiederholungen eines Telegramms bei Fehler - Überwachung PC");
    UiFireCtrlEvent(ShellPanelHelp(), CMD_HELP_OK, EVENT_COMMIT);
    EXPECT_FALSE(UiIsPanelVisible(ShellPanelHelp()));
}

class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tessaron-ini-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // The user's and the system's folders are the test's own, so no file of this machine
        // takes part.
        ShellIniSetSearchTail({(dir_ / "user").string(), (dir_ / "system").string()});
    }
    void TearDown() override {
        ShellIniSetSearchTail({});
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::string& contents, const std::string& sub = "") {
        std::filesystem::create_directories(dir_ / sub);
        std::ofstream(dir_ / sub / "Tessaron.ini", std::ios::binary) << contents;
    }
    std::vector<std::string> Start() {
        EXPECT_TRUE(TestStartProgram({}, dir_.string()));
        return TestLogLines();
    }
    static std::vector<int> Address() {
        return {UiGetCtrlInt(ShellPanelMain(), NUM_IP_1), UiGetCtrlInt(ShellPanelMain(), NUM_IP_2),
                UiGetCtrlInt(ShellPanelMain(), NUM_IP_3), UiGetCtrlInt(ShellPanelMain(), NUM_IP_4)};
    }
    std::filesystem::path dir_;
};

TEST_F(IniFile, ExampleFileFillsTheAddressAndLogsWhatItFound) {
    Write("[Options]\nip_addr=192.168.0.100\nsub_net_mask=255.255.255.0\n[OptionsEnd]\n");
    const auto lines = Start();
    const std::vector<std::string> expected = {"Tessaron.ini found",
                                               "Using parameters and settings from file",
                                               "",
                                               "Init file: Tessaron.ini",
                                               "IP-Address:  192.168.0.100",
                                               "Subnet mask: 255.255.255.0",
                                               "",
                                               "Software Rev. SW0077-07"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), expected);
    EXPECT_EQ(Address(), (std::vector<int>{192, 168, 0, 100}));
}

TEST_F(IniFile, NextToTheProgramThenTheUsersThenTheSystemsFolderFirstFoundWins) {
    const struct {
        bool program, user, system;
        std::vector<int> address;
    } cases[] = {
        {true, true, true, {10, 0, 0, 1}},         {false, true, true, {10, 0, 0, 2}},
        {false, false, true, {10, 0, 0, 3}},       {true, false, true, {10, 0, 0, 1}},
        {false, false, false, {192, 168, 0, 100}},
    };
    const std::string subs[3] = {"program", "user", "system"};
    for (const auto& c : cases) {
        const bool present[3] = {c.program, c.user, c.system};
        for (int i = 0; i < 3; ++i) {
            std::filesystem::remove_all(dir_ / subs[i]);
            std::filesystem::create_directories(dir_ / subs[i]);
            if (present[i]) {
                Write("ip_addr=10.0.0." + std::to_string(i + 1) + "\n", subs[i]);
            }
        }
        ASSERT_TRUE(TestStartProgram({}, (dir_ / "program").string()));
        EXPECT_EQ(Address(), c.address) << c.program << c.user << c.system;
    }
    // A folder named like the file is no file.
    std::filesystem::create_directories(dir_ / "program" / "Tessaron.ini");
    EXPECT_EQ(ShellIniFind({(dir_ / "program").string()}), "");
}

TEST(IniFileSearch, UserFolderFollowsXdgConfigHomeElseHome) {
    const std::string savedXdg =
        std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    EXPECT_EQ(ShellIniDefaultTail(), (std::vector<std::string>{"/x/conf/tessaron", "/etc/tessaron"}));
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/tech", 1);
    EXPECT_EQ(ShellIniDefaultTail(),
              (std::vector<std::string>{"/home/tech/.config/tessaron", "/etc/tessaron"}));
    EXPECT_EQ(ShellIniSearchDirs("/usr/bin").front(), "/usr/bin");
    setenv("HOME", savedHome.c_str(), 1);
    if (!savedXdg.empty()) {
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    }
}

TEST_F(IniFile, LineEndsMarkersAndRepeatedKeys) {
    const struct {
        const char* name;
        const char* contents;
        std::vector<int> address;
        int addressLines;
    } cases[] = {
        {"CR-LF", "[Options]\r\nip_addr=10.1.2.3\r\n[OptionsEnd]\r\nip_addr=1.1.1.1\r\n", {10, 1, 2, 3}, 1},
        {"after end", "[OptionsEnd]\nip_addr=10.1.2.3\n", {192, 168, 0, 100}, 0},
        {"blank after bracket", "[OptionsEnd] \nip_addr=10.1.2.3\n", {10, 1, 2, 3}, 1},
        {"key before section", "ip_addr=10.9.8.7\n[Options]\n", {10, 9, 8, 7}, 1},
        {"two addresses", "ip_addr=10.0.0.1\nip_addr = 172.16.5.6\n", {172, 16, 5, 6}, 2},
        {"no equals", "ip_addr 10.0.0.1\n", {192, 168, 0, 100}, 0},
        {"not numeric", "ip_addr=10.x.3\n", {10, 0, 3, 0}, 1},
        {"no final line end", "ip_addr=10.4.4.4", {10, 4, 4, 4}, 1},
    };
    for (const auto& c : cases) {
        Write(c.contents);
        const auto lines = Start();
        EXPECT_EQ(Address(), c.address) << c.name;
        int addressLines = 0;
        for (const auto& line : lines) {
            addressLines += line.rfind("IP-Address:", 0) == 0;
        }
        EXPECT_EQ(addressLines, c.addressLines) << c.name;
    }
}

TEST_F(IniFile, LongLinesAndAHugeFileAreReadInFull) {
    std::string contents = "[Options]\n" + std::string(300000, 'x') + "\n";
    contents += "ip_addr" + std::string(100000, ' ') + "=10.20.30.40 " + std::string(5000, '9') + "\n";
    for (int i = 0; i < 20000; ++i) {
        contents += "comment line of some length that nobody reads " + std::to_string(i) + "\n";
    }
    contents += "sub_net_mask=255.255.0.0\n[OptionsEnd]\n";
    Write(contents);
    const auto lines = Start();
    EXPECT_EQ(Address(), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Subnet mask: 255.255.0.0"), lines.end());
}

TEST_F(IniFile, MissingOrUnreadableFileUsesDefaults) {
    for (bool asDirectory : {false, true}) {
        std::filesystem::remove_all(dir_ / "Tessaron.ini");
        if (asDirectory) {
            std::filesystem::create_directory(dir_ / "Tessaron.ini");
        }
        const auto lines = Start();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Using default parameters and settings");
        EXPECT_EQ(Address(), (std::vector<int>{192, 168, 0, 100}));
    }
}

}  // namespace
