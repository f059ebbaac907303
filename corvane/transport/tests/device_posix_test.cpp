// device_posix_test.cpp - the Linux device layer on real pseudo-terminals and FIFOs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/device.h"
#include "corvane/testing/pty_devices.h"
#include "corvane/testing/speed_probe.h"
#include "corvane/transport/transport.h"

namespace device = corvane::device;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A device directory with COM4 linked to the slave of a fresh pseudo-terminal.
class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(devices_.create());
        dir_ = devices_.dir();
        master_ = devices_.master();
        slave_ = devices_.slave();
    }

    void TearDown() override {
        for (device::Handle h : handles_) {
            device::close(h);
        }
    }

    device::Handle open(std::int32_t port = 4) {
        device::Handle h = device::openSerial(port);
        if (h != device::kInvalidHandle) {
            handles_.push_back(h);
        }
        return h;
    }

    void closeHandle(device::Handle h) {
        device::close(h);
        std::erase(handles_, h);
    }

    // The POSIX backend's handle is the descriptor.
    static int fd(device::Handle h) { return static_cast<int>(h); }

    static bool readable(device::Handle h) { return readable(fd(h)); }
    static bool readable(int fd) {
        struct pollfd pfd {
            fd, POLLIN, 0
        };
        return ::poll(&pfd, 1, 5000) == 1 && (pfd.revents & POLLIN) != 0;
    }

    void masterWrite(const Bytes& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    Bytes masterRead(std::size_t want) {
        Bytes got;
        while (got.size() < want && readable(master_)) {
            std::uint8_t chunk[512];
            ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    corvane::testing::PtyDevices devices_;
    std::string dir_;
    int master_ = -1;
    int slave_ = -1;
    std::vector<device::Handle> handles_;
};

class SpeedReadBackTest : public PtyTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(SpeedReadBackTest, BothDirections) {
    const std::int32_t speed = GetParam();
    device::Handle h = open();
    ASSERT_NE(h, device::kInvalidHandle);
    ASSERT_TRUE(device::configureSerial(h, speed));
    const corvane::test::LineSpeeds got = corvane::test::probeSpeeds(fd(h));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.input, static_cast<unsigned>(speed));
    EXPECT_EQ(got.output, static_cast<unsigned>(speed));
    const bool classic = speed != 14400 && speed != 28800;
    EXPECT_EQ(got.arbitrary, !classic);
    if (classic) {
        struct termios tio {};
        ASSERT_EQ(::tcgetattr(fd(h), &tio), 0);
        const speed_t expected = speed == 1200    ? B1200
                                 : speed == 2400  ? B2400
                                 : speed == 4800  ? B4800
                                 : speed == 9600  ? B9600
                                 : speed == 19200 ? B19200
                                 : speed == 38400 ? B38400
                                 : speed == 57600 ? B57600
                                                  : B115200;
        EXPECT_EQ(::cfgetospeed(&tio), expected);
        EXPECT_EQ(::cfgetispeed(&tio), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Device, SpeedReadBackTest,
                         ::testing::Values(1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400,
                                           57600, 115200));

TEST_F(PtyTest, SpeedOutsideTheListIsRefused) {
    device::Handle h = open();
    ASSERT_NE(h, device::kInvalidHandle);
    EXPECT_FALSE(device::configureSerial(h, 300));
}

// The input speed follows the output speed back from an arbitrary one (the kernel keeps the
// input's BOTHER unless it is cleared).
TEST_F(PtyTest, ArbitrarySpeedThenClassicSpeed) {
    const std::pair<std::int32_t, std::int32_t> changes[] = {{14400, 115200}, {28800, 9600}};
    device::Handle h = open();
    ASSERT_NE(h, device::kInvalidHandle);
    for (const auto& [first, then] : changes) {
        ASSERT_TRUE(device::configureSerial(h, first));
        ASSERT_TRUE(device::configureSerial(h, then));
        const corvane::test::LineSpeeds got = corvane::test::probeSpeeds(fd(h));
        ASSERT_TRUE(got.ok);
        EXPECT_EQ(got.input, static_cast<unsigned>(then)) << first << " then " << then;
        EXPECT_EQ(got.output, static_cast<unsigned>(then)) << first << " then " << then;
        EXPECT_FALSE(got.arbitrary);
    }
}

TEST_F(PtyTest, RawEightNoneOneWithoutFlowControl) {
    // Start from a cooked line with parity and flow control, as a tty may be left behind.
    struct termios cooked {};
    ASSERT_EQ(::tcgetattr(slave_, &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_iflag |= IXON | IXOFF | ICRNL | INPCK;
    cooked.c_oflag |= OPOST;
    cooked.c_cflag |= PARENB | CSTOPB | CRTSCTS;
    cooked.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &cooked), 0);

    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    struct termios tio {};
    ASSERT_EQ(::tcgetattr(fd(h), &tio), 0);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST_F(PtyTest, ReadReturnsAtOnceWithWhatHasArrived) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(device::read(h, buffer, sizeof buffer), 0);
    masterWrite({0x00, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF});
    ASSERT_TRUE(readable(h));
    // Control characters of a cooked line pass untouched.
    EXPECT_EQ(device::read(h, buffer, sizeof buffer), 7);
    EXPECT_EQ(Bytes(buffer, buffer + 7), (Bytes{0x00, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF}));
    EXPECT_EQ(device::read(h, buffer, sizeof buffer), 0);
}

TEST_F(PtyTest, ReadDeliversAtMostTheCountAsked) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    masterWrite({1, 2, 3, 4, 5});
    ASSERT_TRUE(readable(h));
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(device::read(h, buffer, 2), 2);
    EXPECT_EQ(device::read(h, buffer + 2, 8), 3);
    EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(PtyTest, WaitReadableEndsWhenBytesArrive) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        masterWrite({0x42});
    });
    // A minute unless it notices the byte; the bound only tells a hang from a wake-up.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(device::waitReadable(h, 60'000'000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    later.join();
    std::uint8_t byte = 0;
    EXPECT_EQ(device::read(h, &byte, 1), 1);
    EXPECT_EQ(byte, 0x42);
}

