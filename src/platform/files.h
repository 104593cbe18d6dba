#pragma once
// Files by their path (UTF-16 on Windows), and files that several processes write: lines appended
// under a lock, and private temporary files.

#include <cstdio>
#include <filesystem>
#include <string>

// std::fopen for a path in any script, not passed on to programs started later; null (errno set)
// when it cannot be opened.
std::FILE* PlatformOpenFile(const std::filesystem::path& path, const char* mode);
// Empty when the file can be appended to, or made because its folder exists and takes new
// files; else the reason ("is a directory", the system's text).
std::string PlatformCheckAppendable(const std::filesystem::path& path);
// Appends the text with one write at the end of the file under an exclusive lock that every
// writer through this function takes, then flushes it to the disk; makes the file when missing.
// Empty when done, else the system's reason.
std::string PlatformAppendLocked(const std::filesystem::path& path, const std::string& text);
// Makes a new empty file only this user may read, named after the prefix, in the system's
// folder for temporary files; empty when none can be made.
std::filesystem::path PlatformMakeTempFile(const std::string& prefix);
