// The GUI program itself, started as a user starts it (offscreen, as set for the tests).

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/programs.h"

namespace {

TEST(GuiProgram, StartsCleanlyAndASecondStartDefersToTheFirst) {
    const std::string runtime = "/tmp/tessaron-gui-runtime-" + std::to_string(getpid());
    std::system(("mkdir -p -m 700 " + runtime).c_str());
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", runtime.c_str(), 1);           // where the instance socket goes
    setenv("XDG_CONFIG_HOME", runtime.c_str(), 1);  // remembered choices stay out of the user's
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // The first instance shows its terms and waits for the operator: still running when stopped.
    const pid_t first = fork();
    if (first == 0) {
        const std::string path = ProgramPath("tessaron");
        execl(path.c_str(), "tessaron", static_cast<char*>(nullptr));
        _exit(127);
    }
    // It has claimed the single instance once its socket is there (a loaded machine takes time).
    int status = 0;
    bool claimed = false;
    for (int i = 0; i < 600 && !claimed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(waitpid(first, &status, WNOHANG), 0) << "the GUI ended on its own";
        claimed = std::system(("ls " + runtime + " | grep -q '^tessaron-instance'").c_str()) == 0;
    }
    ASSERT_TRUE(claimed);

    const ProgramResult second = RunProgram("tessaron", {}, 20);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output.find("error"), std::string::npos) << second.output;

    kill(first, SIGTERM);
    waitpid(first, &status, 0);
    std::system(("rm -rf " + runtime).c_str());
}

}  // namespace
