// transport.cpp - module power and UART routing, the module port, and the two frame exchanges.
#include "corvane/transport/transport.h"

#include <cstring>
#include <mutex>

#include "corvane/platform/clock.h"
#include "corvane/platform/device.h"
#include "corvane/transport/frame_log.h"

namespace {

using corvane::device::Handle;
using corvane::device::kInvalidHandle;

// --- Process-wide transport state: its initial values are those of a freshly loaded library.
std::uint16_t lineMask = 0xF0F0;
bool mioFirstUse = true;

struct ModulePortState {
    Handle handle = kInvalidHandle;
    std::int32_t number = 0;
    std::int32_t baud = 0;  // the speed configured last
};
ModulePortState modulePort;

constexpr std::uint8_t kCodeFirstUse = 4;
constexpr std::uint8_t kCodeRoute = 6;
constexpr std::uint8_t kCodeLinesHigh = 8;
constexpr std::uint8_t kCodeLinesLow = 10;

// Sends code 4 ahead of the first request that reaches the driver, then the request itself.
void mioRequest(std::uint8_t code, std::uint8_t input) {
    const std::uint8_t record[] = {code, 1, input};
    Handle mio = corvane::device::openMio();
    if (mio == kInvalidHandle) {
        corvane::framelog::record(record, 3, false);
        return;
    }
    if (mioFirstUse) {
        corvane::device::control(mio, kCodeFirstUse, nullptr, 0);
        mioFirstUse = false;
        const std::uint8_t firstUse[] = {kCodeFirstUse, 0};
        corvane::framelog::record(firstUse, 2, true);
    }
    corvane::device::control(mio, code, &input, 1);
    corvane::framelog::record(record, 3, true);
    corvane::device::close(mio);
}

std::int32_t acceptedSpeed(std::int32_t baudRate) {
    static constexpr std::int32_t kSpeeds[] = {1200,  2400,  4800,  9600,  14400,
                                               19200, 28800, 38400, 57600, 115200};
    for (std::int32_t speed : kSpeeds) {
        if (speed == baudRate) {
            return speed;
        }
    }
    return 9600;
}

void dropConnection() {
    if (modulePort.handle != kInvalidHandle) {
        corvane::device::close(modulePort.handle);
    }
    modulePort.handle = kInvalidHandle;
    modulePort.number = 0;
    modulePort.baud = 0;
}

constexpr int kReadChunk = 255;
// The first byte of an answer may take 100 polls of 10 ms; 10 ms without a byte ends it. A line
// that never falls silent is let go about one second after its first byte.
constexpr std::int64_t kFirstByteUs = std::int64_t{100} * 10'000;
constexpr std::int64_t kSilenceUs = 10'000;
constexpr std::int64_t kStreamUs = std::int64_t{100} * 10'000;

struct Received {
    int count;      // bytes kept in the answer buffer
    bool overlong;  // more arrived than the buffer holds
};

// Bytes beyond the answer buffer are read and dropped. `lenIndex` is where the frame's LEN
// lies; LEN counts itself up to the check byte, and the end byte follows.
Received receiveAnswer(std::int32_t port, std::uint8_t* answer, int lenIndex) {
    std::uint8_t scratch[kAnswerSize];
    std::memset(scratch, 0, sizeof scratch);
    Received got{0, false};
    ModulePort_collect(
        port, scratch, kReadChunk,
        [&](const std::uint8_t* bytes, std::int32_t count) {
            const int room = kAnswerSize - got.count;
            const int keep = count < room ? count : room;
            std::memcpy(answer + got.count, bytes, static_cast<std::size_t>(keep));
            got.count += keep;
            if (keep < count) {
                got.overlong = true;
            }
            return true;
        },
        [&]() -> std::int32_t {
            if (got.overlong) {
                return 0;
            }
            if (got.count <= lenIndex) {
                return lenIndex + 1 - got.count;
            }
            // Only a hint for the wait: the answer is still judged by what arrives.
            const int frameLength = lenIndex + answer[lenIndex] + 1;
            return frameLength > got.count ? frameLength - got.count : 0;
        });
    return got;
}

bool requestFits(const std::uint8_t* data, std::int32_t dataLength, int limit) {
    return dataLength >= 0 && dataLength <= limit && (dataLength == 0 || data != nullptr);
}

}  // namespace

// --- Module power and line control ---------------------------------------------------------

void Mio_routeUart(std::uint8_t route) {
    if (route > 3) {
        return;
    }
    mioRequest(kCodeRoute, route);
}

