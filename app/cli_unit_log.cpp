#include "cli_unit_log.h"

#include <algorithm>

#include "cli_exit.h"

namespace {

constexpr const char* CLI_GATEWAY_PORT_DEFAULT = "49152";

bool CliPlainWord(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string("_-.,/:=@%+").find(c) != std::string::npos;
    });
}

// The gateway's UDP port: the last -udpportdest: given, else the program's default.
std::string CliGatewayPort(const CliOptions& o) {
    std::string port = CLI_GATEWAY_PORT_DEFAULT;
    for (const std::string& arg : o.shellArgs) {
        std::string lower = arg;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (lower.rfind("-udpportdest:", 0) == 0) {
            port = arg.substr(13);
        }
    }
    return port;
}

std::string CliFileLine(const CliRunRecord& r) {
    if (!r.file) {
        return "file: none";
    }
    std::string line = "file: " + r.file->absolute;
    if (r.file->path != r.file->absolute) {
        line += " (given as " + r.file->path + ")";
    }
    if (!r.file->bytes || r.file->sha256.empty()) {
        return line + ", cannot be read";
    }
    return line + ", " + std::to_string(*r.file->bytes) + " bytes, SHA-256 " + r.file->sha256;
}

}  // namespace

std::string CliCommandLineText(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) {
        std::string word = arg;
        if (!CliPlainWord(arg)) {
            word = "'";
            for (const char c : arg) {
                word += c == '\'' ? std::string("'\\''") : std::string(1, c);
            }
            word += "'";
        }
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

std::string CliPlaceText(const CliOptions& o) {
    const std::string node = o.node.empty() ? "" : ", node " + o.node;
    if (!o.udp.empty()) {
        return "gateway " + o.udp + ":" + CliGatewayPort(o) + node;
    }
    if (!o.port.empty()) {
        return "port " + o.port + " (COM" + std::to_string(o.com) + ")" + node;
    }
    return "no node";
}

std::vector<std::string> CliLogHeadLines(const CliRunRecord& r, const CliOptions& options,
                                         const std::vector<std::string>& argv) {
    std::string tags;
    for (const auto& [key, value] : r.tags) {
        tags += (tags.empty() ? "" : ", ") + key + "=" + value;
    }
    std::vector<std::string> args = argv;
    if (!args.empty()) {
        args.front() = "tessaron-cli";  // the program, wherever it was started from
    }
    return {"tessaron-cli " + r.version + ", run " + r.run, "command line: " + CliCommandLineText(args),
            "tags: " + (tags.empty() ? std::string("none") : tags), CliFileLine(r),
            "place: " + CliPlaceText(options) + ", command " + r.command};
}

std::vector<std::string> CliLogTailLines(const std::string& reason, int exitCode) {
    return {"reason: " + (reason.empty() ? std::string("none") : reason),
            "exit code: " + std::to_string(exitCode) + " (" + CliExitClassText(exitCode) + ")"};
}
