/*
 * Compares the images of the opened firmware file with a catalogue device and words the first
 * reason to refuse the file. CliCheckFileAlone is the entry: it refuses bootloader updates over
 * the gateway and then, if a device is expected, asks CliFileMisfit. The images come from the
 * shared record behind FwContData, so the file must have been opened before; the path passed in is
 * used only for the text.
 */
#include "cli_file_checks.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"

namespace {

std::string CliImageName(const ImgFileDataRecord& image) {
    // Reads at most 8 characters, so a name that fills them all needs no terminator.
    return std::string(image.chCpuName, strnlen(image.chCpuName, 8));
}

std::string CliBaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CliFirmwareText(uint16_t number) {
    // The longest text is "P65535", which fits with its terminator; 42 becomes "P0042".
    char text[8];
    std::snprintf(text, sizeof text, "P%04u", static_cast<unsigned>(number));
    return text;
}

std::vector<ImgFileDataRecord> CliOpenedImages() {
    const ContDataRecord& file = FwContData();
    // The smaller of the two counts is used, so an image count above the vector's size does not
    // read past its end.
    const size_t count = std::min<size_t>(file.ptrImage.size(), file.ubImageCount);
    return std::vector<ImgFileDataRecord>(file.ptrImage.begin(),
                                          file.ptrImage.begin() + static_cast<long>(count));
}

// The catalogue device a file's image names by its firmware number and the file's CPU names.
std::string CliDeviceOfFile(uint16_t firmware, const std::vector<ImgFileDataRecord>& images) {
    std::vector<std::string> names;
    for (const ImgFileDataRecord& image : images) {
        names.push_back(CliImageName(image));
    }
    // The number is looked up together with the CPU names, as the names of all images help to pick
    // the device.
    return PBC_DeviceName(PBC_FindDeviceWithCpus(firmware, names));
}

}  // namespace

std::string CliFileMisfit(const std::string& deviceName, bool checkFirmware, const std::string& file) {
    const int16_t device = PBC_FindDeviceByName(deviceName.c_str());
    const std::vector<PBCDeviceCpu> cpus = PBC_DeviceCpus(device);
    const std::string name = PBC_DeviceName(device);
    const std::vector<ImgFileDataRecord> images = CliOpenedImages();
    std::string theirs;
    for (const PBCDeviceCpu& cpu : cpus) {
        theirs += (theirs.empty() ? "" : ", ") + cpu.name;
    }
    bool update = false;
    for (const ImgFileDataRecord& image : images) {
        bool known = false;
        for (const PBCDeviceCpu& cpu : cpus) {
            // Nine characters take in the terminator of an eight-character name, so a longer name
            // with the same start does not match.
            known = known || std::strncmp(image.chCpuName, cpu.name.c_str(), 9) == 0;
        }
        if (!known) {
            return "image " + CliImageName(image) + " of " + file + " is for no CPU of " + name + " (" +
                   theirs + ")";
        }
        // One update image is enough to set this for the whole file, and the last loop then
        // reports no CPU as missing.
        update = update || (image.ubImageType & IMG_TYPE_BOOT_UPDATE) != 0;
    }
    const uint16_t own = PBC_DeviceFirmwareNo(device);
    for (const ImgFileDataRecord& image : images) {
        // A bootloader update fits every device; user data has no firmware number.
        if (!checkFirmware || (image.ubImageType & IMG_TYPE_APPLICATION) == 0 ||
            image.uwFirmwareMajor == own) {
            continue;
        }
        // Without a matching catalogue device the refusal gives only the P number of the file.
        const std::string other = CliDeviceOfFile(image.uwFirmwareMajor, images);
        return file + " is for " + CliFirmwareText(image.uwFirmwareMajor) +
               (other.empty() ? "" : " (" + other + ")") + ", not for " + name + " (" + CliFirmwareText(own) +
               ")";
    }
    // A bootloader update ends the run at its CPU: the CPUs after it need no image.
    for (const PBCDeviceCpu& cpu : cpus) {
        bool has = update;
        for (const ImgFileDataRecord& image : images) {
            has = has || std::strncmp(image.chCpuName, cpu.name.c_str(), 9) == 0;
        }
        if (!has) {
            return file + " has no image for " + cpu.name + " of " + name;
        }
    }
    return "";
}

CliOutcome CliCheckFileAlone(const CliOptions& o, const std::string& path) {
    const std::string file = CliBaseName(path);
    if (!o.udp.empty()) {
        // A single update image refuses the whole file, whether or not a device is expected.
        for (const ImgFileDataRecord& image : CliOpenedImages()) {
            if ((image.ubImageType & IMG_TYPE_BOOT_UPDATE) != 0) {
                return {CLI_CAUSE_FILE_NOT_FOR_NODE,
                        "file refused: " + file +
                            " holds a bootloader update: bootloader update only possible "
                            "over RS-232"};
            }
        }
    }
    if (!o.expectDevice.empty()) {
        // --expect-device with the device check off still compares the CPU names; only the
        // firmware number is left out.
        const std::string misfit = CliFileMisfit(o.expectDevice, !o.noDeviceCheck, file);
        if (!misfit.empty()) {
            return {CLI_CAUSE_FILE_NOT_FOR_NODE, "file refused: " + misfit};
        }
    }
    return {};
}
