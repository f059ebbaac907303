// The library's boundary against the simulator: one family at a time, modules that are not
// powered or not routed, the port at another speed, and the simulator's own device nodes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

const char kCode[] = "4006381333931";

class BoundaryE2e : public E2eTest {
protected:
    // A REQA whose answer should have come; the result and whether the module heard it.
    std::int32_t request() { return lib().RF_ISO14443A_request(0, response_); }
    std::int32_t timedRequest() {
        auto begin = std::chrono::steady_clock::now();
        std::int32_t r = request();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, kHangBound);
        return r;
    }
    std::size_t count(const std::string& text) const {
        std::string log = sim_.log();
        std::size_t n = 0;
        for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) {
            ++n;
        }
        return n;
    }
    std::uint8_t response_[252];
    std::uint8_t scan_[25500];
};

TEST_F(BoundaryE2e, SimulatorCreatesAndRemovesItsNodes) {
    struct Case {
        const char* what;
        int (Simulator::*end)();
    } cases[] = {
        {"SIGTERM", &Simulator::stop},
        {"parent gone", &Simulator::abandon},
    };
    for (const auto& k : cases) {
        Simulator sim;
        ASSERT_TRUE(sim.start({{}, ""})) << k.what;
        std::string com4 = sim.deviceDir() + "/COM4", mio1 = sim.deviceDir() + "/MIO1";
        struct stat st {};
        ASSERT_EQ(::lstat(com4.c_str(), &st), 0) << k.what;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << k.what;
        ASSERT_EQ(::stat(com4.c_str(), &st), 0) << k.what;
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << k.what << ": COM4 leads to the pty's slave";
        ASSERT_EQ(::stat(mio1.c_str(), &st), 0) << k.what;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << k.what;

        // The library closing and reopening COM4 again and again never hangs the line up.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(lib().RF_ISO14443A_init(), 1) << k.what;
            EXPECT_EQ(request(), 0x01) << k.what << ": empty field, but the module answers";
            lib().RF_ISO14443A_free();
        }
        int status = (sim.*k.end)();
        ASSERT_TRUE(WIFEXITED(status)) << k.what;
        EXPECT_EQ(WEXITSTATUS(status), 0) << k.what;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(com4))) << k.what;
        EXPECT_FALSE(std::filesystem::exists(mio1)) << k.what;
        EXPECT_FALSE(std::filesystem::exists(sim.deviceDir())) << k.what;
    }
}

