// Files the program opens are not passed on to the programs it starts (tessaron-cli starts one
// per node): a child holding the log or a record open would keep it after the run.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "support/temp_folder.h"

namespace {

TEST(PlatformFilesPosix, OpenedFilesCloseOnExec) {
    struct Folder {
        std::filesystem::path path = TestTempFolder("tessaron-files");
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    for (const char* mode : {"w", "a", "r", "rb"}) {
        std::FILE* file = PlatformOpenFile(folder.path / "run.log", mode);
        ASSERT_NE(file, nullptr) << mode;
        EXPECT_NE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC, 0) << mode;
        std::fclose(file);
    }
}

}  // namespace
