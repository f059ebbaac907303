// device_win32_test.cpp - the Windows device layer under wine, with COM4 a pseudo-terminal
// whose far end is the peer of pty_peer_under_wine.py: it echoes what it gets 30 ms later and
// answers "?line" with the line's settings as the Linux side sees them ("115200 115200 8N1
// raw"). The driver's record file is a file of the test's own.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/device.h"
#include "corvane/transport/transport.h"

namespace device = corvane::device;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool underWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class Com4Test : public ::testing::Test {
protected:
    void SetUp() override {
        h_ = device::openSerial(4);
        ASSERT_NE(h_, device::kInvalidHandle) << "COM4 is not the peer's pseudo-terminal";
        ASSERT_TRUE(device::configureSerial(h_, 115200));
    }
    void TearDown() override { device::close(h_); }

    void send(const std::string& text) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        ASSERT_EQ(device::write(h_, bytes, static_cast<std::int32_t>(text.size())),
                  static_cast<std::int32_t>(text.size()));
    }

    // What arrives until `want` bytes are there or 2 s have passed.
    std::string receive(std::size_t want) {
        std::string got;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (got.size() < want && Clock::now() < deadline) {
            if (!device::waitReadable(h_, 100'000)) {
                continue;
            }
            std::uint8_t chunk[64];
            const std::int32_t n = device::read(h_, chunk, sizeof chunk);
            EXPECT_GE(n, 1) << "a wait that saw a byte is followed by a read that gets it";
            if (n > 0) {
                got.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
            }
        }
        return got;
    }

    // The line's settings as the peer sees them on the Linux side.
    std::string line() {
        send("?line\n");
        std::string got;
        while (got.empty() || got.back() != '\n') {
            const std::string more = receive(1);
            if (more.empty()) {
                break;
            }
            got += more;
        }
        return got;
    }

    device::Handle h_ = device::kInvalidHandle;
};

class Com4SpeedTest : public Com4Test, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(Com4SpeedTest, TheLineTakesEveryAcceptedSpeedRaw8N1) {
    const std::int32_t speed = GetParam();
    ASSERT_TRUE(device::configureSerial(h_, speed));
    // wine sets 14400 and 28800 through a custom divisor, which a pseudo-terminal lacks: the
    // line is left at 38400 there. A Windows serial driver takes both as they are.
    const bool divisor = underWine() && (speed == 14400 || speed == 28800);
    const std::string expected = std::to_string(divisor ? 38400 : speed);
    EXPECT_EQ(line(), expected + " " + expected + " 8N1 raw\n");
}

INSTANTIATE_TEST_SUITE_P(Device, Com4SpeedTest,
                         ::testing::Values(1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400,
                                           57600, 115200));

TEST_F(Com4Test, SpeedOutsideTheListIsRefused) {
    EXPECT_FALSE(device::configureSerial(h_, 300));
    EXPECT_FALSE(device::configureSerial(h_, 230400));
}

TEST_F(Com4Test, ReadNeverWaits) {
    std::uint8_t buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(device::read(h_, buffer, sizeof buffer), 0);
    EXPECT_LT(msSince(start), 20.0);
}

TEST_F(Com4Test, WaitEndsWhenTheFirstByteComesAndTheReadGetsEveryByte) {
    send("abcdef");
    const auto start = Clock::now();
    ASSERT_TRUE(device::waitReadable(h_, 2'000'000));
    const double waited = msSince(start);
    EXPECT_GE(waited, 20.0);  // the peer answers after 30 ms
    EXPECT_LT(waited, 500.0);
    EXPECT_EQ(receive(6), "abcdef");
}

TEST_F(Com4Test, ReadOfOneAfterTheWaitAndThenTheRest) {
    send("xyz");
    ASSERT_TRUE(device::waitReadable(h_, 2'000'000));
    ASSERT_TRUE(device::waitReadable(h_, 2'000'000)) << "a byte held stays readable";
    std::uint8_t one = 0;
    ASSERT_EQ(device::read(h_, &one, 1), 1);
    EXPECT_EQ(one, 'x');
    EXPECT_EQ(receive(2), "yz");
}

// A wait of 0 is one look at the line: what has come is found, and kept for the read.
TEST_F(Com4Test, WaitOfZeroLooksOnceWithoutWaiting) {
    EXPECT_FALSE(device::waitReadable(h_, 0)) << "a quiet line";
    send("pq");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the peer answers after 30 ms
    EXPECT_TRUE(device::waitReadable(h_, 0)) << "bytes that have come";
    EXPECT_EQ(receive(2), "pq");
}

