#include "firmware/fw_open.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/fw_blocks.h"
#include "firmware/fw_file.h"
#include "firmware/fw_internal.h"
#include "firmware/fw_reader.h"
#include "firmware/fw_records.h"
#include "firmware/int_interpreter.h"
#include "records/rec_text.h"

namespace {

// The open under way: where it notes what it shows, and the check a damaged file failed, named
// in a line of its own before the verdict ("FW OPEN: image VY5_M060: checksum ...").
struct FwOpenUnderWay {
    std::vector<FwOpenShown>* shown = nullptr;
    std::string why;
};
FwOpenUnderWay fwOpen;

void FwOpenLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

void FwOpenLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = RecFormatV(format, args);
    va_end(args);
    fwOpen.shown->push_back(FwOpenShown{FW_SHOWN_LOG_LINE, std::move(text), 0, false, ""});
}

std::string FwOpenFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the whole file into ContData.ubContBuffer; the image length is what was actually read.
// A file that cannot be taken is named with the reason.
bool FwOpenLoad(const std::string& path, uint32_t* length) {
    std::string problem;
    if (!FwReadFirmwareFile(path, &ContData.ubContBuffer, &problem)) {
        FwOpenLog("FW OPEN: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    if (ContData.ubContBuffer.size() < 4) {
        FwOpenLog("FW OPEN: %s: too short for a firmware file\n", path.c_str());
        return false;
    }
    *length = static_cast<uint32_t>(ContData.ubContBuffer.size());
    return true;
}

// An image the reader accepted must also be programmable as a whole by the passes of a flash
// run; it is refused here, long before a run would leave part of it out.
bool FwOpenPassesFit(const ImgFileDataRecord& image) {
    const std::string problem = FwCheckPasses(image);
    if (problem.empty()) {
        return true;
    }
    FwOpenLog("FW OPEN: image %s: %s\n", image.chCpuName, problem.c_str());
    return false;
}

void FwOpenRelease(std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>().swap(bytes);
}

// The application values of an image are those of its first kind-1 section (0 without one).
void FwOpenTakeAppHeader(ImgFileDataRecord& image) {
    for (const ImgSection& section : image.ptrSection) {
        if (FwSectionKind(section.udType) == SECTION_PROGRAM) {
            image.udAppCRC32 = section.udAppCRC32;
            image.udAppSize = section.udAppSize;
            image.udAppInfo1 = section.udAppInfo1;
            image.udAppInfo2 = section.udAppInfo2;
            return;
        }
    }
}

void FwOpenFileRow(uint8_t row, const char* label, const char* text) {
    fwOpen.shown->push_back(
        FwOpenShown{FW_SHOWN_FILE_ROW, text, row, label != nullptr, label != nullptr ? label : ""});
}

int FwOpenImageFile(const std::string& path, uint32_t length) {
    ContData.ubImageCount = 1;
    ContData.ptrImage.assign(1, ImgFileDataRecord{});
    ImgFileDataRecord& image = ContData.ptrImage[0];
    std::string why;
    const int result = McycleReadFwLoadFile(std::move(ContData.ubContBuffer), length, &image, &why);
    image.chCpuName[8] = '\0';
    fwOpen.why = why.empty() ? "" : path + ": " + why;
    FwOpenLog("FW OPEN: Tessaron Image File\n");
    if (result >= 0 && !FwOpenPassesFit(image)) {
        return FW_OPEN_NOT_PROGRAMMABLE;
    }
    // An image file has no container line for its length; it is the file's, and the
    // application values are taken as for a container image so that flash control can
    // compare them with the target.
    if (result == FW_READ_APPLICATION || result == FW_READ_BOOT_UPDATE) {
        image.udImageSize = length;
        FwOpenTakeAppHeader(image);
    }
    return result;
}

int FwOpenContainerFile(const std::string& path, uint32_t length) {
    std::string why;
    const int8_t parsed = IntInterpreter(ContData.ubContBuffer.data(), length, &ContData, &why);
    FwOpenRelease(ContData.ubContBuffer);
    // A container without images cannot be flashed; it is not reported as ready.
    if (parsed != INT_OK || ContData.ubImageCount == 0) {
        fwOpen.why = path + ": " + (parsed != INT_OK ? why : "a container without images");
        return FW_OPEN_FILE_ERROR;
    }
    int result = FW_READ_APPLICATION;
    for (uint8_t index = 0; index < ContData.ubImageCount; ++index) {
        ImgFileDataRecord& image = ContData.ptrImage[index];
        result = McycleReadFwLoadFile(std::move(image.ubFileBuffer), image.udImageSize, &image, &why);
        if (result < 0) {
            const std::string name =
                image.chCpuName[0] != '\0' ? std::string(image.chCpuName) : std::to_string(index + 1);
            fwOpen.why = "image " + name + ": " + why;
            break;
        }
        if (!FwOpenPassesFit(image)) {
            return FW_OPEN_NOT_PROGRAMMABLE;
        }
        if (result == FW_READ_APPLICATION || result == FW_READ_BOOT_UPDATE) {
            char version[16];
            std::snprintf(version, sizeof version, "P%04d-%02d", image.uwFirmwareMajor,
                          image.uwFirmwareMinor);
            FwOpenFileRow(static_cast<uint8_t>(index + 1), image.chCpuName, version);
            FwOpenTakeAppHeader(image);
        }
    }
    return result;
}

void FwOpenReportTexts(const std::string& name, bool withTime) {
    FwOpenLog("FW OPEN: File:             %s\n", name.c_str());
    FwOpenLog("FW OPEN: Version:          %s\n", ContData.chVersion);
    FwOpenLog("FW OPEN: Date:             %s\n", ContData.chDate);
    if (withTime) {
        FwOpenLog("FW OPEN: Date:             %s\n", ContData.chTime);
    }
    FwOpenLog("FW OPEN: Author:           %s\n", ContData.chAuthor);
}

void FwOpenReportFirmware(const std::string& name) {
    FwOpenLog("FW OPEN: Tessaron Container File\n");
    FwOpenReportTexts(name, true);
    FwOpenLog("\n");
    for (uint8_t index = 0; index < ContData.ubImageCount; ++index) {
        const ImgFileDataRecord& image = ContData.ptrImage[index];
        FwOpenLog("FW OPEN: Image CPU:        %s\n", image.chCpuName);
        FwOpenLog("FW OPEN: Image version:    P%04d-%02d\n", image.uwFirmwareMajor, image.uwFirmwareMinor);
        FwOpenLog("FW OPEN: Image checksum:   0x%08X\n", image.udCRC32File);
        // Lengths are shown as the signed 32-bit numbers the log has always shown.
        FwOpenLog("FW OPEN: Image length:     %d\n", static_cast<int32_t>(image.udImageSize));
        FwOpenLog("FW OPEN: Header checksum:  0x%08X\n", image.udAppCRC32);
        FwOpenLog("FW OPEN: Header length:    %d\n", static_cast<int32_t>(image.udAppSize));
        FwOpenLog("\n");
    }
}

void FwOpenReportUserData(const std::string& name) {
    FwOpenLog("FW OPEN: Tessaron UserData file Container\n");
    FwOpenReportTexts(name, false);
    for (uint8_t index = 0; index < ContData.ubImageCount; ++index) {
        const ImgFileDataRecord& image = ContData.ptrImage[index];
        FwOpenLog("FW OPEN: Image CPU:        %s\n", image.chCpuName);
        FwOpenLog("FW OPEN: Image version:    USER\n");
        FwOpenLog("FW OPEN: Image checksum:   0x%08X\n", image.udCRC32File);
    }
    static const char* const userCpus[3] = {"RBEX-B", "RBEX-C", "RBEX-D"};
    // Every image's row is cleared before any is marked: clearing row n for image n after an
    // earlier image had marked it would wipe that image's "USER".
    for (uint8_t index = 0; index < ContData.ubImageCount; ++index) {
        FwOpenFileRow(static_cast<uint8_t>(index + 1), nullptr, "");
    }
    for (uint8_t index = 0; index < ContData.ubImageCount; ++index) {
        for (uint8_t row = 0; row < 3; ++row) {
            if (std::strncmp(ContData.ptrImage[index].chCpuName, userCpus[row], 6) == 0) {
                FwOpenFileRow(static_cast<uint8_t>(row + 1), nullptr, "USER");
            }
        }
    }
}

void FwOpenFileError() {
    FwOpenRelease(ContData.ubContBuffer);
    FwOpenLog("FW OPEN: file error !\n");
}

void FwOpenReady() {
    FwOpenLog("FW OPEN: ready to flash !\n");
    FwOpenLog("\n");
}

// Reads, checks and reports the file; the extension chooses image or container.
int FwOpenReadAndReport(const std::string& path) {
    ContData = ContDataRecord{};
    uint32_t length = 0;
    if (!FwOpenLoad(path, &length)) {
        FwOpenFileError();
        return FW_OPEN_FILE_ERROR;
    }
    const std::string name = FwOpenFileName(path);
    const std::string extension = FwOpenExtension(path);

    int result = FW_OPEN_FILE_ERROR;
    fwOpen.why.clear();
    if (extension == "bin") {
        result = FwOpenImageFile(path, length);
    } else if (extension == "fct") {
        result = FwOpenContainerFile(path, length);
    } else {
        // Any other extension holds nothing this program reads; it is not reported as ready.
        fwOpen.why = path + ": neither a container (.fct) nor an image file (.bin)";
    }
    if (result < 0 && result != FW_OPEN_NOT_PROGRAMMABLE && !fwOpen.why.empty()) {
        FwOpenLog("FW OPEN: %s\n", fwOpen.why.c_str());
    }

    switch (result) {
        case FW_READ_APPLICATION:
            FwOpenReportFirmware(name);
            FwOpenReady();
            break;
        case FW_READ_BOOT_UPDATE:
            FwOpenReportFirmware(name);
            FwOpenLog("FW OPEN: bootloader update file\n");
            FwOpenLog("FW OPEN: new boot version: P%04d-%02d\n", ContData.ptrImage[0].uwBootloaderMajor,
                      ContData.ptrImage[0].uwBootloaderMinor);
            FwOpenReady();
            break;
        case FW_READ_USER_DATA:
            FwOpenReportUserData(name);
            FwOpenReady();
            break;
        case FW_READ_HEADER_CORRUPT:
            FwOpenLog("FW OPEN: header corrupt !\n");
            break;
        case FW_READ_CRC_ERROR:
            FwOpenLog("FW OPEN: crc error !\n");
            break;
        case FW_OPEN_NOT_PROGRAMMABLE:
            FwOpenLog("FW OPEN: image can't be programmed !\n");
            break;
        default:
            FwOpenFileError();
            break;
    }
    return result;
}

}  // namespace

std::string FwOpenExtension(const std::string& path) {
    std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

bool FwOpenCheckPath(const std::string& path, std::vector<FwOpenShown>& shown) {
    fwOpen.shown = &shown;
    // A directory, pipe or device typed in as the file is named as such, and nothing is read
    // from it.
    const std::string problem = FwFileProblem(path);
    if (!problem.empty()) {
        ContData = ContDataRecord{};
        FwOpenLog("FW OPEN: %s: %s\n", path.c_str(), problem.c_str());
        FwOpenFileError();
    }
    fwOpen.shown = nullptr;
    return problem.empty();
}

int FwOpenRead(const std::string& path, std::vector<FwOpenShown>& shown) {
    fwOpen.shown = &shown;
    const int result = FwOpenReadAndReport(path);
    fwOpen.shown = nullptr;
    return result;
}
