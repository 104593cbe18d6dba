// What the headless front end accepts on its command line, and what it refuses as a usage error
// before anything starts.

#include "cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses the arguments and checks the command, as the front end does before it starts.
std::string CliProblem(std::vector<std::string> args) {
    // The program name must go in before any pointer is taken: inserting moves the strings, and
    // pointers from c_str() taken earlier would no longer hold.
    args.insert(args.begin(), "tessaron-cli");
    std::vector<const char*> argv;
    // By reference, because the pointers must lead into args, which lives until the function
    // returns; a copy made for each turn would be gone before the parse.
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // The array has no closing null pointer, so the count passed here is its only bound.
    const CliOptions o = CliParseOptions(static_cast<int>(argv.size()), argv.data());
    // A parse error comes first: the command is checked only when parsing left no error, so a case
    // sees one problem even if its line has several.
    return o.error.empty() ? CliCheckCommand(o) : o.error;
}

// The node cases sit on both sides of the limits: 247 is accepted, 0 and 248 are not, and 0xf8 is
// refused because it is 248 in hex. A destination port of 0 is refused while a source port of 0 is
// accepted, since there it means that the system chooses. The commands info and ports pass without
// a node, unlike connect, erase, reset and flash.
TEST(CliOptions, RefusesWhatWouldFailLaterOrReachTheWrongTarget) {
    const struct {
        std::vector<std::string> args;
        const char* problem;  // a piece of the one line printed; empty = accepted
    } cases[] = {
        {{"--udp", "192.168.0.100", "--node", "17", "connect"}, ""},
        {{"--udp", "0.0.0.0", "--node", "247", "connect"}, ""},
        {{"--udp", "0.0.0.0", "--node", "0", "connect"}, "bad value for --node: 0"},
        {{"--udp", "0.0.0.0", "--node", "248", "connect"}, "bad value for --node: 248"},
        {{"--udp", "0.0.0.0", "--node", "999", "connect"}, "bad value for --node: 999"},
        {{"--udp", "0.0.0.0", "--node", "0xf8", "connect"}, "bad value for --node: 0xf8"},
        {{"--udp", "0.0.0.0", "--node", " 17", "connect"}, "bad value for --node:  17"},
        {{"--udp", "255.255.255.255", "--node", "17", "connect"}, ""},
        {{"--udp", "999.1.1.1", "--node", "17", "connect"},
         "bad gateway address 999.1.1.1: not an IPv4 address"},
        {{"--udp", "192.168.0", "--node", "17", "connect"}, "not an IPv4 address"},
        {{"--udp", "192.168.0.1.5", "--node", "17", "connect"}, "not an IPv4 address"},
        {{"--udp", "192.168.0.1:49152", "--node", "17", "connect"}, "not an IPv4 address"},
        {{"--udp", "192.168.0.0100", "--node", "17", "connect"}, "not an IPv4 address"},
        {{"--udp", " 1.2.3.4", "--node", "17", "connect"}, "not an IPv4 address"},
        {{"--udp", "gateway.local", "--node", "17", "connect"}, "not an IPv4 address"},
        {{"--udp", "1.2.3.4", "-udpportdest:49153", "--node", "17", "connect"}, ""},
        {{"--udp", "1.2.3.4", "-UDPPORTDEST:1", "--node", "17", "connect"}, ""},
        {{"--udp", "1.2.3.4", "-udpportdest:65535", "--node", "17", "connect"}, ""},
        {{"--udp", "1.2.3.4", "-udpportdest:99999", "--node", "17", "connect"},
         "bad UDP port in -udpportdest:99999"},
        {{"--udp", "1.2.3.4", "-udpportdest:abc", "--node", "17", "connect"},
         "bad UDP port in -udpportdest:abc"},
        {{"--udp", "1.2.3.4", "-udpportdest:0", "--node", "17", "connect"}, "takes 1..65535"},
        {{"--udp", "1.2.3.4", "-udpportdest:", "--node", "17", "connect"}, "bad UDP port"},
        {{"--udp", "1.2.3.4", "-udpportdest:-5", "--node", "17", "connect"}, "bad UDP port"},
        {{"--udp", "1.2.3.4", "-udpportdest:80x", "--node", "17", "connect"}, "bad UDP port"},
        {{"--udp", "1.2.3.4", "-udpportsrc:0", "--node", "17", "connect"}, ""},
        {{"--udp", "1.2.3.4", "-udpportsrc:65536", "--node", "17", "connect"},
         "bad UDP port in -udpportsrc:65536"},
        {{"--port", "sim", "connect"}, "connect needs --node N"},
        {{"--port", "sim", "erase"}, "erase needs --node N"},
        {{"--port", "sim", "reset"}, "reset needs --node N"},
        {{"--udp", "1.2.3.4", "flash", "fw.fct"}, "flash needs --node N"},
        {{"--port", "sim", "--node", "0x11", "reset"}, ""},
        {{"info", "fw.fct"}, ""},
        {{"ports"}, ""},
        {{"-l9", "ports"}, ""},
    };
    for (const auto& c : cases) {
        // The case's words joined again, so that a failure shows which command line it was.
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        const std::string problem = CliProblem(c.args);
        // Accepted cases need their own branch: an empty piece is found in any text, so the search
        // below would pass whatever the error was.
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << line;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << line << "-> " << problem;
            // A usage error must stay on one line, even when it repeats what the user typed.
            EXPECT_EQ(problem.find('\n'), std::string::npos) << line;
        }
    }
}

