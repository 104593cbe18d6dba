// Several lines and nodes in one call: the options that name them, the children's command lines,
// their output passed on whole lines at a time, and the table and exit class made from their
// records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_child.h"
#include "cli_child_log.h"
#include "cli_exit.h"
#include "cli_fanout_status.h"
#include "cli_line_prefix.h"
#include "cli_node_runs.h"
#include "cli_options.h"

namespace {

// The program name goes in before the pointers are taken, since an insert may move the strings
// they point into. The pointers refer to this function's own copy of the arguments and end with
// it.
CliOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tessaron-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    return CliParseOptions(static_cast<int>(argv.size()), argv.data());
}

// An error from parsing comes first; only arguments that parse are checked against each other and
// the command. Empty means that both accepted them.
std::string Problem(const std::vector<std::string>& args) {
    const CliOptions o = Parse(args);
    return o.error.empty() ? CliCheckCommand(o) : o.error;
}

// Node numbers are compared by value, not as typed: 0x21 is 33, so 17,0x21,33 names node 33 twice.
// The --cpus list holds places of the first node named, and the order counts: 0,18 fits node 17
// but is refused for 33,17, because node 33 has its CPUs at 0 or 34-40. Tags clash per unit, not
// per call: a plain serial=A and 33:serial=B collide at node 33 only.
TEST(CliFanout, NodeListsAndRepeatedLinesAreTakenOrRefusedInOneLine) {
    const struct {
        std::vector<std::string> args;
        const char* problem;  // the whole line printed; empty = accepted
    } cases[] = {
        {{"--udp", "10.0.0.1", "--node", "17,33,0x31", "connect"}, ""},
        {{"--port", "/dev/pts/3", "--port", "/dev/pts/4", "--node", "17", "connect"}, ""},
        {{"--udp", "10.0.0.1", "--udp", "10.0.0.2", "--node", "17,33", "connect"}, ""},
        {{"--port", "/dev/pts/3", "--node", "17,33", "erase"}, ""},
        {{"--udp", "10.0.0.1", "--node", "17,33,33", "connect"}, "--node names node 33 twice"},
        {{"--udp", "10.0.0.1", "--node", "17,0x21,33", "connect"}, "--node names node 33 twice"},
        {{"--udp", "10.0.0.1", "--node", "", "connect"},
         "--node needs a node number or a list, e.g. 17 or 17,33,49"},
        {{"--udp", "10.0.0.1", "--node", ",", "connect"},
         "--node needs a node number or a list, e.g. 17 or 17,33,49"},
        {{"--udp", "10.0.0.1", "--node", "17,,33", "connect"},
         "bad value for --node: an empty item in 17,,33"},
        {{"--udp", "10.0.0.1", "--node", "17,", "connect"}, "bad value for --node: an empty item in 17,"},
        {{"--udp", "10.0.0.1", "--node", "17,256", "connect"}, "bad value for --node: 256"},
        {{"--udp", "10.0.0.1", "--udp", "10.0.0.1", "--node", "17", "connect"},
         "--udp names gateway 10.0.0.1 twice"},
        {{"--port", "/dev/pts/3", "--port", "/dev/pts/3", "--node", "17", "connect"},
         "--port names /dev/pts/3 twice"},
        {{"--port", "/dev/pts/3", "--udp", "10.0.0.1", "--node", "17", "connect"},
         "--port and --udp: give one, not both"},
        {{"--port", "sim", "--node", "17,33", "connect"},
         "--port sim serves one node on one line: not with several ports or nodes"},
        {{"--port", "sim", "--port", "/dev/pts/3", "--node", "17", "connect"},
         "--port sim serves one node on one line: not with several ports or nodes"},
        {{"--port", "/dev/pts/3", "--port", "/dev/pts/4", "--com", "2", "--node", "17", "connect"},
         "--com names one port: several ports are COM1, COM2, ... in the order given"},
        {{"--port", "a", "--port", "b", "--port", "c", "--port", "d",  "--port", "e", "--port", "f",
          "--port", "g", "--port", "h", "--port", "i", "--node", "17", "connect"},
         "at most 8 serial ports (COM1..COM8)"},
        // --cpus names the places for the first node; every node has its CPUs there.
        {{"--udp", "10.0.0.1", "--node", "17,33", "--cpus", "0,18,19", "connect"}, ""},
        {{"--udp", "10.0.0.1", "--node", "33,17", "--cpus", "0,18", "connect"},
         "--cpus: CPU 18 cannot be at node 33 (CPUs there: 0 or 34-40)"},
        {{"--udp", "10.0.0.1", "--node", "17,33", "--expect-device", "KVU7-M-OPAL-XS", "connect"},
         "--expect-device KVU7-M-OPAL-XS: CPU 18 cannot be at node 33 (CPUs there: 0 or 34-40)"},
        // Tags for one unit: by node, by line, by both; each place must be one of the call's.
        {{"--udp", "10.0.0.1", "--node", "17,33", "--tag", "17:serial=A", "--tag", "0x21:serial=B",
          "connect"},
         ""},
        {{"--port", "/dev/pts/3", "--port", "/dev/pts/4", "--node", "17", "--tag", "/dev/pts/3:serial=A",
          "--tag", "/dev/pts/4:serial=B", "--tag", "station=L2", "connect"},
         ""},
        {{"--udp", "10.0.0.1", "--udp", "10.0.0.2", "--node", "17,33", "--tag", "10.0.0.2:33:serial=D",
          "connect"},
         ""},
        {{"--udp", "10.0.0.1", "--node", "17,33", "--tag", "49:serial=A", "connect"},
         "--tag 49:serial: 49 is none of this call's nodes or lines"},
        {{"--udp", "10.0.0.1", "--node", "17,33", "--tag", "10.0.0.2:serial=A", "connect"},
         "--tag 10.0.0.2:serial: 10.0.0.2 is none of this call's nodes or lines"},
        {{"--udp", "10.0.0.1", "--node", "17,33", "--tag", "serial=A", "--tag", "33:serial=B", "connect"},
         "--tag names the key serial twice for 10.0.0.1 node 33"},
        {{"--udp", "10.0.0.1", "--node", "17,33", "--tag", "17:serial=A", "--tag", "0x11:serial=B",
          "connect"},
         "--tag names the key serial twice for 10.0.0.1 node 17"},
        {{"--tag", "17:serial=A", "info", "fw.fct"},
         "--tag 17:serial: 17 is none of this call's nodes or lines"},
    };
    for (const auto& c : cases) {
        // The joined arguments serve only to tell which row failed.
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        EXPECT_EQ(Problem(c.args), c.problem) << line;
    }
}

