/*
 * Screens a path by its file status before anything is opened, then reads the file in 64 KiB
 * pieces into the caller's vector. An empty problem string means success throughout, so the
 * check's result also decides whether the read goes ahead.
 */
#include "firmware/fw_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "records/rec_path.h"

std::string FwFileProblem(const std::string& path) {
    if (path.empty()) {
        return "no file name";
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(RecPath(path), error);
    if (error) {
        return error.message();
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a file";
    }
    const uintmax_t size = std::filesystem::file_size(RecPath(path), error);
    if (error) {
        return error.message();
    }
    if (size > FW_FILE_MAX_BYTES) {
        return "larger than 64 MiB, not a firmware file";
    }
    return "";
}

bool FwReadFirmwareFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem) {
    bytes->clear();
    *problem = FwFileProblem(path);
    if (!problem->empty()) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *problem = std::strerror(errno);
        return false;
    }
    // Read up to one byte past the limit: a file that grew since it was measured is caught too.
    constexpr size_t chunk = 64 * 1024;
    bool failed = false;
    // A file of exactly 64 MiB passes this test once more; that read returns 0 bytes and ends the
    // loop.
    while (bytes->size() <= FW_FILE_MAX_BYTES) {
        const size_t had = bytes->size();
        bytes->resize(had + chunk);
        const size_t got = std::fread(bytes->data() + had, 1, chunk, file);
        // Cuts off the unfilled tail, so the size counts only bytes really read.
        bytes->resize(had + got);
        if (got < chunk) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    // Saved first because fclose may change errno.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        *problem = std::strerror(readError);
    } else if (bytes->size() > FW_FILE_MAX_BYTES) {
        *problem = "larger than 64 MiB, not a firmware file";
    }
    if (!problem->empty()) {
        // The swap gives the memory back, which clear() need not do.
        std::vector<uint8_t>().swap(*bytes);
        return false;
    }
    return true;
}
