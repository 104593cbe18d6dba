/*
 * Drives the open command of the headless program and gives each test its log, flags and file
 * table to compare. SetUp starts the program and picks a folder named after the running test,
 * Write puts bytes there, and Open runs the command on a path. The flags and the table are program
 * state that stays until a later open changes it, so tests read them right after the open they
 * check.
 */
#pragma once
// The operator's way of opening a firmware file: through the open command, its log lines read back.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cycle/mcycle_internal.h"
#include "firmware/fw_writer.h"
#include "shell/shell_callbacks.h"
#include "support/headless_program.h"
#include "support/temp_folder.h"

class FwOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestStartProgram({"-l9"}));
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        dir_ = TestTempFolder(std::string("tessaron-fw-open-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Opens the file as the operator would and returns the log lines it wrote.
    std::vector<std::string> Open(const std::string& path, int choice = 1) {
        // Without this, the lines of an earlier open in the same test would be returned as well.
        UiTextBoxClear(ShellPanelMain(), TXT_LOG);
        UiHeadlessSetFileSelection(choice, path);
        EXPECT_EQ(UiFireCtrlEvent(ShellPanelMain(), CMD_OPEN_FW, EVENT_COMMIT), 0);
        TestDrainLineQueue();
        return TestLogLines();
    }

    static std::string Row(int row) { return UiTableGetRowLabel(ShellPanelMain(), TABLE_FILE, row); }
    static std::string Cell(int row) { return UiTableGetCell(ShellPanelMain(), TABLE_FILE, 1, row); }
    static bool Ready() { return (ubMcFlag1 & MCF_FW_READY) != 0; }
    static bool Boot() { return (ubMcFlag1 & MCF_BOOT_IMAGE) != 0; }

    static FwContainerSpec Texts() {
        FwContainerSpec spec;
        spec.date = "2024-03-01";
        spec.time = "12:30:00";
        spec.author = "Service Team";
        spec.version = "V1.2.3";
        return spec;
    }

    std::filesystem::path dir_;
};