// A child's arguments are the user's own without those that name lines and nodes, followed by
// exactly one line and one node. Both spellings, --port X and --port=X, have to be taken out, or a
// child would be given several lines again.
TEST(CliFanout, EachChildGetsOneLineAndOneNodeAndTheRestAsTyped) {
    const std::vector<std::string> serial{
        "--port", "/dev/pts/3", "-l9", "--port=/dev/pts/4", "--node", "0x11", "flash", "fw.fct", "--reset"};
    const CliOptions s = Parse(serial);
    ASSERT_EQ(s.error, "");
    ASSERT_TRUE(CliChildrenNeeded(s));
    const std::vector<CliChildPlan> ports = CliChildPlans(s, serial);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].where, "[/dev/pts/3] ");
    EXPECT_EQ(ports[1].where, "[/dev/pts/4] ");
    // The second port becomes COM 2 by its position in the call, and the node typed as 0x11 is
    // handed on as 17.
    EXPECT_EQ(ports[1].args, (std::vector<std::string>{"-l9", "flash", "fw.fct", "--reset", "--port",
                                                       "/dev/pts/4", "--com", "2", "--node", "17"}));

    const std::vector<std::string> gateways{"--udp",    "10.0.0.1",     "--udp",
                                            "10.0.0.2", "--node=17,33", "connect"};
    const std::vector<CliChildPlan> nodes = CliChildPlans(Parse(gateways), gateways);
    // Two gateways with two nodes each make four children, ordered by gateway first and by node
    // within it.
    ASSERT_EQ(nodes.size(), 4u);
    const char* where[] = {"[10.0.0.1 node 17] ", "[10.0.0.1 node 33] ", "[10.0.0.2 node 17] ",
                           "[10.0.0.2 node 33] "};
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].where, where[i]);
        EXPECT_EQ(nodes[i].line, i / 2);
    }
    // Several gateways and no local port typed: here the child gets -udpportsrc:0 in addition.
    EXPECT_EQ(nodes[3].args,
              (std::vector<std::string>{"connect", "--udp", "10.0.0.2", "-udpportsrc:0", "--node", "33"}));
    // The path of the record file goes in as the last argument.
    EXPECT_EQ(CliChildWithRecord(nodes[0], "/tmp/r").back(), "/tmp/r");

    // One gateway, or a local port given: the children keep what the user said, but --json.
    const std::vector<std::string> one{"--udp", "10.0.0.1", "-udpportsrc:5000", "--node",
                                       "17,33", "--json",   "connect"};
    // Plan 1 is the one for node 33. The typed port 5000 stays, and no -udpportsrc:0 is added
    // beside it.
    EXPECT_EQ(CliChildPlans(Parse(one), one)[1].args,
              (std::vector<std::string>{"-udpportsrc:5000", "connect", "--udp", "10.0.0.1", "--node", "33"}))
        << "--json stays with the parent, which prints the records";
    // One line with one node needs no child at all.
    EXPECT_FALSE(CliChildrenNeeded(Parse({"--udp", "10.0.0.1", "--node", "17", "connect"})));
}

