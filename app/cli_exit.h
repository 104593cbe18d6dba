#pragma once
// The exit classes of tessaron-cli, and the one place that decides the class of every cause of
// an ending, for plan and flash alike.

#include <cstdint>
#include <string>

constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_FAILED = 1;  // the run failed on the target
constexpr int CLI_EXIT_USAGE = 2;
constexpr int CLI_EXIT_NO_CONNECTION = 3;  // port not opened, no (valid) answer, a CPU of the device missing
constexpr int CLI_EXIT_FILE_REFUSED = 4;   // unreadable, corrupt, or not for this node; nothing erased
constexpr int CLI_EXIT_INTERRUPTED = 5;    // SIGINT or SIGTERM
constexpr int CLI_EXIT_RECORD = 6;  // the run went well, but its record or its log could not be written

// What ended a command.
enum CliCause : uint8_t {
    CLI_CAUSE_NONE,               // success
    CLI_CAUSE_USAGE,              // the command line
    CLI_CAUSE_FILE_UNREADABLE,    // the file cannot be read, is damaged or not ready to flash
    CLI_CAUSE_FILE_NOT_FOR_NODE,  // made for another device, or for CPUs the device lacks
    CLI_CAUSE_PORT,               // the port cannot be opened, the gateway not set up
    CLI_CAUSE_NO_ANSWER,          // no CPU answered, one that answered could not be connected, or a
                                  // request of a run got no valid answer in all its tries
    CLI_CAUSE_CPU_MISSING,        // a CPU that the device has did not answer
    CLI_CAUSE_NO_BLOCK_MODE,      // --require-block-mode and the line runs in four-byte mode
    CLI_CAUSE_DEVICE_MISMATCH,    // --expect-device and the node is another device
    CLI_CAUSE_RUN,                // erase, programming, verification, version read, update failed
    CLI_CAUSE_RESET,              // the reset failed
    CLI_CAUSE_INTERRUPT,          // Ctrl-C or SIGTERM
    CLI_CAUSE_RECORD_WRITE,       // a report file could not take the record
};

// How a command ended: the cause and, unless it succeeded, why in one line.
struct CliOutcome {
    CliCause cause = CLI_CAUSE_NONE;
    std::string reason;
};

int CliExitClass(CliCause cause);
// The cause of a flash run's or a plan's refusal, as the cycle names it (MC_RUN_CAUSE_...): the
// same cause gives the same class whether the plan foresees it or the flash meets it.
CliCause CliCauseOfRefusal(uint8_t runCause);
// The outcome of the flash, erase or reset run just ended, from the cycle's record of it; a run
// stopped by a signal (interrupted) or at the operator's request is CLI_CAUSE_INTERRUPT.
CliOutcome CliRunOutcome(bool interrupted);
// "ok", "failed", "file-refused", "no-connection", "interrupted", "record-not-written".
const char* CliExitClassText(int exitClass);
