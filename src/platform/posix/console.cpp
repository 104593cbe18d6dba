#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

void (*platformOnStop)(int kind) = nullptr;

int PlatformFd(PlatformStream stream) {
    return stream == PLATFORM_STDOUT ? STDOUT_FILENO : STDERR_FILENO;
}

extern "C" void PlatformOnSignal(int signal) {
    const int kind = signal == SIGINT    ? PLATFORM_STOP_INTERRUPT
                     : signal == SIGTERM ? PLATFORM_STOP_TERMINATE
                                         : PLATFORM_STOP_DUMP;
    if (platformOnStop != nullptr) {
        platformOnStop(kind);
    }
}

}  // namespace

void PlatformConsoleStart() {}

bool PlatformIsTerminal(PlatformStream stream) {
    return isatty(PlatformFd(stream)) != 0;
}

void PlatformConsoleWrite(PlatformStream stream, const std::string& bytes) {
    std::fflush(stream == PLATFORM_STDOUT ? stdout : stderr);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(PlatformFd(stream), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// No SA_RESTART: a signal ends a blocking wait (poll) at once.
void PlatformCatchStops(void (*onStop)(int kind), bool withDump) {
    platformOnStop = onStop;
    struct sigaction action {};
    action.sa_handler = PlatformOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (withDump) {
        sigaction(SIGUSR1, &action, nullptr);
    }
}
