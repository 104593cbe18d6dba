#pragma once
// Runs the built programs (tessaron-cli, tessaron-sim, tessaron-mkfw) for end-to-end tests.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A built program by name, or any program by its absolute path.
inline std::string ProgramPath(const std::string& name) {
    if (name.rfind('/', 0) == 0) {
        return name;
    }
    const char* dir = std::getenv("TESSARON_BIN_DIR");
    return std::string(dir != nullptr ? dir : TESSARON_BIN_DIR) + "/" + name;
}

// Starts a built program with stdout and stderr going to `out`; returns its process id.
inline pid_t ProgramStart(const std::string& name, const std::vector<std::string>& args, int out) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(out, 2);
        std::vector<std::string> all{ProgramPath(name)};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

struct ProgramResult {
    int exitCode = -1;
    std::string output;
};

inline std::string ProgramReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program to its end with stdout and stderr captured; killed after timeoutSeconds. Once
// its output holds `waitFor` (when given), it is sent `signals` SIGINTs; the time from the last
// one to its end goes to `afterSignal` when given.
inline ProgramResult RunProgramInterrupted(const std::string& name, const std::vector<std::string>& args,
                                           int timeoutSeconds, const std::string& waitFor, int signals,
                                           std::chrono::steady_clock::duration* afterSignal = nullptr) {
    char outPath[] = "/tmp/tessaron-out-XXXXXX";
    const int out = mkstemp(outPath);
    const pid_t pid = ProgramStart(name, args, out);
    close(out);
    ProgramResult result;
    int status = 0;
    bool sent = waitFor.empty();
    std::chrono::steady_clock::time_point signalled;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.output = "(killed after time-out)\n";
            break;
        }
        if (!sent && ProgramReadText(outPath).find(waitFor) != std::string::npos) {
            for (int i = 0; i < signals; ++i) {
                if (i > 0) {
                    // Two signals sent at once may arrive as one.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                kill(pid, SIGINT);
            }
            signalled = std::chrono::steady_clock::now();
            sent = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (afterSignal != nullptr && !waitFor.empty() && sent) {
        *afterSignal = std::chrono::steady_clock::now() - signalled;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.output += ProgramReadText(outPath);
    unlink(outPath);
    return result;
}

inline ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                                int timeoutSeconds) {
    return RunProgramInterrupted(name, args, timeoutSeconds, "", 0);
}

// tessaron-sim serving on a pseudo-terminal until the object goes away.
class SimProgram {
public:
    explicit SimProgram(const std::vector<std::string>& args) : SimProgram("tessaron-sim", args, 5) {}
    // Another build of the simulator (`program` as ProgramPath takes it), given `waitSeconds` to
    // name its device.
    SimProgram(const std::string& program, const std::vector<std::string>& args, int waitSeconds) {
        char outPath[] = "/tmp/tessaron-sim-XXXXXX";
        const int out = mkstemp(outPath);
        outPath_ = outPath;
        pid_ = ProgramStart(program, args, out);
        close(out);
        // The first line on its standard output is the device to open, or "udp ADDRESS:PORT" for a
        // gateway; lines on its error output (--preload reports) may come before it.
        for (int i = 0; i < waitSeconds * 40 && device_.empty(); ++i) {
            std::ifstream in(outPath_);
            std::string line;
            while (device_.empty() && std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();  // a Windows build's line end
                }
                if (line.rfind("/dev/", 0) == 0) {
                    device_ = line;
                } else if (line.rfind("udp ", 0) == 0) {
                    device_ = line.substr(4);
                    port_ = device_.substr(device_.rfind(':') + 1);
                }
            }
            if (device_.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
    }
    ~SimProgram() {
        Stop();
        unlink(outPath_.c_str());
    }
    // Stops the simulator and returns all it printed (with --dump, the state of every CPU).
    std::string Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        std::ifstream in(outPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    const std::string& Device() const { return device_; }
    // The gateway's UDP port, for a node served with --udp.
    const std::string& Port() const { return port_; }

private:
    pid_t pid_ = -1;
    std::string outPath_;
    std::string device_;
    std::string port_;
};

// Builds the demo container (three application images) with tessaron-mkfw into dir.
inline std::string MakeDemoContainer(const std::string& dir, const std::string& version = "281-3") {
    const std::string script = std::string(TESSARON_SOURCE_DIR) + "/scripts/make-demo-files.sh";
    const std::string command =
        script + " " + ProgramPath("tessaron-mkfw") + " " + dir + " " + version + " >/dev/null";
    return std::system(command.c_str()) == 0 ? dir + "/demo.fct" : std::string();
}
