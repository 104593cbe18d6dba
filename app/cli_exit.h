#pragma once
// The exit classes of tessaron-cli, as its usage text lists them.

constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_FAILED = 1;  // the run failed on the target
constexpr int CLI_EXIT_USAGE = 2;
constexpr int CLI_EXIT_NO_CONNECTION = 3;  // port not opened, no answer, no switch to the bootloader
constexpr int CLI_EXIT_FILE_REFUSED = 4;   // unreadable, corrupt, or not for this node; nothing erased
constexpr int CLI_EXIT_INTERRUPTED = 5;    // SIGINT or SIGTERM
