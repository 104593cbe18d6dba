// The device catalogue: its sixteen rows as shipped, and the checks made against them with the
// flags they leave.

#include "devices/pbc_devices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devices/pbc_internal.h"

namespace {

// One expected row of the catalogue. An empty CPU name means that the model has no CPU in that
// slot, and cpuCount is then 2.
struct CatalogueRow {
    const char* name;
    uint16_t firmwareNo;
    const char* cpu[3];  // first CPU, CPU at address 18, CPU at address 19
    uint8_t cpuCount;
};

// The order counts, because the checks return the row index and the first matching row wins. A
// firmware number can occur twice, as 281 does in rows 0 and 2, and then the CPU names decide.
// Names mix '-' and '_' and are compared as written.
constexpr CatalogueRow kCatalogue[PBC_TABLE_SIZE] = {
    {"KVU7-M-OPAL", 281, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
    {"KVU7-N-OPAL", 282, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
    {"KVU7-M-OPAL-XS", 281, {"ZQ1-M300", "ZQ1_N060", "VY5_M060"}, 3},
    {"KVU7-N-OPAL-XS", 282, {"ZQ1-M300", "ZQ1_N060", "VY5_M060"}, 3},
    {"ZQ1-W-N-BASALT", 256, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
    {"ZQ1-W-M-BASALT", 259, {"ZQ1-M300", "", "VY5-M700"}, 2},
    {"ZQ1-W-N-XS", 256, {"ZQ1-M300", "ZQ1_N060", "VY5_M060"}, 3},
    {"ZQ1-W-M-XS", 259, {"ZQ1-M300", "", "VY5_M060"}, 2},
    {"KVU7-M-JADE", 321, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"KVU7-N-JADE", 320, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"KVU70-M-JADE", 324, {"ZQ1_M060", "", "VY5_M060"}, 2},
    {"KVU70-N-JADE", 322, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"ZQ1-W-M-JADE", 318, {"ZQ1_M060", "", "VY5_M060"}, 2},
    {"ZQ1W-N-JADE", 319, {"ZQ1_M060", "ZQ1_N060", "VY5_M060"}, 3},
    {"LP900X-JADE", 290, {"ZQ1_M060", "", "VY5_M060"}, 2},
    {"BOOTLOADER UPDATE", 334, {"ZQ1-M300", "ZQ1-N300", "VY5-M700"}, 3},
};

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // The fill with 0xAA makes each byte that the initialisation leaves out show up as a wrong
        // value or a missing terminator. A table that started as zeros would hide both.
        std::memset(PBCDeviceConfTable, 0xAA, sizeof(PBCDeviceConfTable));
        PBC_InitDeviceConfTable();
        // Leaves PBC_CHECK_ON as the only flag, the base for the flags expected in the tests.
        PBC_Reset(1);
    }
};

TEST_F(Catalogue, HoldsEveryModelWithItsFirmwareCpuNamesAndCount) {
    for (int row = 0; row < PBC_TABLE_SIZE; ++row) {
        const PBCDeviceConf& got = PBCDeviceConfTable[row];
        const CatalogueRow& want = kCatalogue[row];
        SCOPED_TRACE("row " + std::to_string(row));
        // Fixed-size fields, zero-terminated within their size (the names are shown and compared
        // over 9 characters).
        ASSERT_NE(std::memchr(got.chDeviceName, 0, sizeof(got.chDeviceName)), nullptr);
        EXPECT_STREQ(got.chDeviceName, want.name);
        EXPECT_EQ(got.uwFirmwareNo, want.firmwareNo);
        for (int slot = 0; slot < 3; ++slot) {
            // Has to come before the string comparison and end the test on failure, since
            // comparing a name without a terminator would read on into the next field.
            ASSERT_NE(std::memchr(got.chCpuNames[slot], 0, sizeof(got.chCpuNames[slot])), nullptr);
            EXPECT_STREQ(got.chCpuNames[slot], want.cpu[slot]) << "slot " << slot + 1;
        }
        EXPECT_EQ(got.ubCpuCount, want.cpuCount);
        // Two-CPU models have no CPU at address 18.
        EXPECT_EQ(got.chCpuNames[1][0] == '\0', got.ubCpuCount == 2);
    }
    // A record of fields one after another, as the catalogue is laid out.
    EXPECT_EQ(sizeof(PBCDeviceConf), 20u + 2u + 27u + 1u);
}

// Firmware 259 with two CPUs matches row 5 although the caller passes ZQ1-M300 for the second CPU
// and the row holds an empty name there, so an empty slot is not compared. With three CPUs
// connected the same names match no row, because the count differs. The file check has no count to
// compare and finds row 5 again.
TEST_F(Catalogue, ChecksFindTheFirstMatchingRowAndLeaveTheirFlags) {
    const struct {
        const char* what;
        uint16_t firmwareNo;
        const char* cpu[3];
        uint8_t connected;  // 0 = the file check, else the device check with this CPU count
        int16_t row;
        uint8_t flags;  // after the check, starting from PBC_Reset(1)
        const char* name;
    } cases[] = {
        {"OPAL-XS names pick the XS row",
         281,
         {"ZQ1-M300", "ZQ1_N060", "VY5_M060"},
         3,
         2,
         PBC_CHECK_ON | PBC_DEVICE_FOUND,
         "KVU7-M-OPAL-XS"},
        {"OPAL names pick the first row",
         281,
         {"ZQ1-M300", "ZQ1-N300", "VY5-M700"},
         3,
         0,
         PBC_CHECK_ON | PBC_DEVICE_FOUND,
         "KVU7-M-OPAL"},
        {"two CPUs answered",
         259,
         {"ZQ1-M300", "ZQ1-M300", "VY5-M700"},
         2,
         5,
         PBC_CHECK_ON | PBC_DEVICE_FOUND,
         "ZQ1-W-M-BASALT"},
        {"a third CPU answered too", 259, {"ZQ1-M300", "ZQ1-M300", "VY5-M700"}, 3, -1, PBC_CHECK_ON, nullptr},
        {"the file check counts no CPUs",
         259,
         {"ZQ1-M300", "ZQ1-M300", "VY5-M700"},
         0,
         5,
         PBC_CHECK_ON | PBC_FILE_MATCH,
         "ZQ1-W-M-BASALT"},
        {"a short name is not a prefix",
         281,
         {"ZQ1-M30", "ZQ1-N300", "VY5-M700"},
         3,
         -1,
         PBC_CHECK_ON,
         nullptr},
        {"firmware not in the catalogue",
         999,
         {"ZQ1-M300", "ZQ1-N300", "VY5-M700"},
         3,
         -1,
         PBC_CHECK_ON,
         nullptr},
        {"last row",
         334,
         {"ZQ1-M300", "ZQ1-N300", "VY5-M700"},
         0,
         15,
         PBC_CHECK_ON | PBC_FILE_MATCH,
         "BOOTLOADER UPDATE"},
        {"JADE file of a three-CPU device",
         319,
         {"ZQ1_M060", "ZQ1_N060", "VY5_M060"},
         0,
         13,
         PBC_CHECK_ON | PBC_FILE_MATCH,
         "ZQ1W-N-JADE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Flags add up from one check to the next, so without this reset a match in one case would
        // show in the flags of the following one.
        PBC_Reset(1);
        const int16_t row =
            c.connected != 0
                ? PBC_CheckDeviceConnected(c.firmwareNo, c.cpu[0], c.cpu[1], c.cpu[2], c.connected)
                : PBC_CheckFileContainer(c.firmwareNo, c.cpu[0], c.cpu[1], c.cpu[2]);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(ubPBCFlags, c.flags);
        // The preset text shows that the name function leaves the buffer alone when the last check
        // found no row.
        char name[20] = "untouched";
        EXPECT_EQ(PBC_GetDeviceName(name), c.name != nullptr ? 1 : 0);
        EXPECT_STREQ(name, c.name != nullptr ? c.name : "untouched");
    }
    // The last case found a row, so -1 comes from the null pointer and not from a missing match,
    // which would give 0.
    EXPECT_EQ(PBC_GetDeviceName(nullptr), -1);
}

TEST_F(Catalogue, FirmwareNumbersAndTheBootloaderUpdate) {
    for (const CatalogueRow& row : kCatalogue) {
        EXPECT_EQ(PBC_CheckFirmware(row.firmwareNo), 1) << row.firmwareNo;
    }
    // The loop also went through the bootloader update's number, so the flags are cleared before
    // they are compared below.
    PBC_Reset(1);
    // 283 comes right after 281 and 282, so the check has to look for listed numbers, not for a
    // range.
    EXPECT_EQ(PBC_CheckFirmware(283), 0);
    // Both numbers are in the catalogue, yet the comparison fails and sets no flag: only equal
    // numbers match as long as PBC_BOOT_UPDATE is not set.
    EXPECT_EQ(PBC_CompareFirmwareMajor(281, 282), 0);
    EXPECT_EQ(ubPBCFlags, PBC_CHECK_ON);
    EXPECT_EQ(PBC_CompareFirmwareMajor(281, 281), 1);
    EXPECT_EQ(ubPBCFlags, PBC_CHECK_ON | PBC_FILE_MATCH);
    EXPECT_EQ(PBC_CheckFirmware(PBC_FW_BOOT_UPDATE), 1);
    EXPECT_EQ(ubPBCFlags, PBC_CHECK_ON | PBC_FILE_MATCH | PBC_BOOT_UPDATE);
    EXPECT_EQ(PBC_CompareFirmwareMajor(100, 200), 1);  // any pair once the update firmware was seen
    // Clears PBC_BOOT_UPDATE together with PBC_CHECK_ON. The pair 100 and 200, accepted a moment
    // ago, is refused again, which shows that the flag alone let it through.
    PBC_Reset(0);
    EXPECT_EQ(ubPBCFlags, 0);
    EXPECT_EQ(PBC_CompareFirmwareMajor(100, 200), 0);
}

}  // namespace
