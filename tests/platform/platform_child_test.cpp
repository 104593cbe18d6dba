// Child processes through the platform port, with the built simulated node as the child: its
// help, a usage error, and a gateway that serves until it is told to stop. These run in real
// time, each bounded by a read time-out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/console.h"

namespace {

constexpr int CHILD_READ_MS = 100;
constexpr int CHILD_MAX_READS = 300;  // 30 s at most for a child to say something or end

std::filesystem::path SimProgram() {
    const char* dir = std::getenv("TESSARON_BIN_DIR");
    return std::filesystem::path(dir != nullptr ? dir : TESSARON_BIN_DIR) /
           ("tessaron-sim" TESSARON_EXE_SUFFIX);
}

struct ChildOutput {
    std::string text[2];
    bool ended[2] = {false, false};
};

// Reads until both outputs end, or until stdout holds `until` when it is given.
bool ReadChild(PlatformChild& child, ChildOutput& out, const std::string& until = "") {
    for (int i = 0; i < CHILD_MAX_READS; ++i) {
        for (const PlatformChildText& t : PlatformChildRead({&child}, CHILD_READ_MS)) {
            EXPECT_EQ(t.child, 0u);
            EXPECT_FALSE(out.ended[t.stream]) << "an output reported twice as ended";
            out.text[t.stream] += t.bytes;
            out.ended[t.stream] = out.ended[t.stream] || t.ended;
        }
        if (!until.empty() && out.text[PLATFORM_CHILD_OUT].find(until) != std::string::npos) {
            return true;
        }
        if (!PlatformChildOutputOpen(child)) {
            return out.ended[0] && out.ended[1];
        }
    }
    return false;
}

TEST(PlatformChild, PassesBothOutputsAndTheExitCode) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out;  // found in stdout
        const char* err;  // found in stderr; empty: stderr stays empty
    } cases[] = {
        {{"--help"}, 0, "Usage: tessaron-sim", ""},
        {{"--baud", "1234"}, 2, "", "tessaron-sim: bad or missing value for --baud (see --help)"},
        // Arguments arrive whole: blanks, quotes, a trailing backslash, non-ASCII letters.
        {{"--preload", "no such \"dir\"/Prüf stand\\"},
         1,
         "",
         "tessaron-sim: no such \"dir\"/Prüf stand\\: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args{"tessaron-sim"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string error;
        PlatformChildPtr child = PlatformChildStart(SimProgram(), args, error);
        ASSERT_TRUE(child) << error;
        ChildOutput out;
        ASSERT_TRUE(ReadChild(*child, out));
        const PlatformChildEnd end = PlatformChildWait(*child);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.code, c.code);
        EXPECT_NE(out.text[PLATFORM_CHILD_OUT].find(c.out), std::string::npos)
            << out.text[PLATFORM_CHILD_OUT];
        if (*c.err == '\0') {
            EXPECT_EQ(out.text[PLATFORM_CHILD_ERR], "");
        } else {
            EXPECT_NE(out.text[PLATFORM_CHILD_ERR].find(c.err), std::string::npos)
                << out.text[PLATFORM_CHILD_ERR];
        }
    }
}

TEST(PlatformChild, AProgramThatDoesNotExistIsNotStarted) {
    std::string error;
    PlatformChildPtr child = PlatformChildStart(SimProgram().parent_path() / "no-such-program", {"x"}, error);
    EXPECT_FALSE(child);
    EXPECT_NE(error, "");
}

// The node serves its gateway until a stop request of either kind reaches it, then ends as after
// Ctrl-C.
TEST(PlatformChild, AStopRequestIsPassedOn) {
    for (const int kind : {PLATFORM_STOP_INTERRUPT, PLATFORM_STOP_TERMINATE}) {
        SCOPED_TRACE(kind);
        std::string error;
        PlatformChildPtr child =
            PlatformChildStart(SimProgram(), {"tessaron-sim", "--udp", "127.0.0.1:0", "--node", "17"}, error);
        ASSERT_TRUE(child) << error;
        ChildOutput out;
        ASSERT_TRUE(ReadChild(*child, out, "udp 127.0.0.1:")) << out.text[PLATFORM_CHILD_ERR];
        PlatformChildStop(*child, kind);
        ASSERT_TRUE(ReadChild(*child, out));
        const PlatformChildEnd end = PlatformChildWait(*child);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.code, 0);
    }
}

TEST(PlatformChild, AKilledChildEndsWithoutSuccess) {
    std::string error;
    PlatformChildPtr child =
        PlatformChildStart(SimProgram(), {"tessaron-sim", "--udp", "127.0.0.1:0", "--node", "17"}, error);
    ASSERT_TRUE(child) << error;
    ChildOutput out;
    ASSERT_TRUE(ReadChild(*child, out, "udp 127.0.0.1:"));
    PlatformChildKill(*child);
    const PlatformChildEnd end = PlatformChildWait(*child);
    EXPECT_FALSE(end.exited && end.code == 0);
    // A child freed while it still runs is ended too: the pointer's end cleans up what a failed
    // assertion above leaves.
    PlatformChildPtr running =
        PlatformChildStart(SimProgram(), {"tessaron-sim", "--udp", "127.0.0.1:0", "--node", "17"}, error);
    ASSERT_TRUE(running) << error;
    running.reset();
}

}  // namespace