void Mio_setLine(std::uint8_t line, std::uint8_t state) {
    if (line > 15 || state > 1) {
        return;
    }
    const auto bit = static_cast<std::uint16_t>(1u << line);
    lineMask = static_cast<std::uint16_t>(state == 1 ? (lineMask | bit) : (lineMask & ~bit));
    if (line >= 8) {
        mioRequest(kCodeLinesHigh, static_cast<std::uint8_t>(lineMask >> 8));
    } else {
        mioRequest(kCodeLinesLow, static_cast<std::uint8_t>(lineMask & 0xFF));
    }
}

bool Mio_lineIsOn(std::uint8_t line) {
    return line <= 15 && (lineMask & (1u << line)) != 0;
}

// --- Serial channel --------------------------------------------------------------------------

std::uint8_t ModulePort_open(std::int32_t port, std::int32_t baudRate) {
    if (port <= 0) {
        return 0;
    }
    baudRate = acceptedSpeed(baudRate);
    // One connection: whatever it holds, for this number or another, goes before the new one.
    dropConnection();
    modulePort.handle = corvane::device::openSerial(port);
    if (modulePort.handle == kInvalidHandle) {
        corvane::framelog::portOpened(port, baudRate, false);
        return 0;
    }
    if (!corvane::device::configureSerial(modulePort.handle, baudRate)) {
        dropConnection();
        corvane::framelog::portOpened(port, baudRate, false);
        return 0;
    }
    modulePort.number = port;
    modulePort.baud = baudRate;
    corvane::framelog::portOpened(port, baudRate, true);
    return 1;
}

std::uint8_t ModulePort_setBaud(std::int32_t /*port*/, std::int32_t baudRate) {
    if (modulePort.handle == kInvalidHandle) {
        return 0;
    }
    baudRate = acceptedSpeed(baudRate);
    if (!corvane::device::configureSerial(modulePort.handle, baudRate)) {
        // The number stays: the next open or close for it clears it.
        corvane::device::close(modulePort.handle);
        modulePort.handle = kInvalidHandle;
        corvane::framelog::portSpeed(modulePort.number, baudRate, false);
        return 0;
    }
    modulePort.baud = baudRate;
    corvane::framelog::portSpeed(modulePort.number, baudRate, true);
    return 1;
}

void ModulePort_close(std::int32_t port) {
    if (port != modulePort.number) {
        return;
    }
    dropConnection();
    corvane::framelog::portClosed(port);
}

std::int32_t ModulePort_read(std::int32_t /*port*/, std::uint8_t* buffer, std::int32_t count) {
    if (modulePort.handle == kInvalidHandle || count <= 0) {
        return 0;
    }
    std::int32_t n = corvane::device::read(modulePort.handle, buffer, count);
    return n > 0 ? n : 0;
}

std::int32_t ModulePort_write(std::int32_t /*port*/, const std::uint8_t* buffer,
                              std::int32_t count) {
    if (modulePort.handle == kInvalidHandle || count <= 0) {
        return 0;
    }
    std::int32_t n = corvane::device::write(modulePort.handle, buffer, count);
    return n > 0 ? n : 0;
}

void ModulePort_purgeInput(std::int32_t /*port*/) {
    if (modulePort.handle != kInvalidHandle) {
        corvane::device::purgeInput(modulePort.handle);
    }
}

namespace {

// True as soon as bytes are there; with no port open, a plain pause of the same length.
bool waitReadable(std::int64_t microseconds) {
    if (modulePort.handle == kInvalidHandle) {
        corvane::platform::sleepMs(static_cast<int>((microseconds + 999) / 1000));
        return false;
    }
    return corvane::device::waitReadable(modulePort.handle, microseconds);
}

// How long `bytes` more take on the line at the port's speed, 10 bit times each.
std::int64_t wireUs(std::int32_t bytes) {
    const std::int64_t baud = modulePort.baud > 0 ? modulePort.baud : kCardModuleBaud;
    const std::int64_t us = bytes * 10'000'000LL / baud;
    return us < kMaxPauseUs ? us : kMaxPauseUs;
}

}  // namespace