// A wait of 0 is one look at the line, and a look finds what has come.
TEST_F(PtyTest, WaitReadableOfZeroLooksOnce) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    EXPECT_FALSE(device::waitReadable(h, 0)) << "a quiet line";
    masterWrite({0x42});
    ASSERT_TRUE(readable(h));
    EXPECT_TRUE(device::waitReadable(h, 0)) << "a byte that has come";
}

TEST_F(PtyTest, WaitReadableOnAQuietLineTakesItsTime) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device::waitReadable(h, 30'000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(PtyTest, PurgeInputDropsWhatHadArrived) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    masterWrite({1, 2, 3});
    ASSERT_TRUE(readable(h));
    device::purgeInput(h);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(device::read(h, buffer, sizeof buffer), 0);
    masterWrite({7});
    ASSERT_TRUE(readable(h));
    EXPECT_EQ(device::read(h, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 7);
}

TEST_F(PtyTest, WriteReachesThePeer) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    Bytes block(300);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(device::write(h, block.data(), static_cast<std::int32_t>(block.size())), 300);
    EXPECT_EQ(masterRead(300), block);
}

TEST_F(PtyTest, WriteToAPeerThatDoesNotReadGivesUp) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    // Fill the line until the kernel takes no more. It moves bytes on between its buffers in
    // the background, so fill again until a round takes nothing.
    ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    std::uint8_t chunk[1024] = {};
    for (int round = 0; round < 50; ++round) {
        std::size_t taken = 0;
        for (std::size_t size : {sizeof chunk, std::size_t{1}}) {
            ssize_t n;
            while ((n = ::write(slave_, chunk, size)) > 0) {
                taken += static_cast<std::size_t>(n);
            }
        }
        if (taken == 0 && round > 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::uint8_t frame[] = {0xA5, 0x02, 0x03, 0x02, 0x01, 0x03};
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t written = device::write(h, frame, sizeof frame);
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<std::int32_t>(sizeof frame));
    // Bounded at 1060 ms; the limit here only tells a bounded wait from a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(PtyTest, ConfigurationPurgesWhatHadArrived) {
    device::Handle h = open();
    ASSERT_TRUE(device::configureSerial(h, 115200));
    masterWrite({1, 2, 3});
    ASSERT_TRUE(readable(h));
    ASSERT_TRUE(device::configureSerial(h, 9600));
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(device::read(h, buffer, sizeof buffer), 0);
    masterWrite({7, 8});
    ASSERT_TRUE(readable(h));
    EXPECT_EQ(device::read(h, buffer, sizeof buffer), 2);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{7, 8}));
}

