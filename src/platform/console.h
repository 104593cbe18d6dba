#pragma once
// The console the program runs in: whether an output is a terminal, bytes written to it as they
// are, and the requests to stop that reach the program from outside.

#include <string>

enum PlatformStream { PLATFORM_STDOUT = 1, PLATFORM_STDERR = 2 };

enum PlatformStopKind {
    PLATFORM_STOP_INTERRUPT = 1,  // Ctrl-C (SIGINT)
    PLATFORM_STOP_TERMINATE = 2,  // SIGTERM; on Windows Ctrl-Break, a closed console, log-off, shutdown
    PLATFORM_STOP_DUMP = 3,       // SIGUSR1, where the system has it: a request to print the state
};

// Readies the console for the program's UTF-8 text; called once at the start. On Windows the
// console's output code page becomes UTF-8 until the program ends, so that a name with letters
// beyond ASCII shows as it is; a terminal elsewhere takes UTF-8 as it comes.
void PlatformConsoleStart();
bool PlatformIsTerminal(PlatformStream stream);
// Writes the bytes unchanged (no line-end translation), after what stdio holds for the stream.
void PlatformConsoleWrite(PlatformStream stream, const std::string& bytes);
// From now on every stop request calls onStop with its kind; PLATFORM_STOP_DUMP only when
// withDump is set. onStop runs in a signal handler or on a thread of the system's, so it may
// only set std::sig_atomic_t flags or end the process with std::_Exit. A blocking wait of the
// program's own (a child's output, a line) returns early on POSIX.
void PlatformCatchStops(void (*onStop)(int kind), bool withDump);
