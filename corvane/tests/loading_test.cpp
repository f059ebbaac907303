// loading_test.cpp - a freshly loaded library starts from its initial transport state. Each
// case loads libcorvane.so into a new child process, with the device directory pointing at a
// FIFO that stands in for the multi-I/O node, and reads back what the driver was sent.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

enum ChildFailure : int {
    kLoadFailed = 10,
    kSymbolMissing,
    kSampleVariableNotZero,
    kSampleFunctionWrong,
};

// In the child: load, check the sample exports, then switch what the first family would.
[[noreturn]] void childRun(const std::string& dir) {
    ::setenv("CORVANE_DEVICE_DIR", dir.c_str(), 1);
    void* lib = ::dlopen(CORVANE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        ::_exit(kLoadFailed);
    }
    auto* control = reinterpret_cast<void (*)(std::uint8_t, std::uint8_t)>(
        ::dlsym(lib, "SerialPortControl_Ex"));
    auto* route = reinterpret_cast<void (*)(std::uint8_t)>(::dlsym(lib, "SerialPortSwitch_Ex"));
    auto* variable = static_cast<const std::int32_t*>(::dlsym(lib, "nCorvane"));
    auto* function = reinterpret_cast<std::int32_t (*)()>(::dlsym(lib, "_Z9fnCorvanev"));
    if (control == nullptr || route == nullptr || variable == nullptr || function == nullptr) {
        ::_exit(kSymbolMissing);
    }
    if (*variable != 0) {
        ::_exit(kSampleVariableNotZero);
    }
    if (function() != 42) {
        ::_exit(kSampleFunctionWrong);
    }
    control(4, 1);
    control(8, 1);
    route(0);
    ::_exit(0);
}

class FreshLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/corvane-load-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(::mkfifo((dir_ + "/MIO1").c_str(), 0600), 0);
        // The reader must exist before the library opens the node, or its open fails.
        reader_ = ::open((dir_ + "/MIO1").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader_, 0);
    }
    void TearDown() override {
        if (reader_ >= 0) {
            ::close(reader_);
        }
        ::unlink((dir_ + "/MIO1").c_str());
        ::rmdir(dir_.c_str());
    }

    // Runs one child to its end; its exit status, and the records it sent.
    int runChild(Bytes& records) {
        pid_t pid = ::fork();
        if (pid == 0) {
            childRun(dir_);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        std::uint8_t buffer[256];
        ssize_t n;
        while ((n = ::read(reader_, buffer, sizeof buffer)) > 0) {
            records.insert(records.end(), buffer, buffer + n);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
    int reader_ = -1;
};

TEST_F(FreshLoadTest, EveryProcessStartsWithTheInitialMaskAndSendsCodeFourFirst) {
    const Bytes expected = {0x04, 0x00, 0x0A, 0x01, 0xF0, 0x08, 0x01, 0xF1, 0x06, 0x01, 0x00};
    for (int process = 0; process < 2; ++process) {
        Bytes records;
        ASSERT_EQ(runChild(records), 0) << "process " << process;
        EXPECT_EQ(records, expected) << "process " << process;
    }
}

}  // namespace
