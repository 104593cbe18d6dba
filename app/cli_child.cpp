#include "cli_child.h"

#include <algorithm>

#include "cli_child_log.h"

namespace {

// The options that name lines and nodes, and those each node run gets of its own: the log, the
// tags and the CPUs; each followed by its value or glued to it with "=".
bool CliChildLineOption(const std::string& arg, bool& valueFollows) {
    for (const char* name : {"--port", "--udp", "--node", "--com", "--log", "--tag", "--cpus"}) {
        const std::string n = name;
        if (arg == n) {
            valueFollows = true;
            return true;
        }
        if (arg.rfind(n + "=", 0) == 0) {
            valueFollows = false;
            return true;
        }
    }
    return false;
}

bool CliChildHasSourcePort(const CliOptions& o) {
    return std::any_of(o.shellArgs.begin(), o.shellArgs.end(), [](const std::string& arg) {
        std::string lower = arg;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        return lower.rfind("-udpportsrc:", 0) == 0;
    });
}

std::string CliCpuListText(const std::vector<uint8_t>& cpus) {
    std::string text;
    for (const uint8_t address : cpus) {
        text += (text.empty() ? "" : ",") + std::to_string(address);
    }
    return text;
}

}  // namespace

bool CliChildrenNeeded(const CliOptions& o) {
    return o.ports.size() + o.udps.size() > 1 || o.nodes.size() > 1;
}

std::vector<CliChildPlan> CliChildPlans(const CliOptions& o, const std::vector<std::string>& userArgs) {
    std::vector<std::string> common;
    for (size_t i = 0; i < userArgs.size(); ++i) {
        bool valueFollows = false;
        if (CliChildLineOption(userArgs[i], valueFollows)) {
            i += valueFollows ? 1 : 0;
            continue;
        }
        // The records are printed by the parent, whole and unprefixed, one line per run.
        if (userArgs[i] == "--json") {
            continue;
        }
        common.push_back(userArgs[i]);
    }
    const bool serial = !o.ports.empty();
    const std::vector<std::string>& lines = serial ? o.ports : o.udps;
    // Gateways side by side each need a local port of their own; the system picks free ones.
    const bool ownSourcePorts = !serial && lines.size() > 1 && !CliChildHasSourcePort(o);
    std::vector<CliChildPlan> plans;
    for (size_t line = 0; line < lines.size(); ++line) {
        for (const std::string& node : o.nodes) {
            CliChildPlan plan;
            plan.line = line;
            plan.node = node;
            plan.where = "[" + lines[line] + (o.nodes.size() > 1 ? " node " + node : "") + "] ";
            plan.args = common;
            if (serial) {
                const int com = lines.size() > 1 ? static_cast<int>(line) + 1 : o.com;
                plan.args.insert(plan.args.end(), {"--port", lines[line], "--com", std::to_string(com)});
            } else {
                plan.args.insert(plan.args.end(), {"--udp", lines[line]});
            }
            if (ownSourcePorts) {
                plan.args.push_back("-udpportsrc:0");
            }
            plan.args.insert(plan.args.end(), {"--node", node});
            if (o.cpusGiven) {
                plan.args.insert(plan.args.end(), {"--cpus", CliCpuListText(CliCpusForNode(o, node))});
            }
            // Each unit's tags, whatever place they were given for, as plain tags of its own.
            for (const auto& [key, value] : CliUnitTags(o.tags, lines[line], node)) {
                plan.args.insert(plan.args.end(), {"--tag", key + "=" + value});
            }
            if (!o.logFile.empty()) {
                plan.args.insert(plan.args.end(), {"--log", CliChildLogPath(o.logFile, plan.where)});
            }
            plans.push_back(plan);
        }
    }
    return plans;
}

std::vector<std::string> CliChildWithRecord(const CliChildPlan& plan, const std::string& recordPath) {
    std::vector<std::string> args = plan.args;
    args.insert(args.end(), {"--report", recordPath});
    return args;
}