TEST_F(PtyTest, ExclusiveWhileOpenAndReleasedOnClose) {
    device::Handle first = open();
    ASSERT_NE(first, device::kInvalidHandle);
    EXPECT_EQ(open(), device::kInvalidHandle);
    closeHandle(first);
    device::Handle again = open();
    ASSERT_NE(again, device::kInvalidHandle);
    EXPECT_TRUE(device::configureSerial(again, 115200));
    masterWrite({0x55});
    ASSERT_TRUE(readable(again));
    std::uint8_t byte = 0;
    EXPECT_EQ(device::read(again, &byte, 1), 1);
    EXPECT_EQ(byte, 0x55);
    // The tty itself is no longer held exclusively once the port is closed.
    closeHandle(again);
    int fd = ::open((dir_ + "/COM4").c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        ::close(fd);
    }
}

TEST_F(PtyTest, MissingNodeAndNonTerminalNode) {
    EXPECT_EQ(open(7), device::kInvalidHandle);
    int fd = ::open((dir_ + "/COM5").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    device::Handle h = open(5);
    if (h != device::kInvalidHandle) {
        EXPECT_FALSE(device::configureSerial(h, 9600));
    }
}

TEST_F(PtyTest, MioRecordsReachTheReaderOneWriteEach) {
    const std::string fifo = dir_ + "/MIO1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(device::openMio(), device::kInvalidHandle) << "a FIFO without a reader";

    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    device::Handle mio = device::openMio();
    ASSERT_NE(mio, device::kInvalidHandle);
    const std::uint8_t route = 2;
    const std::uint8_t lines = 0xF1;
    device::control(mio, 4, nullptr, 0);
    device::control(mio, 6, &route, 1);
    device::control(mio, 8, &lines, 1);
    device::close(mio);
    std::uint8_t got[32] = {};
    ssize_t n = ::read(reader, got, sizeof got);
    ::close(reader);
    ASSERT_EQ(n, 8);
    EXPECT_EQ(Bytes(got, got + 8), (Bytes{0x04, 0x00, 0x06, 0x01, 0x02, 0x08, 0x01, 0xF1}));
}

// The reader of a FIFO may go away between our open and our write; the application must live on.
TEST_F(PtyTest, MioReaderGoneBeforeTheWriteRaisesNoSignal) {
    const std::string fifo = dir_ + "/MIO1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    device::Handle mio = device::openMio();
    ASSERT_NE(mio, device::kInvalidHandle);
    ::close(reader);

    const std::uint8_t route = 0;
    device::control(mio, 6, &route, 1);  // without protection SIGPIPE ends the test here
    device::close(mio);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left pending";
}

TEST_F(PtyTest, MioRecordsPassATerminalNodeUntranslated) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct termios cooked {};
    ASSERT_EQ(::tcgetattr(slave, &cooked), 0);
    cooked.c_oflag |= OPOST | ONLCR;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &cooked), 0);
    ASSERT_EQ(::symlink(name, (dir_ + "/MIO1").c_str()), 0);

    device::Handle mio = device::openMio();
    ASSERT_NE(mio, device::kInvalidHandle);
    const std::uint8_t lines = 0xF0;
    device::control(mio, 10, &lines, 1);
    device::close(mio);
    std::uint8_t got[16] = {};
    ssize_t n = readable(master) ? ::read(master, got, sizeof got) : -1;
    ::close(master);
    ::close(slave);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Bytes(got, got + 3), (Bytes{0x0A, 0x01, 0xF0}));
}

TEST_F(PtyTest, MissingMioNode) {
    EXPECT_EQ(device::openMio(), device::kInvalidHandle);
}

// One exchange end to end through the real layer, with a peer that answers on the master.
TEST_F(PtyTest, RfExchangeWithAPeer) {
    std::thread peer([this] {
        Bytes request = masterRead(7);
        if (request == Bytes{0xA5, 0x02, 0x04, 0x40, 0x26, 0x62, 0x03}) {
            const Bytes answer = {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03};
            (void)::write(master_, answer.data(), answer.size());
        }
    });
    ASSERT_EQ(ModulePort_open(4, 115200), 1);
    const std::uint8_t payload = 0x26;
    std::uint8_t answer[kAnswerSize] = {};
    const std::int32_t result = RfModule_transceive(4, 0x40, &payload, 1, answer);
    peer.join();
    ModulePort_close(4);
    EXPECT_EQ(result, 9);
    EXPECT_EQ(Bytes(answer, answer + 9),
              (Bytes{0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03}));
}

}  // namespace