TEST_F(Com4Test, WaitOnAQuietLineTakesItsTime) {
    const auto start = Clock::now();
    EXPECT_FALSE(device::waitReadable(h_, 50'000));
    const double waited = msSince(start);
    EXPECT_GE(waited, 50.0);
    EXPECT_LT(waited, 500.0);
}

TEST_F(Com4Test, WaitOfPartsOfAMillisecondNeverEndsEarly) {
    // The line's timeouts count whole milliseconds: these are the ones that round.
    for (const std::int64_t us : {1, 999, 1'001, 1'500, 2'999, 10'250}) {
        const auto start = Clock::now();
        EXPECT_FALSE(device::waitReadable(h_, us));
        EXPECT_GE(msSince(start) * 1000.0, static_cast<double>(us)) << "a wait of " << us << " us";
    }
}

TEST_F(Com4Test, PurgeDropsWhatArrivedAndTheByteTheWaitHeld) {
    send("late");
    ASSERT_TRUE(device::waitReadable(h_, 2'000'000));
    ::Sleep(50);
    device::purgeInput(h_);
    std::uint8_t buffer[16];
    EXPECT_EQ(device::read(h_, buffer, sizeof buffer), 0);
    EXPECT_FALSE(device::waitReadable(h_, 100'000));
}

TEST_F(Com4Test, ConfigurationDropsWhatArrived) {
    send("stale");
    ::Sleep(100);
    ASSERT_TRUE(device::configureSerial(h_, 9600));
    std::uint8_t buffer[16];
    EXPECT_EQ(device::read(h_, buffer, sizeof buffer), 0);
}

TEST_F(Com4Test, RfExchangeThroughTheTransport) {
    device::close(h_);
    h_ = device::kInvalidHandle;
    ASSERT_EQ(ModulePort_open(4, 115200), 1);
    // The peer's echo of A5 02 03 02 01 03 is a well-formed answer: header, check byte 01.
    std::uint8_t answer[kAnswerSize] = {};
    EXPECT_EQ(RfModule_transceive(4, 0x02, nullptr, 0, answer), 6);
    EXPECT_EQ(Bytes(answer, answer + 6), (Bytes{0xA5, 0x02, 0x03, 0x02, 0x01, 0x03}));
    ModulePort_close(4);
    h_ = device::openSerial(4);
    ASSERT_NE(h_, device::kInvalidHandle);
}

TEST(Serial, PortThatDoesNotExist) {
    EXPECT_EQ(device::openSerial(9), device::kInvalidHandle);
}

// The driver's records with CORVANE_DEVICE_DIR set: the file MIO1 in that folder, one write of
// the Linux byte form per record.
class MioFile : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        dir_ = std::wstring(temp) + L"corvane-mio-" + std::to_wstring(::GetCurrentProcessId()) +
               L"-" + std::to_wstring(::GetTickCount64());
        ASSERT_NE(::CreateDirectoryW(dir_.c_str(), nullptr), 0);
        ASSERT_NE(::SetEnvironmentVariableW(L"CORVANE_DEVICE_DIR", dir_.c_str()), 0);
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"CORVANE_DEVICE_DIR", nullptr);
        ::DeleteFileW(file().c_str());
        ::RemoveDirectoryW(dir_.c_str());
    }
    std::wstring file() const { return dir_ + L"\\MIO1"; }

    std::wstring dir_;
};

TEST_F(MioFile, RecordsInTheLinuxByteForm) {
    { std::ofstream(file().c_str(), std::ios::binary); }
    device::Handle mio = device::openMio();
    ASSERT_NE(mio, device::kInvalidHandle);
    const std::uint8_t route = 2;
    const std::uint8_t lines = 0xF0;
    device::control(mio, 4, nullptr, 0);
    device::control(mio, 6, &route, 1);
    device::control(mio, 10, &lines, 1);
    device::close(mio);
    std::ifstream in(file().c_str(), std::ios::binary);
    const Bytes got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(got, (Bytes{0x04, 0x00, 0x06, 0x01, 0x02, 0x0A, 0x01, 0xF0}));
}

TEST_F(MioFile, MissingFileIsNoDriver) {
    EXPECT_EQ(device::openMio(), device::kInvalidHandle);
}

}  // namespace
