#pragma once
// A folder of the test's own under the system's temporary folder, named so that test programs
// running at once (ctest -j) never share one.

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

inline std::filesystem::path TestTempFolder(const std::string& prefix) {
    std::random_device random;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path folder;
    do {
        folder = std::filesystem::temp_directory_path() /
                 (prefix + "-" + std::to_string(random()) + "-" + std::to_string(now % 1000000));
    } while (!std::filesystem::create_directories(folder));
    return folder;
}
