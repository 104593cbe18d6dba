#pragma once
// File names travel through the program as UTF-8 text and reach the system as paths, which on
// Windows are UTF-16: a plain std::string would be read in the local code page there.

#include <filesystem>
#include <string>

std::filesystem::path RecPath(const std::string& utf8);
std::string RecPathText(const std::filesystem::path& path);
