// device.cpp - device.h on Linux: device nodes in $CORVANE_DEVICE_DIR, the multi-I/O node
// as a byte-record sink, and the serial node as a raw termios tty.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "corvane/platform/device.h"
#include "corvane/platform/posix/speed.h"

namespace corvane::device {
namespace {

// Fills `path` with the node's path; false when it does not fit.
bool nodePath(char (&path)[PATH_MAX], const char* name) {
    const char* dir = std::getenv("CORVANE_DEVICE_DIR");
    if (dir == nullptr || *dir == '\0') {
        dir = "/dev/corvane";
    }
    int n = std::snprintf(path, sizeof path, "%s/%s", dir, name);
    return n > 0 && n < static_cast<int>(sizeof path);
}

// The speeds with a classic termios constant; 14400 and 28800 have none.
bool classicSpeed(std::int32_t baudRate, speed_t& speed) {
    struct Entry {
        std::int32_t baud;
        speed_t code;
    };
    static constexpr Entry kClassic[] = {{1200, B1200},   {2400, B2400},    {4800, B4800},
                                         {9600, B9600},   {19200, B19200},  {38400, B38400},
                                         {57600, B57600}, {115200, B115200}};
    for (const Entry& e : kClassic) {
        if (e.baud == baudRate) {
            speed = e.code;
            return true;
        }
    }
    return false;
}

int fdOf(Handle h) {
    return static_cast<int>(h);
}

Handle handleOf(int fd) {
    return static_cast<Handle>(fd);
}

bool arbitrarySpeed(std::int32_t baudRate) {
    return baudRate == 14400 || baudRate == 28800;
}

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return 0;
    }
    return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

}  // namespace

Handle openMio() {
    char path[PATH_MAX];
    if (!nodePath(path, "MIO1")) {
        return kInvalidHandle;
    }
    // Non-blocking: a FIFO without a reader fails the open instead of hanging the caller.
    int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return kInvalidHandle;
    }
    // On a tty node, output processing would turn code 10 (a line feed) into CR LF.
    struct termios tio {};
    if (::isatty(fd) == 1 && ::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return handleOf(fd);
}

void control(Handle mio, std::uint8_t code, const std::uint8_t* input, int inputLength) {
    std::uint8_t record[3] = {code, 0, 0};
    std::size_t size = 2;
    if (inputLength > 0 && input != nullptr) {
        record[1] = 1;
        record[2] = input[0];
        size = 3;
    }
    // One write per record, so a reader sees whole records; the result is not looked at.
    // A FIFO whose reader went away after our open would raise SIGPIPE and end the
    // application: the signal is held back for this write and a SIGPIPE of ours consumed.
    sigset_t pipe;
    sigset_t saved;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written = ::write(fdOf(mio), record, size);
    if (written < 0 && errno == EPIPE && !alreadyPending) {
        const struct timespec now {};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

Handle openSerial(std::int32_t port) {
    char name[32];
    std::snprintf(name, sizeof name, "COM%d", static_cast<int>(port));
    char path[PATH_MAX];
    if (!nodePath(path, name)) {
        return kInvalidHandle;
    }
    int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return kInvalidHandle;
    }
    // TIOCEXCL keeps other openers out (root excepted); the lock holds against root as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kInvalidHandle;
    }
    ::ioctl(fd, TIOCEXCL);
    return handleOf(fd);
}

bool configureSerial(Handle handle, std::int32_t baudRate) {
    const int serial = fdOf(handle);
    struct termios tio {};
    if (::tcgetattr(serial, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    speed_t speed = B9600;
    if (!classicSpeed(baudRate, speed) && !arbitrarySpeed(baudRate)) {
        return false;
    }
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
        return false;
    }
    // cfsetispeed leaves the input speed field alone; one left at BOTHER by an earlier 14400 or
    // 28800 would keep that input speed. B0 there means "as the output".
    tio.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
    if (::tcsetattr(serial, TCSANOW, &tio) != 0) {
        return false;
    }
    if (arbitrarySpeed(baudRate) && !detail::setArbitrarySpeed(serial, baudRate)) {
        return false;
    }
    // A pseudo-terminal has no modem lines; there this fails and does not matter.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(serial, TIOCMBIS, &lines);
    ::tcflush(serial, TCIOFLUSH);
    return true;
}

std::int32_t read(Handle serial, std::uint8_t* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    for (;;) {
        ssize_t n = ::read(fdOf(serial), buffer, static_cast<std::size_t>(count));
        if (n >= 0) {
            return static_cast<std::int32_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

std::int32_t write(Handle serial, const std::uint8_t* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(1000 + 10 * static_cast<std::int64_t>(count));
    std::int32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fdOf(serial), buffer + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<std::int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return done > 0 ? done : -1;
        }
        int wait = remainingMs(deadline);
        if (wait == 0) {
            break;
        }
        struct pollfd pfd {
            fdOf(serial), POLLOUT, 0
        };
        int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
            (pfd.revents & POLLOUT) == 0) {
            break;
        }
    }
    return done;
}

bool waitReadable(Handle serial, std::int64_t microseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        // Past the deadline it still looks once: a thread held up before the poll must not
        // take bytes that have come for silence.
        const auto left = std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::nanoseconds(0));
        const struct timespec timeout {
            static_cast<time_t>(left.count() / 1000000000),
                static_cast<long>(left.count() % 1000000000)
        };
        struct pollfd pfd {
            fdOf(serial), POLLIN, 0
        };
        const int ready = ::ppoll(&pfd, 1, &timeout, nullptr);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready > 0 && (pfd.revents & POLLIN) != 0 &&
            (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
            return true;
        }
        if (ready != 0) {
            // A hung-up or failing line reports at once: the caller still gets its pause.
            std::this_thread::sleep_until(deadline);
        }
        return false;
    }
}

void purgeInput(Handle serial) {
    ::tcflush(fdOf(serial), TCIFLUSH);
}

void close(Handle handle) {
    if (handle == kInvalidHandle) {
        return;
    }
    // Exclusive mode lives on the tty, not on our descriptor: drop it before letting go.
    ::ioctl(fdOf(handle), TIOCNXCL);
    ::close(fdOf(handle));
}

}  // namespace corvane::device
