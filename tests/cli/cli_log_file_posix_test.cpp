// Log files of kinds only POSIX systems have: refused by name, nothing written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cli_log_file.h"
#include "support/temp_folder.h"

namespace {

TEST(CliLogFilePosix, APipeAndADeviceAreRefused) {
    const std::filesystem::path dir = TestTempFolder("tessaron-log");
    const std::string pipe = (dir / "pipe.log").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/null")}) {
        EXPECT_EQ(CliLogOpen(path), "not a regular file") << path;
    }
    EXPECT_EQ(CliLogOpen((dir / "missing" / "unit.log").string()), "No such file or directory");
    CliLogClose();
    std::filesystem::remove_all(dir);
}

}  // namespace