// The node is kept as text but rewritten on the way: 0x11 is 16 + 1, so it is stored as "17". Code
// that compares nodes as text can then treat both spellings as the same node.
TEST(CliOptions, TheNodeGivenReachesTheProgramAsDecimal) {
    const char* argv[] = {"tessaron-cli", "--port", "sim", "--node", "0x11", "connect"};
    const CliOptions o = CliParseOptions(6, argv);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.node, "17");
}

// Here the whole message is compared, not a piece of it, so a change of wording breaks this test.
// The two ends of --com differ in their words: 0 is told the range 1 to 8, while 9 is called a bad
// value. The empty list leaves just the program name and must give "no command given".
TEST(CliOptions, RefusesAMissingValueOrAnUnknownOptionInItsOwnWords) {
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"erase", "--node"}, "--node needs a value"},
        {{"--port", "sim", "connect", "--udp"}, "--udp needs a value"},
        {{"--bogus", "connect"}, "unknown option --bogus"},
        {{"ports", "--com", "0"}, "--com takes 1 to 8"},
        {{"ports", "--com", "9"}, "bad value for --com: 9"},
        {{"ports", "--time6", "5"}, "unknown option --time6"},
        {{"ports", "--retries", "256"}, "bad value for --retries: 256"},
        {{"ports", "-l9", "-udpportsrc:x"},
         "bad UDP port in -udpportsrc:x: takes 0..65535 (0 = chosen by the system)"},
        {{"flash"}, "flash takes one FILE"},
        {{"ports", "extra"}, "ports takes no arguments"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{}, "no command given"},
    };
    for (const auto& c : cases) {
        // Calling front() on an empty list is undefined, so the case without arguments is named by
        // hand.
        EXPECT_EQ(CliProblem(c.args), c.problem) << (c.args.empty() ? "(none)" : c.args.front());
    }
}

// Mixes options before and after the command and its file, with --com given twice, to show that
// position does not matter and that a repeated value replaces the earlier one: 3, then 5, leaves
// 5.
TEST(CliOptions, OptionsGoWhereverTheyStandAndLaterOnesWin) {
    const char* argv[] = {
        "tessaron-cli", "-L9",    "--com",          "3",       "flash", "fw.fct", "--com", "5",
        "-l0",          "--node", "0x11",           "--time3", "250",   "--baud", "19200", "--reset",
        "--port",       "sim",    "--no-block-test"};
    const CliOptions o = CliParseOptions(static_cast<int>(std::size(argv)), argv);
    EXPECT_EQ(o.error, "");
    // These options are collected instead of replaced: both stay, in the order given and with
    // their letter case, although they differ only in that and in the digit.
    EXPECT_EQ(o.shellArgs, (std::vector<std::string>{"-L9", "-l0"}));
    EXPECT_EQ(o.command, "flash");
    EXPECT_EQ(o.operands, std::vector<std::string>{"fw.fct"});
    EXPECT_EQ(o.com, 5);
    EXPECT_EQ(o.node, "17");
    // The option's number counts from 1 and the array from 0, so --time3 fills time[2]. A time
    // that was not given stays without a value, which differs from a time of 0.
    EXPECT_EQ(o.time[2], 250u);
    EXPECT_FALSE(o.time[0].has_value());
    // Holds the number of the choice, not the rate: 19200 is choice 2.
    EXPECT_EQ(o.baudChoice, 2);
    EXPECT_TRUE(o.resetAfter);
    EXPECT_TRUE(o.noBlockTest);
    EXPECT_FALSE(o.noDeviceCheck);
    EXPECT_EQ(o.port, "sim");
}

