// simulator_process.cpp - simulator_process.h on POSIX processes and pipes.
#include "corvane/testing/simulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace corvane::testing {

namespace {
constexpr int kStartTimeoutMs = 20000;  // sanitized builds start slowly on a busy machine
}

bool SimulatorProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                             std::string& error) {
    char tmpl[] = "/tmp/corvane-sim-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        error = "mkdtemp failed";
        return false;
    }
    root_ = tmpl;
    deviceDir_ = root_ + "/dev";
    const std::string logFile = root_ + "/sim.log";

    std::vector<std::string> args = {program, "--device-dir", deviceDir_, "--log", "--stop-on-eof"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    stdoutPipe_ = out[0];
    stdinPipe_ = in[1];
    if (rc != 0) {
        pid_ = -1;
        error = "cannot start " + program;
        return false;
    }

    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{stdoutPipe_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            error = "the simulator did not come up: " + log();
            return false;
        }
        char buf[256];
        const ssize_t n = ::read(stdoutPipe_, buf, sizeof buf);
        if (n <= 0) {
            error = "the simulator ended: " + log();
            return false;
        }
        line.append(buf, static_cast<std::size_t>(n));
    }
    if (line != "export CORVANE_DEVICE_DIR=" + deviceDir_ + "\n") {
        error = "unexpected first line: " + line;
        return false;
    }
    ::setenv("CORVANE_DEVICE_DIR", deviceDir_.c_str(), 1);
    return true;
}

int SimulatorProcess::reap(bool terminate) {
    int status = -1;
    if (pid_ > 0) {
        if (terminate) {
            ::kill(pid_, SIGTERM);
        } else if (stdinPipe_ >= 0) {
            ::close(stdinPipe_);
            stdinPipe_ = -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (done == 0) {
            endedByItself_ = false;
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status = -1;
        }
        pid_ = -1;
    }
    for (int* fd : {&stdoutPipe_, &stdinPipe_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    return status;
}

bool SimulatorProcess::command(const std::string& line) {
    if (stdinPipe_ < 0) {
        return false;
    }
    const std::string text = line + "\n";
    return ::write(stdinPipe_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int SimulatorProcess::stop() {
    return reap(true);
}

int SimulatorProcess::abandon() {
    return reap(false);
}

SimulatorProcess::~SimulatorProcess() {
    stop();
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ::unsetenv("CORVANE_DEVICE_DIR");
}

std::string SimulatorProcess::log() const {
    std::ifstream in(root_ + "/sim.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace corvane::testing