// Each child gets the tags of its unit as plain tags, and the CPUs at its node's places.
TEST(CliFanout, EachChildGetsItsUnitsTagsAndCpus) {
    // The tags cover each scope: the whole call, one node on every line, one line with all its
    // nodes, and one node on one line.
    const std::vector<std::string> args{"--udp",
                                        "10.0.0.1",
                                        "--udp",
                                        "10.0.0.2",
                                        "--node",
                                        "17,33",
                                        "--cpus",
                                        "0,18,19",
                                        "--tag",
                                        "station=L2",
                                        "--tag",
                                        "17:serial=A",
                                        "--tag=10.0.0.2:batch=B",
                                        "--tag",
                                        "10.0.0.1:33:order=7",
                                        "connect"};
    const CliOptions o = Parse(args);
    ASSERT_EQ(o.error, "");
    ASSERT_EQ(CliCheckCommand(o), "");
    const std::vector<CliChildPlan> plans = CliChildPlans(o, args);
    ASSERT_EQ(plans.size(), 4u);
    const std::vector<std::string> expected[] = {
        {"connect", "--udp", "10.0.0.1", "-udpportsrc:0", "--node", "17", "--cpus", "0,18,19", "--tag",
         "station=L2", "--tag", "serial=A"},
        {"connect", "--udp", "10.0.0.1", "-udpportsrc:0", "--node", "33", "--cpus", "0,34,35", "--tag",
         "station=L2", "--tag", "order=7"},
        {"connect", "--udp", "10.0.0.2", "-udpportsrc:0", "--node", "17", "--cpus", "0,18,19", "--tag",
         "station=L2", "--tag", "serial=A", "--tag", "batch=B"},
        {"connect", "--udp", "10.0.0.2", "-udpportsrc:0", "--node", "33", "--cpus", "0,34,35", "--tag",
         "station=L2", "--tag", "batch=B"},
    };
    for (size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(plans[i].args, expected[i]) << plans[i].where;
    }
}

TEST(CliFanout, OnlyWholeLinesArePassedOnEachWithItsPlace) {
    CliLinePrefixer p{"[/dev/pts/3] ", ""};
    std::string out;
    // The pieces break in the middle of lines on purpose. The first gives nothing; the second
    // completes "CONNECT: start" and holds back "FW FL"; the third only adds to it; the fourth
    // completes that line and an empty one, and holds back "last".
    for (const char* piece : {"CONNECT: ", "start\nFW FL", "ASH: 50 %", "\n\nlast"}) {
        out += CliPrefixTake(p, piece, std::string(piece).size());
        // After each piece the output is empty or ends with a newline, so lines of several
        // children cannot mix within a line.
        EXPECT_TRUE(out.empty() || out.back() == '\n') << out;
    }
    // The rest hands out the unfinished last line with a newline added and empties the store,
    // which is why a second call returns nothing.
    out += CliPrefixRest(p);
    EXPECT_EQ(out,
              "[/dev/pts/3] CONNECT: start\n[/dev/pts/3] FW FLASH: 50 %\n[/dev/pts/3] \n[/dev/pts/3] last\n");
    EXPECT_EQ(CliPrefixRest(p), "");
}

// A run that ended by itself, with exited set and its own exit status. A test that needs a killed
// run clears exited and sets signalNo.
CliNodeRun Ended(const std::string& node, const std::string& record, int exitCode = 0) {
    CliNodeRun run;
    run.line = "127.0.0.1";
    run.node = node;
    run.started = run.ended = run.exited = true;
    run.exitCode = exitCode;
    run.record = record;
    return run;
}

