#include "harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {
constexpr int kStartTimeoutMs = 20000;  // sanitized builds start slowly on a busy machine
}

::testing::AssertionResult Simulator::start(const Options& options) {
    char tmpl[] = "/tmp/corvane-e2e-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        return ::testing::AssertionFailure() << "mkdtemp failed";
    }
    root_ = tmpl;
    deviceDir_ = root_ + "/dev";
    std::string logFile = root_ + "/sim.log";

    std::vector<std::string> args = {CORVANE_SIM_FILE, "--device-dir", deviceDir_, "--log",
                                     "--stop-on-eof"};
    for (const auto& c : options.cards) {
        args.push_back("--card");
        args.push_back(std::string(CORVANE_SIM_CARDS) + "/" + c);
    }
    if (!options.barcode.empty()) {
        args.push_back("--barcode");
        args.push_back(options.barcode);
    }
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int fds[2], in[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return ::testing::AssertionFailure() << "pipe failed";
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return ::testing::AssertionFailure() << "pipe failed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ::close(in[0]);
    stdoutPipe_ = fds[0];
    stdinPipe_ = in[1];
    if (rc != 0) {
        pid_ = -1;
        return ::testing::AssertionFailure() << "cannot start " << argv[0];
    }

    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{stdoutPipe_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return ::testing::AssertionFailure() << "the simulator did not come up: " << log();
        }
        char buf[256];
        ssize_t n = ::read(stdoutPipe_, buf, sizeof buf);
        if (n <= 0) {
            return ::testing::AssertionFailure() << "the simulator ended: " << log();
        }
        line.append(buf, static_cast<std::size_t>(n));
    }
    const std::string want = "export CORVANE_DEVICE_DIR=" + deviceDir_ + "\n";
    if (line != want) {
        return ::testing::AssertionFailure() << "unexpected first line: " << line;
    }
    ::setenv("CORVANE_DEVICE_DIR", deviceDir_.c_str(), 1);
    return ::testing::AssertionSuccess();
}

int Simulator::reap(bool terminate) {
    int status = -1;
    if (pid_ > 0) {
        if (terminate) {
            ::kill(pid_, SIGTERM);
        } else if (stdinPipe_ >= 0) {
            ::close(stdinPipe_);
            stdinPipe_ = -1;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (done == 0) {
            ADD_FAILURE() << "the simulator did not end";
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

int Simulator::stop() {
    return reap(true);
}

int Simulator::abandon() {
    return reap(false);
}

Simulator::~Simulator() {
    stop();
    if (!root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ::unsetenv("CORVANE_DEVICE_DIR");
}

std::string Simulator::log() const {
    std::ifstream in(root_ + "/sim.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Simulator::logWith(const std::string& text) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string s = log();
    while (s.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = log();
    }
    return s;
}

const Corvane& corvane() {
    static const Corvane loaded = [] {
        Corvane c;
        void* lib = ::dlopen(CORVANE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            c.error = std::string("dlopen: ") + ::dlerror();
            return c;
        }
#define CORVANE_E2E_LOOKUP(name)                                                       \
    c.name = reinterpret_cast<decltype(c.name)>(::dlsym(lib, #name));                  \
    if (c.name == nullptr) {                                                           \
        c.error += std::string(c.error.empty() ? "missing exports:" : "") + " " #name; \
    }
        CORVANE_E2E_FUNCTIONS(CORVANE_E2E_LOOKUP)
#undef CORVANE_E2E_LOOKUP
        return c;
    }();
    return loaded;
}

void E2eTest::SetUp() {
    ASSERT_EQ(corvane().error, "");
}

void E2eTest::startSimulator(const Simulator::Options& options) {
    ASSERT_TRUE(sim_.start(options));
}

void E2eTest::TearDown() {
    if (!corvane().error.empty()) {
        return;
    }
    // Every family's closing: the port closed, the power lines off.
    lib().Barcode2D_free();
    lib().Barcode1D_free();
    lib().RF_ISO14443A_free();
    if (HasFailure()) {
        std::printf("simulator log:\n%s\n", sim_.log().c_str());
    }
}

Bytes responseData(const std::uint8_t* response) {
    return Bytes(response + 1, response + 1 + response[0]);
}

std::string hex(const Bytes& bytes) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty()) {
        s.pop_back();
    }
    return s;
}

}  // namespace e2e
