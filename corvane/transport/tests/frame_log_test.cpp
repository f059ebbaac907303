// frame_log_test.cpp - the frame log over the fake device: what CORVANE_LOG writes, and that
// with the log on, off or failing to open the device sees the same calls at the same virtual
// times and every call gives the same result. Each case runs in a process of its own, since
// the log reads CORVANE_LOG once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "corvane/testing/fake_device.h"
#include "corvane/testing/frames.h"
#include "corvane/testing/fresh_process.h"
#include "corvane/transport/transport.h"

namespace fake = corvane::fake;
using corvane::testing::expectInFreshProcess;
using corvane::testing::rfAnswer;
using corvane::testing::rfRequest;

namespace {

// Power, port, three exchanges (a good answer, one with a bad check byte, none at all), a
// write the port refuses, the closing. The notes put results and virtual times among the
// device's events.
void scenario() {
    std::uint8_t answer[kAnswerSize] = {};
    auto note = [](const char* what, long value) {
        fake::note(std::string(what) + " " + std::to_string(value) + " at " +
                   std::to_string(fake::now()));
    };
    Mio_setLine(1, 1);
    note("open", ModulePort_open(4, 115200));
    fake::answerNextWrite({{3, rfAnswer(0x02, 0x00, {0x43, 0x56})}});
    note("version", RfModule_transceive(4, 0x02, nullptr, 0, answer));
    fake::Bytes bad = rfAnswer(0x02, 0x00, {0x43});
    bad[bad.size() - 2] ^= 0xFF;
    fake::answerNextWrite({{2, bad}});
    note("bad check byte", RfModule_transceive(4, 0x02, nullptr, 0, answer));
    const std::uint8_t mode = 0x41;
    note("silent", RfModule_transceive(4, 0x11, &mode, 1, answer));
    fake::setWriteResult(0);
    note("refused", RfModule_transceive(4, 0x02, nullptr, 0, answer));
    fake::setWriteResult(std::nullopt);
    Mio_setLine(1, 0);
    ModulePort_close(4);
}

// What the device sees, and when: the same whether the log is on or not.
const std::vector<std::string> kEvents = {
    "mio 04 00",
    "mio 0A 01 F2",
    "open COM4",
    "config 115200",
    "# open 1 at 0",
    "write A5 02 03 02 01 03",
    "# version 9 at 13",
    "write A5 02 03 02 01 03",
    "# bad check byte -2 at 25",
    "write A5 02 04 11 41 54 03",
    "# silent -1 at 1025",
    "write nothing",
    "# refused 0 at 1025",
    "mio 0A 01 F0",
    "close COM4",
};

// The log's lines for the scenario, each after its time column.
const std::vector<std::string> kLogLines = {
    "MIO1 record 04 00",
    "MIO1 record 0A 01 F2",
    "COM4 open   115200 baud",
    "COM4 frame  A5 02 03 02 01 03",
    "COM4 answer A5 02 06 02 00 43 56 11 03  result 9",
    "COM4 frame  A5 02 03 02 01 03",
    "COM4 answer A5 02 05 02 00 43 BB 03  result -2",
    "COM4 frame  A5 02 04 11 41 54 03",
    "COM4 answer (nothing)  result -1",
    "COM4 frame  A5 02 03 02 01 03  (not written)",
    "MIO1 record 0A 01 F0",
    "COM4 close",
};

// In the build tree, named after the test: the re-executed child must find the same name, and
// other builds on the machine must not.
std::string tempPath(const char* name) {
    return std::string(CORVANE_TEST_OUTPUT_DIR) + "/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name;
}

std::vector<std::string> logLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    // "corvane      12.345 ms  " ahead of each line
    const std::regex head(R"(^corvane +[0-9]+\.[0-9]{3} ms  )");
    while (std::getline(in, line)) {
        std::smatch m;
        lines.push_back(std::regex_search(line, m, head) ? m.suffix().str() : "BAD: " + line);
    }
    return lines;
}

TEST(FrameLog, OffByDefaultChangesNothing) {
    expectInFreshProcess(
        [] {
            ::unsetenv("CORVANE_LOG");
            scenario();
        },
        kEvents);
}

TEST(FrameLog, EmptySettingIsOff) {
    expectInFreshProcess(
        [] {
            ::setenv("CORVANE_LOG", "", 1);
            scenario();
        },
        kEvents);
}

TEST(FrameLog, FileGetsEveryRecordFrameAndAnswer) {
    const std::string path = tempPath("file.log");
    std::remove(path.c_str());
    expectInFreshProcess(
        [&] {
            ::setenv("CORVANE_LOG", path.c_str(), 1);
            scenario();
        },
        kEvents);
    EXPECT_EQ(logLines(path), kLogLines);
    std::remove(path.c_str());
}

// The child that runs the scenario starts this test again, so the file is prepared before the
// one death test and looked at after it.
TEST(FrameLog, AppendsToAnExistingFile) {
    const std::string path = tempPath("file.log");
    std::ofstream(path, std::ios::trunc) << "corvane      0.000 ms  an earlier line\n";
    expectInFreshProcess(
        [&] {
            ::setenv("CORVANE_LOG", path.c_str(), 1);
            Mio_setLine(1, 1);
        },
        {"mio 04 00", "mio 0A 01 F2"});
    EXPECT_EQ(logLines(path), (std::vector<std::string>{"an earlier line", "MIO1 record 04 00",
                                                        "MIO1 record 0A 01 F2"}));
    std::remove(path.c_str());
}

// The scenario with CORVANE_LOG set to `setting`, in a fresh process whose standard error must
// match `stderrPattern`; the device must see what it sees without a log.
void expectScenarioWithLog(const char* setting, const char* stderrPattern) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fake::reset();
            ::setenv("CORVANE_LOG", setting, 1);
            scenario();
            std::_Exit(fake::events() == kEvents ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), stderrPattern);
}

TEST(FrameLog, StandardError) {
    expectScenarioWithLog(
        "stderr",
        "COM4 frame  A5 02 03 02 01 03\n.*COM4 answer A5 02 06 02 00 43 56 11 03  result 9\n");
}

TEST(FrameLog, AFileThatCannotBeOpenedLeavesTheLogOff) {
    expectScenarioWithLog("/nonexistent-corvane-dir/frames.log",
                          "corvane: CORVANE_LOG: cannot open /nonexistent-corvane-dir/frames.log");
}

}  // namespace