// The result comes from the record where there is one; without it the table tells how the process
// ended.
TEST(CliFanout, TheTableAndTheExitClassComeFromTheRecords) {
    const std::string programmed =
        R"({"tool":"tessaron-cli","transport":"udp","gateway":"127.0.0.1","node":17,"command":"flash",)"
        R"("cpus":[{"address":0,"name":"ZQ1-M300","result":"programmed"},)"
        R"({"address":18,"result":"programmed"},{"address":19,"result":"skipped-identical"}],)"
        R"("result":"ok","exit_code":0})";
    const std::string refused =
        R"({"node":33,"cpus":[{"address":0,"result":"not-reached"}],"result":"file-refused","exit_code":4})";
    CliNodeRun killed = Ended("65", "");
    killed.exited = false;
    killed.signalNo = 9;
    CliNodeRun notStarted;
    notStarted.line = "127.0.0.1";
    notStarted.node = "81";
    const std::vector<CliNodeRun> runs{Ended("17", programmed), Ended("33", refused, 4), Ended("49", "", 3),
                                       killed, notStarted};
    // The columns are as wide as their longest cell, here the text for signal 9. A run without a
    // record has "-" for its CPUs, and the killed one shows class 1, having no exit status of its
    // own.
    EXPECT_EQ(CliNodeRunTable(runs, false),
              "line       node  result                          exit  CPUs\n"
              "127.0.0.1  17    ok                              0     0 programmed, 18 programmed, 19 "
              "skipped-identical\n"
              "127.0.0.1  33    file-refused                    4     0 not-reached\n"
              "127.0.0.1  49    no record (exit status 3)       3     -\n"
              "127.0.0.1  65    no record (killed by signal 9)  1     -\n"
              "127.0.0.1  81    not started                     0     -\n");

    // The record's exit_code goes before the exit status of the process: the refused file counts
    // as 4 although the process gave 0. Text that is no JSON counts as no record, so the status 3
    // stands. A killed run has neither and is a failure, or an interrupt if the call was
    // interrupted, as is a run that was not started by then.
    const struct {
        CliNodeRun run;
        bool interrupted;
        int exitClass;
    } classes[] = {
        {Ended("17", programmed), false, CLI_EXIT_OK},
        {Ended("17", programmed, 1), false, CLI_EXIT_OK},  // the record knows better
        {Ended("33", refused), false, CLI_EXIT_FILE_REFUSED},
        {Ended("49", "{not json", 3), false, CLI_EXIT_NO_CONNECTION},
        {killed, false, CLI_EXIT_FAILED},
        {killed, true, CLI_EXIT_INTERRUPTED},
        {notStarted, true, CLI_EXIT_INTERRUPTED},
    };
    std::vector<int> all;
    for (const auto& c : classes) {
        EXPECT_EQ(CliNodeRunClass(c.run, c.interrupted), c.exitClass) << c.run.node << " " << c.interrupted;
        all.push_back(c.exitClass);
    }
    // The list holds 0, 0, 4, 3, 1, 5 and 5. Among these classes the highest number wins, whatever
    // its position, and no runs at all count as success.
    EXPECT_EQ(CliWorstClass(all), CLI_EXIT_INTERRUPTED);
    EXPECT_EQ(CliWorstClass({0, 1, 3, 0}), CLI_EXIT_NO_CONNECTION);
    EXPECT_EQ(CliWorstClass({4, 2, 3}), CLI_EXIT_FILE_REFUSED);
    EXPECT_EQ(CliWorstClass({}), CLI_EXIT_OK);
}

// A run whose report file did not take its record exits 6 although its record says ok: the call
// keeps that class, unless a run failed outright.
TEST(CliFanout, ARecordNotWrittenIsNotLost) {
    // This is the exception to the rule that the record goes before the exit status: status 1
    // beside an ok record gives 0, but status 6 stays 6, because the record cannot tell that it
    // was not written.
    const std::string ok = R"({"node":17,"cpus":[],"result":"ok","exit_code":0})";
    EXPECT_EQ(CliNodeRunClass(Ended("17", ok, CLI_EXIT_RECORD), false), CLI_EXIT_RECORD);
    EXPECT_EQ(CliNodeRunClass(Ended("17", "", CLI_EXIT_RECORD), false), CLI_EXIT_RECORD);
    // Class 6 outranks only 0. A plain maximum would turn {6, 1} into 6 and hide the run that
    // failed.
    const struct {
        std::vector<int> classes;
        int worst;
    } cases[] = {
        {{0, 6, 0}, 6}, {{6, 1}, 1}, {{3, 6}, 3}, {{6, 5}, 5}, {{6, 6}, 6}, {{4, 6, 2}, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CliWorstClass(c.classes), c.worst) << ::testing::PrintToString(c.classes);
    }
}

