/*
 * Starts one child process for each planned node run, passes on the children's output and combines
 * their results into one exit class. The constructor makes the plans; Run starts the first node of
 * each line and then loops over waiting for output, reaping finished children and redrawing the
 * status. When a child is reaped, the next node of its line is started, so a line never has two
 * children at a time. A stop signal only changes two globals, and the loop acts on them. Each
 * child leaves its record in a temporary file, which is read and removed when the child is reaped.
 */
#include "cli_fanout.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_child.h"
#include "cli_exit.h"
#include "cli_fanout_status.h"
#include "cli_line_prefix.h"
#include "cli_node_runs.h"
#include "cli_session.h"
#include "platform/child_process.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_path.h"
#include "records/rec_path.h"

namespace {

constexpr int CLI_FANOUT_POLL_MS = 200;

// Raised by the stop callback and read by the loop in Run: one stop asks the children to end, two
// or more kill them.
volatile std::sig_atomic_t gCliFanoutSignals = 0;
volatile std::sig_atomic_t gCliFanoutSignal = PLATFORM_STOP_INTERRUPT;  // the kind of the first stop

// A child that is running now. Each output stream has its own prefixer, so half a line from stdout
// is never joined to one from stderr. With an empty recordPath the child runs without --report and
// leaves no record.
struct CliChildProcess {
    size_t run = 0;
    PlatformChildPtr process;
    CliLinePrefixer text[2];
    std::filesystem::path recordPath;
};

void CliFanoutOnSignal(int kind) {
    // The kind is stored before the count is raised, so a loop that sees the new count finds the
    // kind already set.
    gCliFanoutSignal = kind;
    gCliFanoutSignals = gCliFanoutSignals + 1;
}

// Gives the last line that is not empty. A file that cannot be opened or holds nothing gives an
// empty string, and Run then prints no record for that run.
std::string CliFanoutReadRecord(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

// Passes on what one of the child's outputs gave; at its end, the last piece.
void CliFanoutPass(CliChildProcess& child, const PlatformChildText& text) {
    const PlatformStream out = text.stream == PLATFORM_CHILD_OUT ? PLATFORM_STDOUT : PLATFORM_STDERR;
    CliLinePrefixer& prefixer = child.text[text.stream];
    PlatformConsoleWrite(out, text.ended ? CliPrefixRest(prefixer)
                                         : CliPrefixTake(prefixer, text.bytes.data(), text.bytes.size()));
}

// plans_, runs_ and startedAt_ share one index, which CliChildProcess::run holds too. They keep
// their size after the constructor, while children_ grows and shrinks, so a position in children_
// says nothing about the run.
class CliFanout {
public:
    CliFanout(const CliOptions& options, int argc, char** argv) : program_(argv[0]), json_(options.json) {
        plans_ = CliChildPlans(options, std::vector<std::string>(argv + 1, argv + argc));
        const std::vector<std::string>& lines = options.ports.empty() ? options.udps : options.ports;
        for (const CliChildPlan& plan : plans_) {
            CliNodeRun run;
            run.line = lines[plan.line];
            run.node = plan.node;
            runs_.push_back(run);
        }
        next_.assign(lines.size(), 0);
        startedAt_.resize(runs_.size());
    }

    int Run() {
        for (size_t line = 0; line < next_.size(); ++line) {
            StartNext(line);
        }
        // Serve starts a line's next run in the same pass that reaps the one before, so children_
        // is empty only when no line has a run left to start or an interrupt holds them back.
        while (!children_.empty()) {
            if (gCliFanoutSignals >= 2) {
                return KillAll();
            }
            // interrupted_ makes the stop request go out once and also keeps StartNext from
            // starting the nodes still waiting. The loop goes on, so the children's last output
            // and their records are still collected.
            if (gCliFanoutSignals == 1 && !interrupted_) {
                interrupted_ = true;
                for (CliChildProcess& child : children_) {
                    PlatformChildStop(*child.process, gCliFanoutSignal);
                }
            }
            Serve();
            ShowStatus();
        }
        ClearStatus();
        std::vector<int> classes;
        for (const CliNodeRun& run : runs_) {
            classes.push_back(CliNodeRunClass(run, interrupted_));
        }
        // Text still held in the stdout buffer goes out before the records or the table.
        std::fflush(stdout);
        if (json_) {
            for (const CliNodeRun& run : runs_) {
                if (!run.record.empty()) {
                    PlatformConsoleWrite(PLATFORM_STDOUT,
                                         run.record + (run.record.back() == '\n' ? "" : "\n"));
                }
            }
        } else {
            PlatformConsoleWrite(PLATFORM_STDOUT, "\nNode runs:\n" + CliNodeRunTable(runs_, interrupted_));
        }
        return CliWorstClass(classes);
    }

private:
    // Starts the line's next node run; one that cannot be started counts as failed.
    void StartNext(size_t line) {
        // Goes round again only after a failed start, so one node that cannot be started does not
        // hold up the others of its line.
        while (!interrupted_) {
            size_t index = 0;
            if (!FindNext(line, index)) {
                return;
            }
            CliChildProcess child;
            child.run = index;
            child.text[0].prefix = child.text[1].prefix = plans_[index].where;
            child.recordPath = PlatformMakeTempFile("tessaron-cli-run-");
            // The plan's arguments come without a program name, so it is put in front here.
            std::vector<std::string> args{program_};
            const std::vector<std::string> own =
                child.recordPath.empty() ? plans_[index].args
                                         : CliChildWithRecord(plans_[index], RecPathText(child.recordPath));
            args.insert(args.end(), own.begin(), own.end());
            runs_[index].started = true;
            startedAt_[index] = std::chrono::steady_clock::now();
            // The running program's own file: argv[0] may be a bare name found on the PATH.
            const std::filesystem::path self = PlatformProgramPath();
            std::string error;
            child.process = PlatformChildStart(self.empty() ? RecPath(program_) : self, args, error);
            if (child.process) {
                children_.push_back(std::move(child));
                return;
            }
            // No child will be reaped for this run, so its temporary file has to be removed here.
            if (!child.recordPath.empty()) {
                std::error_code ignored;
                std::filesystem::remove(child.recordPath, ignored);
            }
            std::fprintf(stderr, "tessaron-cli: %scannot start: %s\n", plans_[index].where.c_str(),
                         error.c_str());
            // Filled in as if a child had exited with the failure code, because Reap never sees
            // this run.
            runs_[index].ended = true;
            runs_[index].exited = true;
            runs_[index].exitCode = CLI_EXIT_FAILED;
        }
    }

    bool FindNext(size_t line, size_t& index) {
        size_t seen = 0;
        for (size_t i = 0; i < plans_.size(); ++i) {
            if (plans_[i].line == line && seen++ == next_[line]) {
                ++next_[line];
                index = i;
                return true;
            }
        }
        return false;
    }

    // One wait for output from any child; a child whose outputs have both ended is reaped.
    void Serve() {
        std::vector<PlatformChild*> processes;
        for (const CliChildProcess& child : children_) {
            processes.push_back(child.process.get());
        }
        const std::vector<PlatformChildText> texts = PlatformChildRead(processes, CLI_FANOUT_POLL_MS);
        // The status line has no line end, so it is wiped before output would be added to it.
        if (!texts.empty()) {
            ClearStatus();
        }
        for (const PlatformChildText& text : texts) {
            // text.child is a position in processes, which was built in the order of children_.
            // All texts must be passed on before the loop below removes a child.
            CliFanoutPass(children_[text.child], text);
        }
        for (size_t i = 0; i < children_.size();) {
            if (PlatformChildOutputOpen(*children_[i].process)) {
                ++i;
                continue;
            }
            // Moved out first, because the erase frees the slot and StartNext may make children_
            // reallocate. i stays as it is, since the following child has moved into this
            // position.
            CliChildProcess child = std::move(children_[i]);
            children_.erase(children_.begin() + static_cast<long>(i));
            Reap(child);
            StartNext(plans_[child.run].line);
        }
    }

    // On a terminal, one line under the runs' output: each run's place and state. As with one
    // run's progress line, only when stdout and stderr are both a terminal.
    void ShowStatus() {
        if (!PlatformIsTerminal(PLATFORM_STDERR) || !PlatformIsTerminal(PLATFORM_STDOUT)) {
            return;
        }
        std::vector<int> seconds;
        for (size_t i = 0; i < runs_.size(); ++i) {
            // For a run still waiting the start time is unset and this number means nothing;
            // CliFanoutStatusLine uses it only for runs that have started and not ended.
            seconds.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::steady_clock::now() - startedAt_[i])
                                                   .count()));
        }
        // \r goes back to the start of the line and \033[K wipes what a longer status left behind.
        // The width is limited because \r could not return to the start of a wrapped line.
        PlatformConsoleWrite(PLATFORM_STDERR, "\r" + CliFanoutStatusLine(runs_, seconds, 79) + "\033[K");
        statusShown_ = true;
    }
    void ClearStatus() {
        if (statusShown_) {
            PlatformConsoleWrite(PLATFORM_STDERR, "\r\033[K");
            statusShown_ = false;
        }
    }

    void Reap(CliChildProcess& child) {
        // The wait comes before the record is read, so the child has finished writing it.
        const PlatformChildEnd end = PlatformChildWait(*child.process);
        CliNodeRun& run = runs_[child.run];
        run.ended = true;
        run.exited = end.exited;
        run.exitCode = end.code;
        run.signalNo = end.signal;
        if (!child.recordPath.empty()) {
            run.record = CliFanoutReadRecord(child.recordPath);
            std::error_code ignored;
            std::filesystem::remove(child.recordPath, ignored);
        }
    }

    // A second signal: the children are ended at once, and so is the call.
    int KillAll() {
        for (CliChildProcess& child : children_) {
            // Killed before Reap, whose wait would otherwise last until the child ended by itself.
            // Reap also removes the record file; the table and the records are not printed on this
            // way out.
            PlatformChildKill(*child.process);
            Reap(child);
        }
        children_.clear();
        std::fprintf(stderr, "tessaron-cli: %s\n", CliStopWords(gCliFanoutSignal).c_str());
        return CLI_EXIT_INTERRUPTED;
    }

    std::string program_;
    std::vector<CliChildPlan> plans_;
    std::vector<CliNodeRun> runs_;
    std::vector<size_t> next_;  // per line: how many of its node runs were started
    std::vector<CliChildProcess> children_;
    std::vector<std::chrono::steady_clock::time_point> startedAt_;
    bool statusShown_ = false;
    bool interrupted_ = false;
    bool json_;  // the runs' records in place of the table
};

}  // namespace

int CliFanoutRun(const CliOptions& options, int argc, char** argv) {
    // Stops are caught before the first child is started, so one that comes during a start is
    // counted and handled by the loop.
    PlatformCatchStops(CliFanoutOnSignal, false);
    CliFanout fanout(options, argc, argv);
    return fanout.Run();
}