// Error and help can both be set. Parsing goes from left to right and help counts only if it came
// before the first bad option: "--help -udpportdest:0" sets both, the reverse order sets the error
// alone. A caller that looks at the error first would therefore hide the help asked for.
TEST(CliOptions, HelpBeforeABadOptionStillShowsTheHelp) {
    const struct {
        std::vector<const char*> argv;
        bool help;
    } cases[] = {
        {{"tessaron-cli", "--help", "-udpportdest:0"}, true},
        {{"tessaron-cli", "-h", "--com", "0"}, true},
        {{"tessaron-cli", "-udpportdest:0", "--help"}, false},
        {{"tessaron-cli", "--com", "0", "--help"}, false},
    };
    for (const auto& c : cases) {
        const CliOptions o = CliParseOptions(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_NE(o.error, "") << c.argv[1];
        EXPECT_EQ(o.help, c.help) << c.argv[1];
    }
}

}  // namespace

namespace {

// Returns the options themselves where CliProblem returns just the problem, and leaves out
// CliCheckCommand. The words and their pointers are gone once this returns, so the options must
// hold their own text.
CliOptions CliParse(std::vector<std::string> args) {
    args.insert(args.begin(), "tessaron-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    return CliParseOptions(static_cast<int>(argv.size()), argv.data());
}

// A node has CPU 0 and the seven addresses after its own: node 17 allows 18 to 24, so 24 passes
// and 25 is refused; node 247 allows 248 to 254. Duplicates are found by value, so 0x12 and 18
// clash. A device name brings its addresses along, which is why KVU7-M-OPAL, with a CPU at 18, is
// refused at node 5. An empty item beside an address is a bad address, but a lone comma counts as
// no list.
TEST(CliOptions, ExpectedCpusAreRefusedWhenTheyCannotBeMeant) {
    const struct {
        std::vector<std::string> args;  // before "--port sim connect"
        const char* problem;            // a piece of the one line printed; empty = accepted
    } cases[] = {
        {{"--node", "17", "--cpus", "0,18,19"}, ""},
        {{"--node", "17", "--cpus", "18"}, ""},
        {{"--node", "17", "--cpus", "0,24"}, ""},
        {{"--node", "0x11", "--cpus", "0x12,0"}, ""},
        {{"--node", "17", "--expect-device", "KVU7-M-OPAL-XS"}, ""},
        {{"--node", "17", "--expect-device", "lp900x-jade"}, ""},
        {{"--node", "17", "--cpus", "0,18,18"}, "--cpus names CPU 18 twice"},
        {{"--node", "17", "--cpus", "0,0x12,18"}, "--cpus names CPU 18 twice"},
        {{"--node", "17", "--cpus", "0,25"}, "--cpus: CPU 25 cannot be at node 17 (CPUs there: 0 or 18-24)"},
        {{"--node", "17", "--cpus", "17"}, "CPU 17 cannot be at node 17"},
        {{"--node", "17", "--cpus", "256"}, "bad CPU address in --cpus: '256'"},
        {{"--node", "17", "--cpus", "0,-1"}, "bad CPU address in --cpus: '-1'"},
        {{"--node", "17", "--cpus", "0,x"}, "bad CPU address in --cpus: 'x'"},
        {{"--node", "17", "--cpus", "0,,18"}, "bad CPU address in --cpus: ''"},
        {{"--node", "17", "--cpus", "0,18,"}, "bad CPU address in --cpus: ''"},
        {{"--node", "17", "--cpus", ""}, "--cpus needs a list of CPU addresses"},
        {{"--node", "17", "--cpus", ","}, "--cpus needs a list of CPU addresses"},
        {{"--node", "17", "--cpus"}, "--cpus needs a value"},
        {{"--node", "247", "--cpus", "0,1"}, "CPU 1 cannot be at node 247 (CPUs there: 0 or 248-254)"},
        {{"--node", "5", "--expect-device", "KVU7-M-OPAL"},
         "--expect-device KVU7-M-OPAL: CPU 18 cannot be at node 5"},
        {{"--node", "17", "--expect-device", "NO-SUCH"},
         "--expect-device: NO-SUCH is no device of the catalogue"},
        {{"--node", "17", "--cpus", "0,18", "--expect-device", "KVU7-M-OPAL"},
         "--cpus and --expect-device cannot be given together"},
        {{"--node", "17", "--expect-device", "KVU7-M-OPAL", "--cpus", "0,18"},
         "--cpus and --expect-device cannot be given together"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        std::string line;
        for (const std::string& a : args) {
            line += a + " ";
        }
        // "--cpus" as the last word of the line: the value is missing.
        if (args.back() != "--cpus") {
            // The case's options go first and the command last; each case has at least one word,
            // which back() above relies on.
            args.insert(args.end(), {"--port", "sim", "connect"});
        } else {
            // Put in front so that --cpus stays last; with words after it, the next one could be
            // taken for its value.
            args.insert(args.begin(), {"--port", "sim", "connect"});
        }
        const std::string problem = CliProblem(args);
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << line;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << line << "-> " << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos) << line;
        }
    }
}

// The parse alone must fill the list, since CliCheckCommand is not called here. Hex and decimal
// end up as the same numbers, in the order given, and a device name is turned into its addresses.
// With neither option the list stays empty, so an empty list means that nothing was asked for.
TEST(CliOptions, ExpectedCpusReachTheConnectAsAddresses) {
    const struct {
        std::vector<std::string> args;
        std::vector<uint8_t> cpus;
    } cases[] = {
        {{"--cpus", "0,0x12,19"}, {0, 18, 19}},
        {{"--expect-device", "KVU7-N-JADE"}, {0, 18, 19}},
        {{"--expect-device", "ZQ1-W-M-BASALT"}, {0, 19}},  // a two-CPU model: no CPU at 18
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--port", "sim", "--node", "17"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("connect");
        const CliOptions o = CliParse(args);
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.cpus, c.cpus) << (c.args.empty() ? "" : c.args.back());
    }
}

}  // namespace