// --log FILE over several runs: a log per unit, named by where it ran, next to FILE.
TEST(CliFanout, EachRunLogsToAFileOfItsOwn) {
    // The place goes in before the file's extension, without its brackets and its leading slash. A
    // run of other characters becomes one underscore and none is left at the end: "/dev/a b$(x)"
    // gives dev_a_b_x. A dot counts as the start of an extension only inside the file name, so the
    // one in logs.d and the one that begins .hidden do not, and there the place is appended.
    const struct {
        const char* file;
        const char* where;
        const char* path;
    } cases[] = {
        {"logs/L2.log", "[/dev/ttyUSB0 node 17] ", "logs/L2.dev_ttyUSB0_node_17.log"},
        {"L2.log", "[/dev/pts/3] ", "L2.dev_pts_3.log"},
        {"/srv/logs/unit", "[192.168.0.100 node 33] ", "/srv/logs/unit.192.168.0.100_node_33"},
        {"/srv/logs.d/unit", "[10.0.0.1] ", "/srv/logs.d/unit.10.0.0.1"},
        {"./.hidden", "[/dev/a b$(x)] ", "./.hidden.dev_a_b_x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CliChildLogPath(c.file, c.where), c.path) << c.where;
    }
    // These typed arguments hold --log in both spellings, and neither may reach the child beside
    // the path made for it.
    const std::vector<std::string> args{"--port",     "/dev/pts/3", "--log", "L2.log",  "--port",
                                        "/dev/pts/4", "--node",     "17",    "--log=x", "connect"};
    // The options are parsed from a list with a single --log, so the child's path is built from
    // L2.log and not from the x above.
    const CliOptions o =
        Parse({"--port", "/dev/pts/3", "--port", "/dev/pts/4", "--log", "L2.log", "--node", "17", "connect"});
    ASSERT_EQ(o.error, "");
    const std::vector<CliChildPlan> plans = CliChildPlans(o, args);
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[1].args, (std::vector<std::string>{"connect", "--port", "/dev/pts/4", "--com", "2",
                                                       "--node", "17", "--log", "L2.dev_pts_4.log"}));
}

// The seconds are given in the order of the runs. They show only for a run in progress: the 40 of
// the ended run gives way to its result, and a run not started says waiting.
TEST(CliFanout, OneStatusLineTellsEachRun) {
    CliNodeRun waiting;
    waiting.line = "10.0.0.1";
    waiting.node = "49";
    CliNodeRun running = waiting;
    running.node = "33";
    running.started = true;
    const std::string refused = R"({"result":"file-refused","exit_code":4})";
    std::vector<CliNodeRun> runs{Ended("17", refused, 4), running, waiting};
    // Ended() sets a line of its own, so all are put on one gateway here; with a single line in
    // the call, naming the node is enough.
    for (CliNodeRun& run : runs) {
        run.line = "10.0.0.1";
    }
    EXPECT_EQ(CliFanoutStatusLine(runs, {40, 12, 0}, 79),
              "Runs: node 17 file-refused | node 33 12 s | node 49 waiting");
    // The first run and the " ..." fill exactly 30 columns. Runs that do not fit are dropped
    // whole, not cut in the middle.
    EXPECT_EQ(CliFanoutStatusLine(runs, {40, 12, 0}, 30), "Runs: node 17 file-refused ...");
    // With one run on another gateway the node alone is ambiguous, so every run is named by line
    // and node.
    runs[1].line = "10.0.0.2";
    EXPECT_EQ(CliFanoutStatusLine(runs, {40, 12, 0}, 200),
              "Runs: 10.0.0.1 17 file-refused | 10.0.0.2 33 12 s | 10.0.0.1 49 waiting");
    // Two lines with the same node are told apart by the line alone. The ended run has no record,
    // and its exit status 0 reads as ok.
    runs = {Ended("17", "", 0), running};
    runs[1].line = "/dev/pts/4";
    runs[1].node = "17";
    EXPECT_EQ(CliFanoutStatusLine(runs, {3, 1}, 79), "Runs: 127.0.0.1 ok | /dev/pts/4 1 s");
}

}  // namespace
