/*
 * Decodes Intel HEX text line by line into a map from address to byte, then cuts the map into
 * contiguous runs. A record must pass the syntax, length and checksum tests before its type is
 * acted on, and extended address records set the base that later data records build on. Errors
 * return before the caller's runs are touched.
 */
#include "firmware/fw_hex.h"

#include <map>

namespace {

int FwHexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool FwHexBytes(const std::string& line, std::vector<uint8_t>* bytes) {
    // The shortest record is a colon and ten digits: count, two address bytes, type and checksum.
    // This also guarantees the caller five bytes to index.
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0) {
        return false;
    }
    bytes->clear();
    for (size_t i = 1; i + 1 < line.size(); i += 2) {
        const int high = FwHexDigit(line[i]);
        const int low = FwHexDigit(line[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes->push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

}  // namespace

std::string FwHexParse(const std::string& text, std::vector<FwHexRun>* runs) {
    std::map<uint64_t, uint8_t> memory;
    uint64_t base = 0;
    bool ended = false;
    size_t lineNo = 0;
    size_t start = 0;
    std::vector<uint8_t> bytes;
    while (start < text.size() && !ended) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        std::string line = text.substr(start, stop - start);
        // On a last line without a newline this moves past the end of the text and stops the loop.
        start = stop + 1;
        // Counted before blank lines are skipped, so messages match the line numbers of the text.
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (!FwHexBytes(line, &bytes)) {
            return where + "not an Intel HEX record";
        }
        const size_t count = bytes[0];
        // A count of 0x10 needs 21 bytes: 16 of data and 5 around them.
        if (bytes.size() != count + 5) {
            return where + "record length does not match its byte count";
        }
        uint8_t sum = 0;
        for (uint8_t b : bytes) {
            sum = static_cast<uint8_t>(sum + b);
        }
        // The checksum byte makes the record sum to 0 modulo 256: 00 00 00 01 FF adds up to 0x100,
        // which wraps to 0.
        if (sum != 0) {
            return where + "checksum error";
        }
        const uint32_t offset = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
        const uint8_t* data = bytes.data() + 4;
        switch (bytes[3]) {
            case 0x00:
                for (size_t i = 0; i < count; ++i) {
                    // The offset wraps within 64 KiB: at offset 0xFFFF the second byte lands on
                    // the base itself.
                    const uint64_t address = base + ((offset + i) & 0xFFFF);
                    if (address > 0xFFFFFFFFull) {
                        return where + "address beyond 32 bits";
                    }
                    memory[address] = data[i];
                }
                break;
            case 0x01:
                ended = true;
                break;
            case 0x02:
                if (count != 2) {
                    return where + "bad extended segment address record";
                }
                // Replaces the base rather than adding to it; segment 0x1000 gives 0x10000.
                base = static_cast<uint64_t>(data[0] << 8 | data[1]) << 4;
                break;
            case 0x04:
                if (count != 2) {
                    return where + "bad extended linear address record";
                }
                base = static_cast<uint64_t>(data[0] << 8 | data[1]) << 16;
                break;
            case 0x03:
            case 0x05:
                break;  // start addresses mean nothing to a flash image
            default:
                return where + "unknown record type";
        }
    }
    if (!ended) {
        return "no end-of-file record";
    }
    runs->clear();
    for (const auto& [address, value] : memory) {
        // After bytes at 0x100 and 0x101, address 0x102 extends the run, while 0x104 starts a new
        // one.
        if (runs->empty() || runs->back().udAddress + runs->back().ubData.size() != address) {
            runs->push_back(FwHexRun{static_cast<uint32_t>(address), {}});
        }
        runs->back().ubData.push_back(value);
    }
    return "";
}
