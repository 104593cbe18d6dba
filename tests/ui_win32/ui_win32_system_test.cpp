// What the Win32 backend keeps with the system: the single instance, the preferences in the
// registry, the window's place as the system's window placement.

#include <filesystem>

#include "ui/prefs.h"
#include "ui/win32/ui_win32_internal.h"
#include "ui_win32/ui_win32_support.h"

TEST(Win32Instance, TheFirstStartOwnsTheNameAndALaterOneFindsIt) {
    UiWin32SetInstanceName(L"tessaron-test-instance-" + std::to_wstring(GetCurrentProcessId()));
    // Starts as the opposite of the expected answer, so the check passes only if the call writes
    // it.
    bool other = true;
    EXPECT_EQ(UiCheckForDuplicateAppInstance(true, other), 0);
    EXPECT_FALSE(other);
    // Another process holding the name: stood in for by a second handle of the named mutex,
    // taken over by a fresh state of this one.
    const std::wstring name = L"Local\\tessaron-test-instance-" + std::to_wstring(GetCurrentProcessId());
    // Opened before the reset: a named mutex lives until its last handle is closed, so this one
    // keeps the name taken whatever the backend releases. The name must match the backend's own,
    // "Local\" included, or this would create an unrelated mutex.
    HANDLE held = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(held, nullptr);
    UiWin32Reset();
    UiWin32SetInstanceName(L"tessaron-test-instance-" + std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(UiCheckForDuplicateAppInstance(false, other), 0);
    EXPECT_TRUE(other);
    CloseHandle(held);
    UiWin32Reset();
}

TEST(Win32Prefs, RegistryAndFileKeepTheValues) {
    // The process id keeps test runs side by side out of each other's registry keys and files.
    const std::string group = "test-" + std::to_string(GetCurrentProcessId());
    PrefUseFile("");
    EXPECT_EQ(PrefGet(group + "/node", "none"), "none");
    PrefSet(group + "/node", "17");
    // The dash and the umlaut show that text beyond ASCII survives the way into the store and
    // back.
    PrefSet(group + "/place", "win32 1 10 20 1000 700 — ü");
    EXPECT_TRUE(PrefSync());
    EXPECT_EQ(PrefGet(group + "/node"), "17");
    EXPECT_EQ(PrefGet(group + "/place"), "win32 1 10 20 1000 700 — ü");
    wchar_t value[16] = {};
    // RegGetValueW counts in bytes, not characters: "17" with its terminator needs 6 of these 32.
    DWORD size = sizeof(value);
    // Reads past the preferences code to pin the layout: the part before the slash is a key under
    // Software\Tessaron, the part after it a string value in that key.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (L"Software\\Tessaron\\" + UiWin32Wide(group)).c_str(), L"node",
                           RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"17");
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Tessaron\\" + UiWin32Wide(group)).c_str());

    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    const std::filesystem::path file =
        std::filesystem::path(base) / (L"tessaron-prefs-" + UiWin32Wide(group) + L".ini");
    PrefUseFile(UiWin32Utf8(file.wstring()));
    PrefSet("files/recent1", "C:\\fw\\demo.fct");
    // A backslash and a real line break in one value: written raw, the break would split the entry
    // in a file of lines.
    PrefSet("window/place", "a\\b\nc");
    PrefSet("plain", "x");
    EXPECT_TRUE(PrefSync());
    PrefUseFile(UiWin32Utf8(file.wstring()));  // read again from the file
    EXPECT_EQ(PrefGet("files/recent1"), "C:\\fw\\demo.fct");
    EXPECT_EQ(PrefGet("window/place"), "a\\b\nc");
    EXPECT_EQ(PrefGet("plain"), "x");
    // Turns the preferences away from the file before it is deleted.
    PrefUseFile("");
    std::filesystem::remove(file);
}

TEST_F(Win32PanelTest, PlaceComesBackAndLandsOnAScreen) {
    UiSetPanelGeometry(panel, UiRect{40, 50, 700, 500});
    const UiRect set = UiGetPanelGeometry(panel);
    EXPECT_EQ(set.x, 40);
    EXPECT_EQ(set.y, 50);
    EXPECT_EQ(set.width, 700);
    EXPECT_EQ(set.height, 500);
    UiSetPanelGeometry(panel, UiRect{40, 50, 100, 100});  // kept to the minimum size
    EXPECT_GE(UiGetPanelGeometry(panel).width, 600);
    UiSetPanelGeometry(panel, UiRect{-30000, -30000, 700, 500});  // on no screen: ignored
    EXPECT_EQ(UiGetPanelGeometry(panel).x, 40);

    // Saves a place, moves the panel elsewhere and restores it. The size must return exactly, 720
    // by 520 and not 650 by 450; the position is not compared.
    UiSetPanelGeometry(panel, UiRect{60, 70, 720, 520});
    const std::string place = UiGetPanelPlace(panel);
    EXPECT_EQ(place.rfind("win32 ", 0), 0u) << place;
    UiSetPanelGeometry(panel, UiRect{100, 100, 650, 450});
    ASSERT_TRUE(UiSetPanelPlace(panel, place));
    const UiRect back = UiGetPanelGeometry(panel);
    EXPECT_EQ(back.width, 720);
    EXPECT_EQ(back.height, 520);

    EXPECT_FALSE(UiSetPanelPlace(panel, "AdnQywADAAAAAAA="));  // another toolkit's text
    EXPECT_FALSE(UiSetPanelPlace(panel, "win32 1 10 20"));
    // Well formed but far off every screen: left, top, right and bottom make a window of 700 by
    // 520. Unlike the geometry call above, which ignores such a position, this one accepts the
    // text and moves the window into view.
    ASSERT_TRUE(UiSetPanelPlace(panel, "win32 1 -40000 -40000 -39300 -39480"));
    const UiRect moved = UiGetPanelGeometry(panel);
    // With MONITOR_DEFAULTTONULL a point on no monitor yields null, so this proves that a spot
    // just inside the window's corner is on a screen.
    EXPECT_NE(MonitorFromPoint(POINT{moved.x + 10, moved.y + 10}, MONITOR_DEFAULTTONULL), nullptr);
}
