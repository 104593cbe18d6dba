/*
 * Builds the status text from the runs' states alone, and cuts it to the width at the end.
 */
#include "cli_fanout_status.h"

#include "cli_exit.h"

std::string CliFanoutStatusLine(const std::vector<CliNodeRun>& runs, const std::vector<int>& seconds,
                                size_t width) {
    bool severalLines = false;
    bool severalNodes = false;
    for (const CliNodeRun& run : runs) {
        severalLines = severalLines || run.line != runs.front().line;
        severalNodes = severalNodes || run.node != runs.front().node;
    }
    std::string line = "Runs:";
    for (size_t i = 0; i < runs.size(); ++i) {
        const CliNodeRun& run = runs[i];
        // Shows only what tells the runs apart: "node 33" on a single line, "/dev/pts/3 33" with
        // several lines and several nodes.
        std::string place = severalLines ? run.line : "node " + run.node;
        if (severalLines && severalNodes) {
            place += " " + run.node;
        }
        std::string state;
        if (!run.started) {
            state = "waiting";
        } else if (!run.ended) {
            state = std::to_string(i < seconds.size() ? seconds[i] : 0) + " s";
        } else {
            state = CliExitClassText(CliNodeRunClass(run, false));
        }
        line += (i == 0 ? " " : " | ") + place + " " + state;
    }
    // Width 10 keeps 7 characters and the three dots; below 3 the dots have no room and the text
    // stays whole.
    if (line.size() > width && width >= 3) {
        line = line.substr(0, width - 3) + "...";
    }
    return line;
}