TEST_F(BoundaryE2e, MalformedDriverRecordsAreSkipped) {
    startSimulator({{"classic1k.card"}, ""});
    {
        // Another writer on the driver node sends records that mean nothing.
        int fd = ::open((sim_.deviceDir() + "/MIO1").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::uint8_t junk[] = {0x09, 0x06, 0x05, 0x01, 0x06, 0x01, 0x07, 0x04, 0x01, 0x00};
        ASSERT_EQ(::write(fd, junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
        ::close(fd);
    }
    ASSERT_EQ(lib().RF_ISO14443A_init(), 1);
    EXPECT_EQ(request(), 0) << "the simulator still serves";
    EXPECT_GE(count("skipped"), 3u);
}

TEST_F(BoundaryE2e, SecondFamilyTakesThePortAway) {
    startSimulator({{"classic1k.card"}, kCode});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    ASSERT_EQ(request(), 0);

    // The barcode engine's opening re-routes the UART and reopens COM4 at 9600.
    ASSERT_EQ(c.Barcode1D_init(), 1);
    EXPECT_EQ(timedRequest(), -2);
    EXPECT_EQ(count("not heard: route 2"), 1u) << "the request went to the barcode route";

    // Opening the card module again gives it the port back.
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    EXPECT_EQ(request(), 0);
    // Any family's closing closes COM4 for all: the next command fails without sending.
    c.EM125k_free();
    std::size_t sent = count("COM4>");
    EXPECT_EQ(request(), -2);
    EXPECT_EQ(count("COM4>"), sent) << "nothing written with the port closed";
}

// Runs the command-line tool with `arguments` (its output dropped) and returns its exit status,
// or -1 when it did not start or had to be killed after kHangBound.
int runTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = CORVANE_CLI_FILE;
    argv.push_back(program.data());
    std::vector<std::string> args = arguments;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A second program that finds COM4 taken (it is exclusive) must leave alone the module that the
// first one powered and routed: neither its opening nor its closing may switch a line.
TEST_F(BoundaryE2e, ProgramWithoutThePortLeavesTheModulePowered) {
    startSimulator({{"classic1k.card"}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    ASSERT_EQ(request(), 0);
    const std::size_t records = count("MIO1  ");

    for (const char* subcommand : {"scan", "version"}) {
        EXPECT_EQ(runTool({subcommand}), 2) << subcommand << ": the device is not available";
    }
    EXPECT_EQ(request(), 0) << "the module lost its power or its route";
    EXPECT_EQ(count("MIO1  "), records) << "the other program wrote driver records:\n"
                                        << sim_.log();
}

TEST_F(BoundaryE2e, ModuleNotPoweredOrNotRoutedStaysSilent) {
    struct Case {
        const char* what;
        std::function<void(const Corvane&)> breakIt, mendIt;
        const char* why;
    } cases[] = {
        {"line 1 off", [](const Corvane& c) { c.SerialPortControl_Ex(1, 0); },
         [](const Corvane& c) { c.SerialPortControl_Ex(1, 1); }, "card module unpowered"},
        {"route 2", [](const Corvane& c) { c.SerialPortSwitch_Ex(2); },
         [](const Corvane& c) { c.SerialPortSwitch_Ex(0); }, "not heard: route 2"},
        {"route 1", [](const Corvane& c) { c.SerialPortSwitch_Ex(1); },
         [](const Corvane& c) { c.SerialPortSwitch_Ex(0); }, "no module of ours on this route"},
    };
    startSimulator({{"classic1k.card"}, ""});
    ASSERT_EQ(lib().RF_ISO14443A_init(), 1);
    for (const auto& k : cases) {
        k.breakIt(lib());
        EXPECT_EQ(timedRequest(), -2) << k.what;
        EXPECT_EQ(count(k.why), 1u) << k.what;
        k.mendIt(lib());
        EXPECT_EQ(request(), 0) << k.what << ", mended";
    }
}

TEST_F(BoundaryE2e, UnpoweredBarcodeEngineGivesAnEmptyScan) {
    startSimulator({{}, kCode});
    const auto& c = lib();
    ASSERT_EQ(c.Barcode1D_init(), 1);
    c.SerialPortControl_Ex(8, 0);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Barcode1D_scan(scan_), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kHangBound);
    EXPECT_EQ(count("no engine hears it"), 1u);
    c.SerialPortControl_Ex(8, 1);
    EXPECT_EQ(c.Barcode1D_scan(scan_), 14);
    c.Barcode1D_free();
}

TEST_F(BoundaryE2e, ReopeningAtAnotherSpeed) {
    startSimulator({{"classic1k.card"}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    // 14400 and 28800 go through the kernel's arbitrary-rate interface; the simulator reads
    // the exact figure back, so the log names it.
    for (std::int32_t speed : {57600, 14400, 28800}) {
        ASSERT_EQ(c.SerialPortSetBaudRate_Ex(speed), 1) << speed;
        EXPECT_EQ(timedRequest(), -2) << speed;
        EXPECT_EQ(count(", " + std::to_string(speed) + " baud: card module talks at 115200"), 1u)
            << speed;
    }
    ASSERT_EQ(c.SerialPortSetBaudRate_Ex(115200), 1);
    EXPECT_EQ(request(), 0);

    // Mode 1 routes to the barcode engines at 9600, mode 0 back to the card module at 115200.
    ASSERT_EQ(c.SerialPortFunctionSwitch_Ex(1), 1);
    EXPECT_EQ(timedRequest(), -2);
    ASSERT_EQ(c.SerialPortFunctionSwitch_Ex(0), 1);
    EXPECT_EQ(request(), 0);
}

}  // namespace
}  // namespace e2e
