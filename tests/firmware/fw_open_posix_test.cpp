// Files of kinds only POSIX systems have, refused by name before anything is read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cycle/mcycle.h"
#include "firmware/fw_records.h"
#include "fw_open_fixture.h"

namespace {

// A pipe would block the read for ever, a device hand out bytes without end.
TEST_F(FwOpenTest, PipesAndDevicesAreNamedWithTheReason) {
    const std::string pipe = (dir_ / "pipe.fct").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/null")}) {
        ubMcAccessLevel = 9;
        EXPECT_EQ(Open(path),
                  (std::vector<std::string>{"FW OPEN: " + path + ": not a file", "FW OPEN: file error !"}));
        EXPECT_FALSE(Ready()) << path;
    }
    EXPECT_TRUE(FwContData().ubContBuffer.empty());
}

}  // namespace
