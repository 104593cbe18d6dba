// tessaron-mkfw: builds firmware image files (.bin) and container files (.fct) in the layout the
// open command reads, and lists what such a file holds.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/fw_blocks.h"
#include "firmware/fw_file.h"
#include "firmware/fw_hex.h"
#include "firmware/fw_reader.h"
#include "firmware/fw_records.h"
#include "firmware/fw_writer.h"
#include "firmware/int_interpreter.h"
#include "platform/console.h"

namespace {

const char* const kUsage =
    "usage:\n"
    "  tessaron-mkfw image -o FILE.bin [options]\n"
    "  tessaron-mkfw container -o FILE.fct [texts] IMAGE.bin...\n"
    "  tessaron-mkfw list FILE\n"
    "  tessaron-mkfw --help\n"
    "\n"
    "image: writes one firmware image. Sections are written in the order of their options.\n"
    "  -o, --output FILE            image file to write\n"
    "  --type app|boot|user         image variant: application \"QX-IMG00\" (default),\n"
    "                               bootloader update \"QX-IMG01\", user data \"QX-IMG02\"\n"
    "  --cpu NAME                   CPU image name, at most 8 characters (e.g. ZQ1-M300)\n"
    "  --fw NUMBER-REVISION         firmware number and revision, e.g. 334-12 (default 0-0)\n"
    "  --header-word N              the header word at offset 24 (default 0)\n"
    "  --erase ADDR:SIZE            a kind-0 section: a target range to erase before programming\n"
    "  --raw ADDR:FILE[:KIND[:ATTR]]\n"
    "                               the bytes of FILE as a section at ADDR; KIND 1 (default),\n"
    "                               2 (checksum computed by the tool) or 3 (checksum in the\n"
    "                               section's last four bytes); ATTR sets attribute bits 0..23\n"
    "  --hex FILE[:KIND[:ATTR]]     an Intel HEX file, one section per contiguous run of bytes\n"
    "  --demo-app ADDR:SIZE[:SEED]  a generated kind-1 application of SIZE bytes (at least 32)\n"
    "                               with a valid application header\n"
    "  --fix-header                 rewrite the application header of the first kind-1 section:\n"
    "                               \"QX-U\", at offset 4 the CRC-32 of bytes 8 to the end of the\n"
    "                               section, at offset 8 their number\n"
    "  --seal                       append to every kind-3 section the CRC-32 of its bytes\n"
    "  --boot-revision NUMBER-REVISION\n"
    "                               (with --type boot) the new bootloader's revision, written at\n"
    "                               offset 0x410 of the last section at 0x20000 (target address\n"
    "                               0x20410); without such a section a generated one of 0x800\n"
    "                               bytes is added\n"
    "  --no-end-mark                leave out the end mark after the last section\n"
    "\n"
    "container: writes a container of the given image files, in the given order.\n"
    "  -o, --output FILE            container file to write\n"
    "  --date TEXT                  date line, at most 10 characters, starting with a digit\n"
    "  --time TEXT                  time line, at most 8 characters, starting with a digit\n"
    "  --author TEXT                author line, at most 30 characters, starting with a letter\n"
    "  --version TEXT               version line, at most 20 characters\n"
    "  Each image block names the image by the CPU name and checksum of its header. Every image\n"
    "  is checked as the open command checks it; a damaged one is refused.\n"
    "\n"
    "list: checks an image or container file as the open command does and lists its images\n"
    "  and sections.\n"
    "\n"
    "Images are refused when a flash run would leave one of their sections out or program it\n"
    "twice (kind-2 sections are programmed in a second pass, which takes no kind-1 section until\n"
    "it met a kind-3 one). Input files must be regular files of at most 64 MiB.\n"
    "\n"
    "Numbers are decimal or hexadecimal after 0x. The exit status is 0 on success, 1 on a\n"
    "problem with the input, 2 on a usage error.\n";

constexpr int EXIT_PROBLEM = 1;
constexpr int EXIT_USAGE = 2;

int MkfwFail(int status, const std::string& message) {
    std::fprintf(stderr, "tessaron-mkfw: %s\n", message.c_str());
    if (status == EXIT_USAGE) {
        std::fprintf(stderr, "try 'tessaron-mkfw --help'\n");
    }
    return status;
}

bool MkfwNumber(const std::string& text, uint32_t* value) {
    if (text.empty()) {
        return false;
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    uint64_t result = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        result = result * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (result > 0xFFFFFFFFull) {
            return false;
        }
    }
    *value = static_cast<uint32_t>(result);
    return true;
}

bool MkfwRevision(const std::string& text, uint16_t* number, uint16_t* index) {
    const size_t dash = text.find('-');
    uint32_t a = 0;
    uint32_t b = 0;
    if (dash == std::string::npos || !MkfwNumber(text.substr(0, dash), &a) ||
        !MkfwNumber(text.substr(dash + 1), &b) || a > 0xFFFF || b > 0xFFFF) {
        return false;
    }
    *number = static_cast<uint16_t>(a);
    *index = static_cast<uint16_t>(b);
    return true;
}

std::vector<std::string> MkfwSplit(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', start)) {
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Reads an input file; "" or why it cannot be read ("cannot read PATH: not a file").
std::string MkfwReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::string problem;
    if (!FwReadFirmwareFile(path, bytes, &problem)) {
        return "cannot read " + path + ": " + problem;
    }
    return "";
}

// Checks one image as the open command does: the reader's checks, then whether a flash run
// would program every section once. "" when it would, otherwise why not.
std::string MkfwCheckImageBytes(const std::vector<uint8_t>& bytes) {
    static const char* const failures[] = {"", "header corrupt", "crc error"};
    if (bytes.size() > FW_FILE_MAX_BYTES) {
        return "larger than 64 MiB";
    }
    ImgFileDataRecord image{};
    const int8_t result = McycleReadFwLoadFile(bytes, static_cast<uint32_t>(bytes.size()), &image);
    if (result < 0) {
        return failures[-result];
    }
    const std::string passes = FwCheckPasses(image);
    return passes.empty() ? "" : "image " + std::string(image.chCpuName) + ": " + passes;
}

bool MkfwWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// KIND and ATTR of --raw and --hex, from parts[first] on.
bool MkfwKind(const std::vector<std::string>& parts, size_t first, uint32_t* type) {
    uint32_t kind = SECTION_PROGRAM;
    uint32_t attributes = 0;
    if (parts.size() > first && (!MkfwNumber(parts[first], &kind) || kind < 1 || kind > 3)) {
        return false;
    }
    if (parts.size() > first + 1 && (!MkfwNumber(parts[first + 1], &attributes) || attributes > 0xFFFFFF)) {
        return false;
    }
    if (parts.size() > first + 2) {
        return false;
    }
    *type = FwMakeSectionType(static_cast<uint8_t>(kind), attributes);
    return true;
}

// Leaves the parse of a command: the exit status, the message already printed.
struct MkfwStop {
    int status;
};

// An option of a command that acts when it is read, so sections keep the order of their options
// and the first bad value is the one named.
void MkfwOption(CLI::App& app, const std::string& name, std::function<void(const std::string&)> take) {
    app.add_option_function<std::string>(name, std::move(take))->trigger_on_parse();
}

void MkfwFlag(CLI::App& app, const std::string& name, bool* target, bool value) {
    app.add_flag_callback(name, [target, value] { *target = value; })->trigger_on_parse();
}

// Parses the arguments after the command word; the exit status when the run ends here, else -1.
// Arguments the command does not know are left in `unknown`, or refused when it is null.
int MkfwParse(CLI::App& app, const std::vector<std::string>& args, std::vector<std::string>* unknown) {
    app.set_help_flag();
    app.allow_extras();
    try {
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const MkfwStop& stop) {
        return stop.status;
    } catch (const CLI::ArgumentMismatch&) {
        // Only the last argument can run out of values.
        std::fprintf(stderr, "tessaron-mkfw: %s needs a value\n", args.back().c_str());
        return EXIT_USAGE;
    } catch (const CLI::ParseError& e) {
        return MkfwFail(EXIT_USAGE, e.what());
    }
    if (unknown != nullptr) {
        *unknown = app.remaining();
    } else if (!app.remaining().empty()) {
        return MkfwFail(EXIT_USAGE, "unknown option " + app.remaining().front());
    }
    return -1;
}

int MkfwImage(const std::vector<std::string>& args) {
    FwImageSpec spec;
    std::string output;
    bool fixHeader = false;
    std::vector<std::pair<size_t, uint32_t>> demoSections;  // index into the section list, seed
    bool seal = false;
    bool bootRevision = false;
    uint16_t bootNumber = 0;
    uint16_t bootIndex = 0;
    const auto fail = [](int status, const std::string& message) {
        throw MkfwStop{MkfwFail(status, message)};
    };
    CLI::App app("tessaron-mkfw image");
    // One command line on every system: an argument that starts with '/' is a path, never an option.
    app.allow_windows_style_options(false);
    MkfwFlag(app, "--fix-header", &fixHeader, true);
    MkfwFlag(app, "--seal", &seal, true);
    MkfwFlag(app, "--no-end-mark", &spec.endMark, false);
    MkfwOption(app, "-o,--output", [&](const std::string& value) { output = value; });
    MkfwOption(app, "--type", [&](const std::string& value) {
        if (value == "app") {
            spec.ubImageType = IMG_TYPE_APPLICATION;
        } else if (value == "boot") {
            spec.ubImageType = IMG_TYPE_BOOT_UPDATE;
        } else if (value == "user") {
            spec.ubImageType = IMG_TYPE_USER_DATA;
        } else {
            fail(EXIT_USAGE, "--type is app, boot or user");
        }
    });
    MkfwOption(app, "--cpu", [&](const std::string& value) { spec.cpuName = value; });
    MkfwOption(app, "--fw", [&](const std::string& value) {
        if (!MkfwRevision(value, &spec.uwFirmwareMajor, &spec.uwFirmwareMinor)) {
            fail(EXIT_USAGE, "--fw takes NUMBER-REVISION, e.g. 334-12");
        }
    });
    MkfwOption(app, "--header-word", [&](const std::string& value) {
        uint32_t word = 0;
        if (!MkfwNumber(value, &word) || word > 0xFFFF) {
            fail(EXIT_USAGE, "--header-word takes a 16-bit number");
        }
        spec.uwHeaderExtra = static_cast<uint16_t>(word);
    });
    MkfwOption(app, "--erase", [&](const std::string& value) {
        const std::vector<std::string> parts = MkfwSplit(value);
        FwSectionSpec section;
        section.udType = FwMakeSectionType(SECTION_ERASE, 0);
        if (parts.size() != 2 || !MkfwNumber(parts[0], &section.udAddress) ||
            !MkfwNumber(parts[1], &section.udSize)) {
            fail(EXIT_USAGE, "--erase takes ADDR:SIZE");
        }
        spec.sections.push_back(section);
    });
    MkfwOption(app, "--raw", [&](const std::string& value) {
        const std::vector<std::string> parts = MkfwSplit(value);
        FwSectionSpec section;
        if (parts.size() < 2 || !MkfwNumber(parts[0], &section.udAddress) ||
            !MkfwKind(parts, 2, &section.udType)) {
            fail(EXIT_USAGE, "--raw takes ADDR:FILE[:KIND[:ATTR]] with KIND 1 to 3");
        }
        const std::string unread = MkfwReadFile(parts[1], &section.ubData);
        if (!unread.empty()) {
            fail(EXIT_PROBLEM, unread);
        }
        spec.sections.push_back(std::move(section));
    });
    MkfwOption(app, "--hex", [&](const std::string& value) {
        const std::vector<std::string> parts = MkfwSplit(value);
        uint32_t type = 0;
        if (!MkfwKind(parts, 1, &type)) {
            fail(EXIT_USAGE, "--hex takes FILE[:KIND[:ATTR]] with KIND 1 to 3");
        }
        std::vector<uint8_t> text;
        const std::string unread = MkfwReadFile(parts[0], &text);
        if (!unread.empty()) {
            fail(EXIT_PROBLEM, unread);
        }
        std::vector<FwHexRun> runs;
        const std::string problem = FwHexParse(std::string(text.begin(), text.end()), &runs);
        if (!problem.empty()) {
            fail(EXIT_PROBLEM, parts[0] + ": " + problem);
        }
        for (FwHexRun& run : runs) {
            FwSectionSpec section;
            section.udAddress = run.udAddress;
            section.udType = type;
            section.ubData = std::move(run.ubData);
            spec.sections.push_back(std::move(section));
        }
    });
    MkfwOption(app, "--demo-app", [&](const std::string& value) {
        const std::vector<std::string> parts = MkfwSplit(value);
        uint32_t address = 0;
        uint32_t size = 0;
        uint32_t seed = 1;
        if (parts.size() < 2 || parts.size() > 3 || !MkfwNumber(parts[0], &address) ||
            !MkfwNumber(parts[1], &size) || size < FW_APP_HEADER_SIZE ||
            (parts.size() == 3 && !MkfwNumber(parts[2], &seed))) {
            fail(EXIT_USAGE, "--demo-app takes ADDR:SIZE[:SEED] with SIZE at least 32");
        }
        FwSectionSpec section;
        section.udAddress = address;
        section.udType = FwMakeSectionType(SECTION_PROGRAM, 0);
        section.ubData = FwMakeDemoApp(size, seed);
        demoSections.push_back({spec.sections.size(), seed});
        spec.sections.push_back(std::move(section));
    });
    MkfwOption(app, "--boot-revision", [&](const std::string& value) {
        if (!MkfwRevision(value, &bootNumber, &bootIndex)) {
            fail(EXIT_USAGE, "--boot-revision takes NUMBER-REVISION, e.g. 3-7");
        }
        bootRevision = true;
    });
    if (const int status = MkfwParse(app, args, nullptr); status >= 0) {
        return status;
    }
    if (output.empty()) {
        return MkfwFail(EXIT_USAGE, "image needs -o FILE");
    }
    // A demo application reports the image's own version, so a CPU that runs it is skipped.
    for (const auto& [index, seed] : demoSections) {
        FwSectionSpec& section = spec.sections[index];
        section.ubData = FwMakeDemoApp(static_cast<uint32_t>(section.ubData.size()), seed,
                                       spec.uwFirmwareMajor, spec.uwFirmwareMinor);
    }

    if (fixHeader) {
        for (FwSectionSpec& section : spec.sections) {
            if (FwSectionKind(section.udType) == SECTION_PROGRAM) {
                if (section.ubData.size() < FW_APP_HEADER_SIZE) {
                    return MkfwFail(EXIT_PROBLEM,
                                    "--fix-header: the first kind-1 section is shorter than 32 bytes");
                }
                FwSetAppHeader(section.ubData);
                break;
            }
        }
    }
    if (seal) {
        for (FwSectionSpec& section : spec.sections) {
            if (FwSectionKind(section.udType) == SECTION_CRC_IN_IMAGE) {
                FwAppendSectionCrc(section.ubData);
            }
        }
    }
    if (bootRevision) {
        if (spec.ubImageType != IMG_TYPE_BOOT_UPDATE) {
            return MkfwFail(EXIT_USAGE, "--boot-revision needs --type boot");
        }
        FwSectionSpec* boot = nullptr;
        for (FwSectionSpec& section : spec.sections) {
            if (section.udAddress == FW_BOOT_SECTION_ADDRESS && FwSectionHasData(section.udType)) {
                boot = &section;
            }
        }
        if (boot == nullptr) {
            FwSectionSpec section;
            section.udAddress = FW_BOOT_SECTION_ADDRESS;
            section.udType = FwMakeSectionType(SECTION_PROGRAM, 0);
            section.ubData.assign(0x800, 0);
            for (size_t i = 0; i < section.ubData.size(); ++i) {
                section.ubData[i] = static_cast<uint8_t>(i * 13 + 5);
            }
            spec.sections.push_back(std::move(section));
            boot = &spec.sections.back();
        }
        if (!FwSetBootRevision(boot->ubData, bootNumber, bootIndex)) {
            return MkfwFail(EXIT_PROBLEM, "the section at 0x20000 is shorter than 0x414 bytes");
        }
    }

    const std::string problem = FwCheckImage(spec);
    if (!problem.empty()) {
        return MkfwFail(EXIT_PROBLEM, problem);
    }
    const std::vector<uint8_t> bytes = FwWriteImage(spec);
    const std::string unfit = MkfwCheckImageBytes(bytes);
    if (!unfit.empty()) {
        return MkfwFail(EXIT_PROBLEM, unfit);
    }
    if (!MkfwWriteFile(output, bytes)) {
        return MkfwFail(EXIT_PROBLEM, "cannot write " + output);
    }
    return 0;
}

int MkfwContainer(const std::vector<std::string>& args) {
    FwContainerSpec spec;
    std::string output;
    std::vector<std::string> images;
    CLI::App app("tessaron-mkfw container");
    app.allow_windows_style_options(false);
    MkfwOption(app, "-o,--output", [&](const std::string& value) { output = value; });
    MkfwOption(app, "--date", [&](const std::string& value) { spec.date = value; });
    MkfwOption(app, "--time", [&](const std::string& value) { spec.time = value; });
    MkfwOption(app, "--author", [&](const std::string& value) { spec.author = value; });
    MkfwOption(app, "--version", [&](const std::string& value) { spec.version = value; });
    app.add_option("images", images);
    if (const int status = MkfwParse(app, args, nullptr); status >= 0) {
        return status;
    }
    for (const std::string& path : images) {
        std::vector<uint8_t> image;
        const std::string unread = MkfwReadFile(path, &image);
        if (!unread.empty()) {
            return MkfwFail(EXIT_PROBLEM, unread);
        }
        // A container must open as a whole: every image is checked as the open command will.
        const std::string unfit = MkfwCheckImageBytes(image);
        if (!unfit.empty()) {
            return MkfwFail(EXIT_PROBLEM, path + ": " + unfit);
        }
        spec.images.push_back(std::move(image));
    }
    if (output.empty()) {
        return MkfwFail(EXIT_USAGE, "container needs -o FILE");
    }
    const std::string problem = FwCheckContainer(spec);
    if (!problem.empty()) {
        return MkfwFail(EXIT_PROBLEM, problem);
    }
    const std::vector<uint8_t> bytes = FwWriteContainer(spec);
    if (bytes.size() > FW_FILE_MAX_BYTES) {
        return MkfwFail(EXIT_PROBLEM, "the container would be larger than 64 MiB");
    }
    if (!MkfwWriteFile(output, bytes)) {
        return MkfwFail(EXIT_PROBLEM, "cannot write " + output);
    }
    return 0;
}

void MkfwListImage(const ImgFileDataRecord& image) {
    static const char* const variants[] = {"application", "bootloader update", "user data"};
    const int variant = image.ubImageType == IMG_TYPE_BOOT_UPDATE ? 1
                        : image.ubImageType == IMG_TYPE_USER_DATA ? 2
                                                                  : 0;
    std::printf("image %-8s %s, P%04d-%02d, checksum 0x%08X, %u sections\n", image.chCpuName,
                variants[variant], image.uwFirmwareMajor, image.uwFirmwareMinor, image.udCRC32File,
                image.udSectionCount);
    if (image.ubImageType == IMG_TYPE_BOOT_UPDATE) {
        std::printf("  new bootloader P%04d-%02d\n", image.uwBootloaderMajor, image.uwBootloaderMinor);
    }
    for (const ImgSection& section : image.ptrSection) {
        std::printf("  section 0x%08X  %8u bytes  kind %u  attributes 0x%06X", section.udAddress,
                    section.udSize, FwSectionKind(section.udType), section.udType & 0xFFFFFFu);
        if (FwSectionHasData(section.udType)) {
            std::printf("  header checksum 0x%08X length %u", section.udAppCRC32, section.udAppSize);
        }
        std::printf("\n");
    }
}

// The image is listed, then refused when a flash run could not program it as a whole.
int MkfwListPasses(const std::string& path, const ImgFileDataRecord& image) {
    const std::string passes = FwCheckPasses(image);
    return passes.empty() ? 0 : MkfwFail(EXIT_PROBLEM, path + ": image " + image.chCpuName + ": " + passes);
}

int MkfwList(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::vector<std::string> others;
    CLI::App app("tessaron-mkfw list");
    app.allow_windows_style_options(false);
    app.add_option("file", files);
    if (const int status = MkfwParse(app, args, &others); status >= 0) {
        return status;
    }
    // Whatever is given is the file's name, even when it begins with a dash.
    files.insert(files.end(), others.begin(), others.end());
    if (files.size() != 1) {
        return MkfwFail(EXIT_USAGE, "list takes one file");
    }
    const std::string path = files[0];
    std::vector<uint8_t> bytes;
    const std::string unread = MkfwReadFile(path, &bytes);
    if (!unread.empty()) {
        return MkfwFail(EXIT_PROBLEM, unread);
    }
    static const char* const failures[] = {"", "header corrupt", "crc error"};
    const bool container = path.size() >= 3 && (path.compare(path.size() - 3, 3, "fct") == 0 ||
                                                path.compare(path.size() - 3, 3, "FCT") == 0);
    if (!container) {
        ImgFileDataRecord image{};
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        const int8_t result = McycleReadFwLoadFile(std::move(bytes), length, &image);
        if (result < 0) {
            return MkfwFail(EXIT_PROBLEM, path + ": " + failures[-result]);
        }
        MkfwListImage(image);
        return MkfwListPasses(path, image);
    }
    ContDataRecord record{};
    if (IntInterpreter(bytes.data(), static_cast<uint32_t>(bytes.size()), &record) != INT_OK ||
        record.ubImageCount == 0) {
        return MkfwFail(EXIT_PROBLEM, path + ": file error");
    }
    std::printf("container: version \"%s\", date \"%s\", time \"%s\", author \"%s\", %u images\n",
                record.chVersion, record.chDate, record.chTime, record.chAuthor, record.ubImageCount);
    for (ImgFileDataRecord& image : record.ptrImage) {
        const int8_t result = McycleReadFwLoadFile(std::move(image.ubFileBuffer), image.udImageSize, &image);
        if (result < 0) {
            return MkfwFail(EXIT_PROBLEM, path + ": " + failures[-result]);
        }
        MkfwListImage(image);
        if (MkfwListPasses(path, image) != 0) {
            return EXIT_PROBLEM;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    PlatformConsoleStart();
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return EXIT_USAGE;
    }
    // The command word comes first; the options after it are the command's own.
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "image") {
        return MkfwImage(args);
    }
    if (command == "container") {
        return MkfwContainer(args);
    }
    if (command == "list") {
        return MkfwList(args);
    }
    return MkfwFail(EXIT_USAGE, "unknown command " + command);
}
