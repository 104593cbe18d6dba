#pragma once
// Child processes whose standard output and error the parent reads. A child runs in a process
// group of its own, so a stop typed at the terminal reaches it only when the parent passes it on:
// as a signal on POSIX, on Windows as an event that the child's PlatformCatchStops watches.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct PlatformChild;  // the system's handles of one child
// Freeing a child that still runs ends it and waits for it.
struct PlatformChildFree {
    void operator()(PlatformChild* child) const;
};
using PlatformChildPtr = std::unique_ptr<PlatformChild, PlatformChildFree>;

enum { PLATFORM_CHILD_OUT = 0, PLATFORM_CHILD_ERR = 1 };

// Some bytes from one output of a child, or the output's end (ended, no bytes).
struct PlatformChildText {
    size_t child = 0;  // index into the list given to PlatformChildRead
    int stream = PLATFORM_CHILD_OUT;
    std::string bytes;
    bool ended = false;
};

// How a child ended: its exit code, or (POSIX) the signal that killed it.
struct PlatformChildEnd {
    bool exited = false;
    int code = 0;
    int signal = 0;
};

// Starts program with args (args[0] is the name the child sees as its own); null and the reason
// in error when it cannot be started. Its standard input is empty (the null device).
PlatformChildPtr PlatformChildStart(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, std::string& error);
// Waits at most timeoutMs for output from any of the children (on POSIX less when a stop request
// comes),
// then takes what their open outputs hold without blocking. An output is reported ended once.
std::vector<PlatformChildText> PlatformChildRead(const std::vector<PlatformChild*>& children, int timeoutMs);
// True while an output of the child has not been reported ended.
bool PlatformChildOutputOpen(const PlatformChild& child);
// Passes a stop request (PLATFORM_STOP_INTERRUPT or _TERMINATE) on to the child. On Windows one
// made before the child catches stops waits for it.
void PlatformChildStop(PlatformChild& child, int kind);
// Ends the child at once.
void PlatformChildKill(PlatformChild& child);
// Waits for the child's end; called once.
PlatformChildEnd PlatformChildWait(PlatformChild& child);
