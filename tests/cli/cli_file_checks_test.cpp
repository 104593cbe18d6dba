// What the file alone decides before the connect: a file that does not fit the device named by
// --expect-device, and a bootloader update over the gateway, are refused (exit 4) before anything
// is sent.

#include "cli_file_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "firmware/fw_records.h"

namespace {

// Puts a made-up set of images into the program's open-file record and asks the file check for its
// verdict, so each case runs without a firmware file or a device. OpenFile and CliCheckFileAlone
// meet only through that shared record: the check is handed options and a path, not the images, so
// the record must be set before each call. The outcome's text and its exit class are then
// compared, and the record is cleared at the end.
struct Image {
    const char* cpu;
    uint16_t firmware;
    uint8_t type;
};

void OpenFile(const std::vector<Image>& images) {
    ContDataRecord file{};
    for (const Image& spec : images) {
        ImgFileDataRecord image{};
        // Cuts a name too long for the field and still ends it with a null.
        std::snprintf(image.chCpuName, sizeof image.chCpuName, "%s", spec.cpu);
        image.uwFirmwareMajor = spec.firmware;
        image.ubImageType = spec.type;
        file.ptrImage.push_back(image);
    }
    // The count must match ptrImage; it holds 8 bits, so 256 images would wrap to 0.
    file.ubImageCount = static_cast<uint8_t>(images.size());
    FwContDataSet(file);
}

const std::vector<Image> kDemo{{"ZQ1-M300", 281, IMG_TYPE_APPLICATION},
                               {"ZQ1_N060", 281, IMG_TYPE_APPLICATION},
                               {"VY5_M060", 281, IMG_TYPE_APPLICATION}};

TEST(CliFileAlone, AFileForAnotherDeviceIsRefusedBeforeTheConnect) {
    const struct {
        const char* name;
        std::vector<Image> images;
        const char* device;  // --expect-device
        // Lifts the firmware number check (281 against 282) but not the CPU name check: "other CPU
        // names" sets it and is still refused.
        bool noDeviceCheck;
        bool udp;
        const char* reason;  // empty: the file may go on to the connect
    } cases[] = {
        {"its own device", kDemo, "KVU7-M-OPAL-XS", false, false, ""},
        {"letter case", kDemo, "kvu7-m-opal-xs", false, false, ""},
        {"the other variant", kDemo, "KVU7-N-OPAL-XS", false, false,
         "file refused: demo.fct is for P0281 (KVU7-M-OPAL-XS), not for KVU7-N-OPAL-XS (P0282)"},
        {"the other variant, no device check", kDemo, "KVU7-N-OPAL-XS", true, false, ""},
        {"a two-CPU device", kDemo, "ZQ1-W-M-XS", false, false,
         "file refused: image ZQ1_N060 of demo.fct is for no CPU of ZQ1-W-M-XS (ZQ1-M300, VY5_M060)"},
        {"other CPU names", kDemo, "KVU7-M-OPAL", true, false,
         "file refused: image ZQ1_N060 of demo.fct is for no CPU of KVU7-M-OPAL (ZQ1-M300, ZQ1-N300, "
         "VY5-M700)"},
        {"a CPU without an image",
         {kDemo[0], kDemo[1]},
         "KVU7-M-OPAL-XS",
         false,
         false,
         "file refused: demo.fct has no image for VY5_M060 of KVU7-M-OPAL-XS"},
        {"a bootloader update for the first CPU",
         {{"ZQ1-M300", 334, IMG_TYPE_BOOT_UPDATE}},
         "KVU7-N-OPAL-XS",
         false,
         false,
         ""},
        {"a bootloader update over the gateway",
         {{"ZQ1-M300", 334, IMG_TYPE_BOOT_UPDATE}},
         "",
         false,
         true,
         "file refused: demo.fct holds a bootloader update: bootloader update only possible over RS-232"},
        {"an application over the gateway", kDemo, "", false, true, ""},
        {"user data",
         {{"RBEX-C01", 0, IMG_TYPE_USER_DATA}},
         "KVU7-M-OPAL-XS",
         false,
         false,
         "file refused: image RBEX-C01 of demo.fct is for no CPU of KVU7-M-OPAL-XS (ZQ1-M300, ZQ1_N060, "
         "VY5_M060)"},
    };
    for (const auto& c : cases) {
        OpenFile(c.images);
        CliOptions options;
        options.expectDevice = c.device;
        options.noDeviceCheck = c.noDeviceCheck;
        options.udp = c.udp ? "192.168.0.100" : "";
        // Exactly one of gateway and port is set, as the bootloader rule depends on which.
        options.port = c.udp ? "" : "/dev/ttyUSB0";
        const CliOutcome outcome = CliCheckFileAlone(options, "/srv/firmware/demo.fct");
        EXPECT_EQ(outcome.reason, c.reason) << c.name;
        // The exit class comes from the cause, not from the text, so both must agree on a refusal.
        EXPECT_EQ(CliExitClass(outcome.cause), *c.reason == '\0' ? CLI_EXIT_OK : CLI_EXIT_FILE_REFUSED)
            << c.name;
    }
    // The record outlives this test; without this, later tests would find the last case's image.
    FwContDataClear();
}

}  // namespace