// The literal polling reads, then sleeps 10 ms, and ends at the first empty read: on a real line
// that read comes while the answer is still arriving byte by byte, and every answer costs two
// sleeps more than its wire time. Here a wait that ends as soon as bytes come takes the place of
// the sleeps, and an answer ends only after 10 ms of silence since its last byte.
//
// That wait alone wakes once per byte on a real line. When more bytes are sure to come, a pause
// through the wire time of all but the last of them takes its place, and one read gets them;
// the last byte is left to the wait, so that its arrival, and with it the end, is seen when it
// happens. Bytes found after a pause count as arrived at that read: the end is never early, and
// at most one pause late when the promised bytes did not come.
void ModulePort_collect(std::int32_t port, std::uint8_t* scratch, std::int32_t readSize,
                        const KeepRead& keep, const StillToCome& still) {
    const std::int64_t start = corvane::platform::nowUs();
    std::int64_t first = -1;
    std::int64_t last = 0;
    bool readNow = true;
    for (;;) {
        const std::int64_t before = corvane::platform::nowUs();
        const std::int32_t got = readNow ? ModulePort_read(port, scratch, readSize) : 0;
        const std::int64_t now = corvane::platform::nowUs();
        if (got > 0) {
            if (first < 0) {
                first = now;
            }
            last = now;
            if (!keep(scratch, got < readSize ? got : readSize) || now - first >= kStreamUs) {
                return;
            }
            // A read that filled its buffer may have left more; after a shorter one the line
            // is empty until the wait says otherwise (one system call less per byte).
            readNow = got >= readSize;
            const std::int32_t promised = readNow || !still ? 0 : still();
            if (promised > 1) {
                corvane::platform::sleepUs(wireUs(promised - 1));
                readNow = true;
            }
            continue;
        }
        const std::int64_t until = first < 0 ? start + kFirstByteUs : last + kSilenceUs;
        // Silence is what a look at the line finds, not what the clock says: a thread held up
        // between a read and the clock looks once more before it ends the answer.
        const bool readAtTheLimit = readNow && before >= until;
        readNow = true;
        if (readAtTheLimit || !waitReadable(until > now ? until - now : 0)) {
            return;
        }
    }
}

// --- Calls from several threads ------------------------------------------------------------

namespace {

std::recursive_mutex& exportMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace

ExportLock::ExportLock() {
    exportMutex().lock();
}

ExportLock::~ExportLock() {
    exportMutex().unlock();
}

// --- Frame exchange ----------------------------------------------------------------------------

int Frame_bcc(const std::uint8_t* bytes, int start, int end) {
    int bcc = 0;
    for (int i = start; i < end; ++i) {
        bcc ^= bytes[i];
    }
    return bcc;
}

namespace {

// The two framings differ only in their header and in the results they give a bad answer.
struct Framing {
    std::uint8_t header[2];
    int headerLength;
    int maxData;
    std::int32_t badHeader;  // wrong header, or fewer than 2 bytes received
    std::int32_t badCheck;   // wrong check byte
};
constexpr Framing kRfFrame{{0xA5, 0x02}, 2, kRfMaxData, -1, -2};
constexpr Framing kEmFrame{{0x02, 0x00}, 1, kEmMaxData, 0, -1};

// The answer is checked by its header and the check byte that is taken to be the second-last
// byte received.
std::int32_t checkAnswer(const Framing& f, const Received& got, const std::uint8_t* answer) {
    const int count = got.count;
    const int h = f.headerLength;
    if (count < 2 || std::memcmp(answer, f.header, static_cast<std::size_t>(h)) != 0) {
        return f.badHeader;
    }
    if (got.overlong) {
        return f.badCheck;  // the check byte lies beyond what was kept
    }
    if (Frame_bcc(answer, h, count - 2) != answer[count - 2]) {
        return f.badCheck;
    }
    return count;
}

// Header, LEN, CMD, data, BCC over LEN..data, 0x03; then the answer.
std::int32_t exchange(const Framing& f, std::int32_t port, std::int32_t command,
                      const std::uint8_t* data, std::int32_t dataLength, std::uint8_t* answer) {
    if (!requestFits(data, dataLength, f.maxData)) {
        return 0;
    }
    std::uint8_t frame[kAnswerSize];
    std::memset(frame, 0, sizeof frame);
    const int h = f.headerLength;
    const int n = dataLength;
    std::memcpy(frame, f.header, static_cast<std::size_t>(h));
    frame[h] = static_cast<std::uint8_t>(n + 3);
    frame[h + 1] = static_cast<std::uint8_t>(command);
    if (n != 0) {
        std::memcpy(frame + h + 2, data, static_cast<std::size_t>(n));
    }
    frame[h + 2 + n] = static_cast<std::uint8_t>(Frame_bcc(frame, h, h + 2 + n));
    frame[h + 3 + n] = 0x03;
    // A late answer to an earlier command must not pass for this one's.
    ModulePort_purgeInput(port);
    const std::int32_t written = ModulePort_write(port, frame, h + 4 + n);
    corvane::framelog::frame(port, frame, h + 4 + n, written);
    if (written == 0) {
        return 0;
    }

    const Received got = receiveAnswer(port, answer, h);
    const std::int32_t result = checkAnswer(f, got, answer);
    corvane::framelog::answer(port, answer, got.count, result);
    return result;
}

}  // namespace

std::int32_t RfModule_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer) {
    return exchange(kRfFrame, port, command, data, dataLength, answer);
}

std::int32_t EmReader_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer) {
    return exchange(kEmFrame, port, command, data, dataLength, answer);
}
