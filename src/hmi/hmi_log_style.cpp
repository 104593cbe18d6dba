/*
 * Picks a log line's drawing style by case-sensitive substring search through four tables, from
 * the final results of a run down to general error words.
 */
#include "hmi/hmi_log_style.h"

namespace {

// Looked for in this order; the first table with a pattern found in the line decides.
constexpr const char* HMI_RESULT_OK[] = {"FINISHED O.K."};
constexpr const char* HMI_RESULT_FAILED[] = {"NOT GOOD", "FW FLASH: abord!"};
constexpr const char* HMI_RESULT_STOPPED[] = {"STOPPED, NOT FINISHED", "aborted by user",
                                              "stopped by the operator"};
constexpr const char* HMI_ERROR[] = {
    "ERROR",    "Error",        "error",          "failed",    "refused",        "aborted",
    "abord",    "can't",        "cannot",         "corrupt",   "did not answer", "no connection",
    "mismatch", "incompatible", "Unknown device", "not found",
};

template <std::size_t N>
bool HmiLineHasAny(const std::string& line, const char* const (&patterns)[N]) {
    for (const char* pattern : patterns) {
        if (line.find(pattern) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

UiLineStyle HmiLogLineStyle(const std::string& line) {
    if (HmiLineHasAny(line, HMI_RESULT_OK)) {
        return UI_LINE_RESULT_OK;
    }
    // Tested before the error table because "aborted by user" also contains "aborted" and would
    // otherwise be drawn as a plain error.
    if (HmiLineHasAny(line, HMI_RESULT_STOPPED)) {
        return UI_LINE_RESULT_STOPPED;
    }
    // "FW FLASH: abord!" also contains "abord" from the error table, so this test has to come
    // before that one.
    if (HmiLineHasAny(line, HMI_RESULT_FAILED)) {
        return UI_LINE_RESULT_FAILED;
    }
    if (HmiLineHasAny(line, HMI_ERROR)) {
        return UI_LINE_ERROR;
    }
    return UI_LINE_NORMAL;
}
