#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"

struct PlatformChild {
    pid_t pid = -1;
    bool waited = false;
    int fd[2] = {-1, -1};  // read ends of the child's stdout and stderr
};

namespace {

void PlatformCloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// One read from an output that poll found ready; its end when it has nothing more.
bool PlatformChildTake(PlatformChild& child, size_t index, int stream,
                       std::vector<PlatformChildText>& texts) {
    char buffer[4096];
    const ssize_t n = read(child.fd[stream], buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return false;
    }
    PlatformChildText text;
    text.child = index;
    text.stream = stream;
    if (n > 0) {
        text.bytes.assign(buffer, static_cast<size_t>(n));
    } else {
        text.ended = true;
        PlatformCloseFd(child.fd[stream]);
    }
    texts.push_back(text);
    return true;
}

}  // namespace

void PlatformChildFree::operator()(PlatformChild* child) const {
    if (child->pid > 0 && !child->waited) {
        kill(child->pid, SIGKILL);
        PlatformChildWait(*child);
    }
    PlatformCloseFd(child->fd[0]);
    PlatformCloseFd(child->fd[1]);
    delete child;
}

PlatformChildPtr PlatformChildStart(const std::filesystem::path& program,
                                    const std::vector<std::string>& args, std::string& error) {
    int pipes[2][2];
    if (pipe2(pipes[0], O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (pipe2(pipes[1], O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(pipes[0][0]);
        close(pipes[0][1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[0][1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    PlatformChildPtr child(new PlatformChild);
    const int failed = posix_spawn(&child->pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipes[0][1]);
    close(pipes[1][1]);
    child->fd[0] = pipes[0][0];
    child->fd[1] = pipes[1][0];
    if (failed != 0) {
        error = std::strerror(failed);
        child->pid = -1;
        return nullptr;
    }
    return child;
}

std::vector<PlatformChildText> PlatformChildRead(const std::vector<PlatformChild*>& children, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const PlatformChild* child : children) {
        for (const int fd : child->fd) {
            if (fd >= 0) {
                fds.push_back({fd, POLLIN, 0});
            }
        }
    }
    std::vector<PlatformChildText> texts;
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0) {
        return texts;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        for (int stream = 0; stream < 2; ++stream) {
            for (const pollfd& p : fds) {
                if (p.fd == children[i]->fd[stream] && p.revents != 0) {
                    PlatformChildTake(*children[i], i, stream, texts);
                    break;
                }
            }
        }
    }
    return texts;
}

bool PlatformChildOutputOpen(const PlatformChild& child) {
    return child.fd[0] >= 0 || child.fd[1] >= 0;
}

void PlatformChildStop(PlatformChild& child, int kind) {
    if (child.pid > 0 && !child.waited) {
        kill(child.pid, kind == PLATFORM_STOP_INTERRUPT ? SIGINT : SIGTERM);
    }
}

void PlatformChildKill(PlatformChild& child) {
    if (child.pid > 0 && !child.waited) {
        kill(child.pid, SIGKILL);
    }
}

PlatformChildEnd PlatformChildWait(PlatformChild& child) {
    PlatformChildEnd end;
    if (child.pid <= 0 || child.waited) {
        return end;
    }
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.waited = true;
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : 0;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}