// --tag [PLACE:]KEY=VALUE: what a record may carry, and a usage error in one line for anything else.
TEST(CliOptions, TagsAreBoundedAndKeptInTheirOrder) {
    // Built from the limits, so the accepted case sits exactly on them and one more letter goes
    // over. The expected messages spell out 32, 128, 16 and 256 as text and must be changed by
    // hand along with the constants.
    const std::string longest(CLI_TAG_VALUE_MAX, 'v');
    const std::string longKey(CLI_TAG_KEY_MAX, 'k');
    const struct {
        std::vector<std::string> tags;
        const char* problem;  // a piece of the one line printed; empty = accepted
    } cases[] = {
        {{"serial=SN-4711", "station=L2", "op.name_1-x=Jo Doe"}, ""},
        {{"note=a \"quoted\" {value}\\ a=b:c"}, ""},
        {{longKey + "=x", "k=" + longest}, ""},
        {{"17:serial=SN-4711", "sim:station=L2", "sim:17:order=7"}, ""},
        {{"serial"}, "--tag takes [PLACE:]KEY=VALUE"},
        {{"=SN-4711"}, "the key must be 1-32"},
        {{"17:=SN-4711"}, "the key must be 1-32"},
        {{longKey + "k=x"}, "the key must be 1-32"},
        {{"se rial=x"}, "the key must be"},
        {{"serial/x=1"}, "the key must be"},
        {{"order="}, "--tag order: the value is empty"},
        {{"17:serial="}, "--tag serial: the value is empty"},
        {{":serial=1"}, "the place before the key must be"},
        {{"\x1b[2J:serial=1"}, "the place before the key must be"},
        {{std::string(CLI_TAG_PLACE_MAX + 1, 'p') + ":serial=1"}, "the place before the key must be"},
        {{"k=" + longest + "v"}, "longer than 128"},
        {{"k=line\nbreak"}, "printable ASCII"},
        {{"k=tab\there"}, "printable ASCII"},
        {{"k=\x1b[31mred"}, "printable ASCII"},
        {{"k=caf\xc3\xa9"}, "printable ASCII"},
        {{"serial=1", "serial=2"}, "names the key serial twice"},
        {{"serial=1", "17:serial=2"}, "names the key serial twice"},
        {{"33:serial=1"}, "33 is none of this call's nodes or lines"},
        {std::vector<std::string>(CLI_TAGS_MAX + 1, ""), "at most 16 tags per unit"},
        {std::vector<std::string>(CLI_TAG_OPTIONS_MAX + 1, ""), "at most 256 --tag options"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--port", "sim", "--node", "17"};
        for (size_t i = 0; i < c.tags.size(); ++i) {
            args.push_back("--tag");
            // An empty text stands for a filler tag with a key of its own: k0=v, k1=v and so on.
            // Equal keys would be refused as duplicates before the count could be tested. With 257
            // fillers both count limits are passed, and the one on --tag options must be reported.
            args.push_back(c.tags[i].empty() ? "k" + std::to_string(i) + "=v" : c.tags[i]);
        }
        args.push_back("connect");
        // Pointers are taken only now that args is complete, as adding a word could move the
        // strings.
        std::vector<const char*> argv{"tessaron-cli"};
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        const CliOptions o = CliParseOptions(static_cast<int>(argv.size()), argv.data());
        // The same two steps as in CliProblem, written out because the parsed tags are needed
        // below.
        const std::string problem = o.error.empty() ? CliCheckCommand(o) : o.error;
        SCOPED_TRACE(c.tags.front());
        if (*c.problem == '\0') {
            ASSERT_EQ(problem, "");
            // Ends the test on a wrong count, so the loop below cannot read past the parsed tags.
            ASSERT_EQ(o.tags.size(), c.tags.size());
            for (size_t i = 0; i < c.tags.size(); ++i) {
                // Puts the text together again from its parts, with a colon only if there was a
                // place: "sim:17:order=7" has the place "sim:17", the key "order" and the value
                // "7". Comparing by index also checks the order.
                const std::string place = o.tags[i].place.empty() ? "" : o.tags[i].place + ":";
                EXPECT_EQ(place + o.tags[i].key + "=" + o.tags[i].value, c.tags[i]);
            }
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
            // An escape character in the message would act on the terminal that prints it.
            EXPECT_EQ(problem.find('\x1b'), std::string::npos) << "the bad value is not echoed";
        }
    }
}

// A unit's tags: the plain ones and those for its node, its line, or both; a device path's own
// colons stay in the place.
TEST(CliOptions, EachUnitGetsTheTagsOfItsPlace) {
    std::vector<CliTag> tags;
    for (const char* text :
         {"station=L2", "17:serial=A", "/dev/serial/by-path/pci-0:1.0:serial=B", "/dev/ttyUSB1:17:order=7"}) {
        CliTag tag;
        ASSERT_EQ(CliParseTag(text, tag), "") << text;
        tags.push_back(tag);
    }
    // The colon right before the key ends the place, so the one inside "pci-0:1.0" belongs to the
    // path.
    EXPECT_EQ(tags[2].place, "/dev/serial/by-path/pci-0:1.0");
    const struct {
        const char* line;
        const char* node;
        CliTagList expected;
    } cases[] = {
        {"/dev/ttyUSB0", "17", {{"station", "L2"}, {"serial", "A"}}},
        {"/dev/ttyUSB0", "33", {{"station", "L2"}}},
        {"/dev/serial/by-path/pci-0:1.0", "33", {{"station", "L2"}, {"serial", "B"}}},
        {"/dev/ttyUSB1", "17", {{"station", "L2"}, {"serial", "A"}, {"order", "7"}}},
        {"/dev/ttyUSB1", "33", {{"station", "L2"}}},
    };
    // A place with line and node needs both to match: order=7 reaches node 17 on /dev/ttyUSB1, but
    // neither node 33 there nor node 17 on /dev/ttyUSB0. A plain node matches on any line. The
    // lists are compared in order, so the tags must come out as they were given.
    for (const auto& c : cases) {
        EXPECT_EQ(CliUnitTags(tags, c.line, c.node), c.expected) << c.line << " " << c.node;
    }
}

// --cpus over several nodes: the addresses name places for the first node, which every node has.
TEST(CliOptions, CpusForEveryNodeOfTheCallAtTheSamePlaces) {
    // An address counts as a distance from the first node given: with 17 first, 18 is one further
    // on, which makes 34 at node 33. With 33 first, 34 becomes 18 at node 17. CPU 0 stays 0 at
    // each node, and the order of the list is kept.
    const struct {
        std::vector<std::string> args;
        const char* node;
        std::vector<uint8_t> cpus;
    } cases[] = {
        {{"--node", "17,33", "--cpus", "0,18,19"}, "17", {0, 18, 19}},
        {{"--node", "17,33", "--cpus", "0,18,19"}, "33", {0, 34, 35}},
        {{"--node", "33,17", "--cpus", "34,0"}, "17", {18, 0}},
        {{"--node", "17,33", "--expect-device", "KVU7-M-OPAL-XS"}, "17", {0, 18, 19}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"tessaron-cli", "--udp", "10.0.0.1"});
        args.push_back("connect");
        std::vector<const char*> argv;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        const CliOptions o = CliParseOptions(static_cast<int>(argv.size()), argv.data());
        // Stops here on a parse error, as the CPU list would then say nothing about the mapping.
        ASSERT_EQ(o.error, "");
        EXPECT_EQ(CliCpusForNode(o, c.node), c.cpus) << c.args.back() << " at " << c.node;
    }
}
