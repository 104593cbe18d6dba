/*
 * Turns the way a command ended into a cause, the cause into an exit class, and the class into a
 * short text. CliRunOutcome reads the cycle's record of the last run and passes its cause through
 * CliCauseOfRefusal, except for resets, aborts and successes. CliExitClassText sees only the
 * class, so causes that share a class also share their text.
 */
#include "cli_exit.h"

#include "cycle/mcycle_run_result.h"

int CliExitClass(CliCause cause) {
    switch (cause) {
        case CLI_CAUSE_NONE:
            return CLI_EXIT_OK;
        case CLI_CAUSE_USAGE:
            return CLI_EXIT_USAGE;
        case CLI_CAUSE_FILE_UNREADABLE:
        case CLI_CAUSE_FILE_NOT_FOR_NODE:
            return CLI_EXIT_FILE_REFUSED;
        case CLI_CAUSE_PORT:
        case CLI_CAUSE_NO_ANSWER:
        case CLI_CAUSE_CPU_MISSING:
        case CLI_CAUSE_NO_BLOCK_MODE:
            return CLI_EXIT_NO_CONNECTION;
        case CLI_CAUSE_INTERRUPT:
            return CLI_EXIT_INTERRUPTED;
        case CLI_CAUSE_RECORD_WRITE:
            return CLI_EXIT_RECORD;
        case CLI_CAUSE_DEVICE_MISMATCH:
        case CLI_CAUSE_RUN:
        case CLI_CAUSE_RESET:
        // A value without a case of its own ends as a failure too, never as a success.
        default:
            return CLI_EXIT_FAILED;
    }
}

CliCause CliCauseOfRefusal(uint8_t runCause) {
    switch (runCause) {
        case MC_RUN_CAUSE_FILE:
            return CLI_CAUSE_FILE_NOT_FOR_NODE;
        case MC_RUN_CAUSE_CPU_MISSING:
            return CLI_CAUSE_CPU_MISSING;
        case MC_RUN_CAUSE_NO_TARGET:
        case MC_RUN_CAUSE_NO_ANSWER:
            return CLI_CAUSE_NO_ANSWER;
        case MC_RUN_CAUSE_ABORTED:
            return CLI_CAUSE_INTERRUPT;
        // A run cause not listed above counts as a failure of the run itself.
        default:
            return CLI_CAUSE_RUN;
    }
}

const char* CliExitClassText(int exitClass) {
    switch (exitClass) {
        case CLI_EXIT_OK:
            return "ok";
        case CLI_EXIT_USAGE:
            return "usage";
        case CLI_EXIT_NO_CONNECTION:
            return "no-connection";
        case CLI_EXIT_FILE_REFUSED:
            return "file-refused";
        case CLI_EXIT_INTERRUPTED:
            return "interrupted";
        case CLI_EXIT_RECORD:
            return "record-not-written";
        default:
            return "failed";
    }
}

CliOutcome CliRunOutcome(bool interrupted) {
    const McRunResultRecord& run = McycleRunResult();
    // Asked before success, so a run that finished although a signal came is still reported as
    // interrupted.
    if (interrupted || run.ubCause == MC_RUN_CAUSE_ABORTED) {
        return {CLI_CAUSE_INTERRUPT, "aborted by user"};
    }
    if (McycleRunSucceeded()) {
        return {};
    }
    const std::string why = run.chWhy;
    if (run.ubKind == MC_RUN_KIND_RESET) {
        // A reset the line left unanswered is a lost connection, one the CPU refused a failure.
        return {run.ubCause == MC_RUN_CAUSE_NO_ANSWER ? CLI_CAUSE_NO_ANSWER : CLI_CAUSE_RESET,
                "reset failed" + (why.empty() ? "" : ": " + why)};
    }
    // An empty reason in the record is replaced, so a failed outcome has text to show.
    return {CliCauseOfRefusal(run.ubCause), why.empty() ? "the run failed" : why};
}
