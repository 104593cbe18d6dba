// Writes the seed corpus of the fuzz targets with the firmware writer:
// DIR/reader/*.bin (images) and DIR/container/*.fct (containers).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/fw_writer.h"

namespace {

// The size field is left at its default here; the payload alone says how much the section holds.
// Compare Erase, which sets a size and carries no bytes.
FwSectionSpec Section(uint8_t kind, uint32_t address, std::vector<uint8_t> data) {
    FwSectionSpec section;
    section.udAddress = address;
    section.udType = FwMakeSectionType(kind, 0);
    section.ubData = std::move(data);
    return section;
}

FwSectionSpec Erase(uint32_t address, uint32_t size) {
    FwSectionSpec section;
    section.udAddress = address;
    section.udType = FwMakeSectionType(SECTION_ERASE, 0);
    section.udSize = size;
    return section;
}

void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus DIR\n");
        return 2;
    }
    // The directories must exist before the first Save, because std::ofstream creates files but
    // not missing folders.
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir / "reader");
    std::filesystem::create_directories(dir / "container");

    FwImageSpec app;
    app.cpuName = "ZQ1-M300";
    app.uwFirmwareMajor = 334;
    app.uwFirmwareMinor = 12;
    // The erase section comes first and starts at 0x8000 with size 0x1000, so both program
    // sections, at 0x8000 and 0x8070, start inside the range it names.
    app.sections = {Erase(0x8000, 0x1000), Section(SECTION_PROGRAM, 0x8000, FwMakeDemoApp(96, 1)),
                    Section(SECTION_PROGRAM, 0x8070, FwMakeDemoApp(40, 2))};

    // A copy of app, so its version and three sections carry over; the three push_back calls below
    // bring it to six.
    FwImageSpec mixed = app;
    mixed.cpuName = "ZQ1_M060";
    std::vector<uint8_t> own = FwMakeDemoApp(36, 3);
    // The CRC has to be appended before own is copied into a section. The user image below reuses
    // the same bytes.
    FwAppendSectionCrc(own);
    mixed.sections.push_back(Section(SECTION_CRC_BY_TOOL, 0x10000, FwMakeDemoApp(48, 4)));
    mixed.sections.push_back(Section(SECTION_CRC_IN_IMAGE, 0x11000, own));
    // Erase supplies an address and size without data; the type is then overwritten with kind 5.
    FwSectionSpec unknown = Erase(0x12000, 0x10);
    unknown.udType = FwMakeSectionType(5, 1);
    mixed.sections.push_back(unknown);
    mixed.trailer = {1, 2, 3};

    FwImageSpec boot;
    boot.ubImageType = IMG_TYPE_BOOT_UPDATE;
    boot.cpuName = "ZQ1-M300";
    // Placed at 0x20000, 0x414 bytes end just after 0x20413, so the four revision bytes the
    // simulated bootloader looks for at 0x20410 are the last ones in the section.
    std::vector<uint8_t> loader(0x414, 0x5A);
    FwSetBootRevision(loader, 3, 7);
    boot.sections = {Section(SECTION_PROGRAM, 0x5000, FwMakeDemoApp(32, 5)),
                     Section(SECTION_PROGRAM, 0x20000, loader)};

    FwImageSpec user;
    user.ubImageType = IMG_TYPE_USER_DATA;
    user.cpuName = "RBEX-C01";
    user.sections = {Section(SECTION_CRC_IN_IMAGE, 0x3000, own)};

    FwImageSpec empty;
    empty.endMark = false;

    // The order must match names, and the containers below pick their images by index.
    const std::vector<uint8_t> images[] = {FwWriteImage(app), FwWriteImage(mixed), FwWriteImage(boot),
                                           FwWriteImage(user), FwWriteImage(empty)};
    const char* const names[] = {"app.bin", "mixed.bin", "boot.bin", "user.bin", "empty.bin"};
    for (size_t i = 0; i < 5; ++i) {
        Save(dir / "reader" / names[i], images[i]);
    }

    FwContainerSpec two;
    two.date = "2024-03-01";
    two.time = "12:30:00";
    two.author = "Service Team";
    two.version = "V1.2.3";
    two.images = {images[0], images[1]};
    Save(dir / "container" / "two.fct", FwWriteContainer(two));
    FwContainerSpec one;
    one.version = "B1";
    one.images = {images[2]};
    Save(dir / "container" / "boot.fct", FwWriteContainer(one));
    one.images = {images[3]};
    Save(dir / "container" / "user.fct", FwWriteContainer(one));
    // The literal is split after \x1a because a, b and c are hex digits and would otherwise join
    // the escape. The last size line, 3, matches the three bytes abc.
    const std::string odd =
        "TESSARON-CONTAINER\r\n\"note\"\r\ndate= 1\r\nauthor: Jo;\r\nimage-start\r\ncpu: AB\r\nsize: 0x10\r\n"
        "crc: 12\r\nimage-end\r\nsize: 3\r\n \x1a"
        "abc";
    Save(dir / "container" / "odd.fct", std::vector<uint8_t>(odd.begin(), odd.end()));
    return 0;
}
