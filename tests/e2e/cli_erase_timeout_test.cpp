// tessaron-cli --erase-timeout: a whole number of seconds, or a usage error that says so.

#include <gtest/gtest.h>

#include "support/programs.h"

namespace {

// 0 and 3601 lie just outside the range, while 1.5 and 20s begin with a valid number and must
// still be refused as a whole. The message repeats the value as it was typed.
TEST(HeadlessFrontEnd, EraseTimeoutTakesWholeSecondsFromOneToAnHour) {
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"0", "--erase-timeout takes whole seconds from 1 to 3600, not 0"},
        {"-5", "--erase-timeout takes whole seconds from 1 to 3600, not -5"},
        {"1.5", "--erase-timeout takes whole seconds from 1 to 3600, not 1.5"},
        {"3601", "--erase-timeout takes whole seconds from 1 to 3600, not 3601"},
        {"20s", "--erase-timeout takes whole seconds from 1 to 3600, not 20s"},
    };
    for (const auto& c : cases) {
        // No port is given, so the value has to be refused before the program asks for a
        // connection.
        const ProgramResult run = RunProgram("tessaron-cli", {"--erase-timeout", c.value, "erase"}, 30);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // The option comes last, so nothing is left to serve as its value, and the command before it
    // must not be taken for one.
    const ProgramResult missing = RunProgram("tessaron-cli", {"erase", "--erase-timeout"}, 30);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("--erase-timeout needs a value"), std::string::npos) << missing.output;

    const ProgramResult help = RunProgram("tessaron-cli", {"--help"}, 30);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(
        help.output.find("--erase-timeout S  seconds to wait for each try of an erase (1-3600, default 200)"),
        std::string::npos)
        << help.output;
}

}  // namespace
