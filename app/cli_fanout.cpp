#include "cli_fanout.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli_child.h"
#include "cli_exit.h"
#include "cli_fanout_status.h"
#include "cli_line_prefix.h"
#include "cli_node_runs.h"

namespace {

constexpr int CLI_FANOUT_POLL_MS = 200;

volatile std::sig_atomic_t gCliFanoutSignals = 0;
volatile std::sig_atomic_t gCliFanoutSignal = SIGINT;

struct CliChildProcess {
    size_t run = 0;
    pid_t pid = -1;
    int fd[2] = {-1, -1};  // the child's stdout and stderr, read ends
    CliLinePrefixer text[2];
    std::string recordPath;
};

void CliFanoutOnSignal(int signal) {
    gCliFanoutSignal = signal;
    gCliFanoutSignals = gCliFanoutSignals + 1;
}

// No SA_RESTART: a signal wakes the poll at once.
void CliFanoutCatchSignals() {
    struct sigaction action {};
    action.sa_handler = CliFanoutOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void CliFanoutWrite(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

std::string CliFanoutTempRecord() {
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tessaron-cli-run-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return "";
    }
    close(fd);
    return path;
}

std::string CliFanoutReadRecord(const std::string& path) {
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

// Starts the child for one run, its stdout and stderr on pipes of their own. It gets a process
// group of its own, so a Ctrl-C on the terminal reaches it once, passed on by the front end.
bool CliFanoutSpawn(CliChildProcess& child, const std::string& program,
                    const std::vector<std::string>& args) {
    int pipes[2][2];
    if (pipe2(pipes[0], O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(pipes[1], O_CLOEXEC) != 0) {
        close(pipes[0][0]);
        close(pipes[0][1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int failed = posix_spawn(&child.pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipes[0][1]);
    close(pipes[1][1]);
    child.fd[0] = pipes[0][0];
    child.fd[1] = pipes[1][0];
    if (failed != 0) {
        close(child.fd[0]);
        close(child.fd[1]);
        child.fd[0] = child.fd[1] = -1;
        child.pid = -1;
        return false;
    }
    return true;
}

// Passes on what one of the child's outputs has; at its end, the last piece and closes it.
void CliFanoutPass(CliChildProcess& child, int which) {
    char buffer[4096];
    const ssize_t n = read(child.fd[which], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
        return;
    }
    const int out = which == 0 ? STDOUT_FILENO : STDERR_FILENO;
    if (n > 0) {
        CliFanoutWrite(out, CliPrefixTake(child.text[which], buffer, static_cast<size_t>(n)));
        return;
    }
    CliFanoutWrite(out, CliPrefixRest(child.text[which]));
    close(child.fd[which]);
    child.fd[which] = -1;
}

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
        while (!children_.empty()) {
            if (gCliFanoutSignals >= 2) {
                return KillAll();
            }
            if (gCliFanoutSignals == 1 && !interrupted_) {
                interrupted_ = true;
                for (const CliChildProcess& child : children_) {
                    kill(child.pid, gCliFanoutSignal);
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
        std::fflush(stdout);
        if (json_) {
            for (const CliNodeRun& run : runs_) {
                if (!run.record.empty()) {
                    CliFanoutWrite(STDOUT_FILENO, run.record + (run.record.back() == '\n' ? "" : "\n"));
                }
            }
        } else {
            CliFanoutWrite(STDOUT_FILENO, "\nNode runs:\n" + CliNodeRunTable(runs_, interrupted_));
        }
        return CliWorstClass(classes);
    }

private:
    // Starts the line's next node run; one that cannot be started counts as failed.
    void StartNext(size_t line) {
        while (!interrupted_) {
            size_t index = 0;
            if (!FindNext(line, index)) {
                return;
            }
            CliChildProcess child;
            child.run = index;
            child.text[0].prefix = child.text[1].prefix = plans_[index].where;
            child.recordPath = CliFanoutTempRecord();
            const std::vector<std::string> args = child.recordPath.empty()
                                                      ? plans_[index].args
                                                      : CliChildWithRecord(plans_[index], child.recordPath);
            runs_[index].started = true;
            startedAt_[index] = std::chrono::steady_clock::now();
            if (CliFanoutSpawn(child, program_, args)) {
                children_.push_back(child);
                return;
            }
            std::fprintf(stderr, "tessaron-cli: %scannot start: %s\n", plans_[index].where.c_str(),
                         std::strerror(errno));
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
        std::vector<pollfd> fds;
        for (const CliChildProcess& child : children_) {
            for (const int fd : child.fd) {
                if (fd >= 0) {
                    fds.push_back({fd, POLLIN, 0});
                }
            }
        }
        if (poll(fds.data(), fds.size(), CLI_FANOUT_POLL_MS) <= 0) {
            return;
        }
        ClearStatus();
        for (CliChildProcess& child : children_) {
            for (int which = 0; which < 2; ++which) {
                for (const pollfd& p : fds) {
                    if (p.fd == child.fd[which] && p.revents != 0) {
                        CliFanoutPass(child, which);
                        break;
                    }
                }
            }
        }
        for (size_t i = 0; i < children_.size();) {
            if (children_[i].fd[0] >= 0 || children_[i].fd[1] >= 0) {
                ++i;
                continue;
            }
            const CliChildProcess child = children_[i];
            children_.erase(children_.begin() + static_cast<long>(i));
            Reap(child, 0);
            StartNext(plans_[child.run].line);
        }
    }

    // On a terminal, one line under the runs' output: each run's place and state. As with one
    // run's progress line, only when stdout and stderr are both a terminal.
    void ShowStatus() {
        if (!isatty(STDERR_FILENO) || !isatty(STDOUT_FILENO)) {
            return;
        }
        std::vector<int> seconds;
        for (size_t i = 0; i < runs_.size(); ++i) {
            seconds.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::steady_clock::now() - startedAt_[i])
                                                   .count()));
        }
        CliFanoutWrite(STDERR_FILENO, "\r" + CliFanoutStatusLine(runs_, seconds, 79) + "\033[K");
        statusShown_ = true;
    }
    void ClearStatus() {
        if (statusShown_) {
            CliFanoutWrite(STDERR_FILENO, "\r\033[K");
            statusShown_ = false;
        }
    }

    void Reap(const CliChildProcess& child, int options) {
        int status = 0;
        while (waitpid(child.pid, &status, options) < 0 && errno == EINTR) {
        }
        CliNodeRun& run = runs_[child.run];
        run.ended = true;
        run.exited = WIFEXITED(status);
        run.exitCode = run.exited ? WEXITSTATUS(status) : 0;
        run.signalNo = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        if (!child.recordPath.empty()) {
            run.record = CliFanoutReadRecord(child.recordPath);
            unlink(child.recordPath.c_str());
        }
    }

    // A second signal: the children are ended at once, and so is the call.
    int KillAll() {
        for (CliChildProcess& child : children_) {
            kill(child.pid, SIGKILL);
            Reap(child, 0);
            for (int& fd : child.fd) {
                if (fd >= 0) {
                    close(fd);
                }
            }
        }
        std::fprintf(stderr, "tessaron-cli: aborted by user\n");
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
    CliFanoutCatchSignals();
    CliFanout fanout(options, argc, argv);
    return fanout.Run();
}
