// transport.cpp - module power and UART routing, the module port, and the two frame exchanges.
#include "corvane/transport/transport.h"

#include <cstring>

#include "corvane/transport/device.h"

namespace {

using corvane::device::Handle;
using corvane::device::kInvalidHandle;

// --- Process-wide transport state: its initial values are those of a freshly loaded library.
std::uint16_t lineMask = 0xF0F0;
bool mioFirstUse = true;

struct ModulePortState {
    Handle handle = kInvalidHandle;
    std::int32_t number = 0;
};
ModulePortState modulePort;

constexpr std::uint8_t kCodeFirstUse = 4;
constexpr std::uint8_t kCodeRoute = 6;
constexpr std::uint8_t kCodeLinesHigh = 8;
constexpr std::uint8_t kCodeLinesLow = 10;

// Sends code 4 ahead of the first request that reaches the driver, then the request itself.
void mioRequest(std::uint8_t code, std::uint8_t input) {
    Handle mio = corvane::device::openMio();
    if (mio == kInvalidHandle)
        return;
    if (mioFirstUse) {
        corvane::device::control(mio, kCodeFirstUse, nullptr, 0);
        mioFirstUse = false;
    }
    corvane::device::control(mio, code, &input, 1);
    corvane::device::close(mio);
}

std::int32_t acceptedSpeed(std::int32_t baudRate) {
    static constexpr std::int32_t kSpeeds[] = {1200,  2400,  4800,  9600,  14400,
                                               19200, 28800, 38400, 57600, 115200};
    for (std::int32_t speed : kSpeeds) {
        if (speed == baudRate)
            return speed;
    }
    return 9600;
}

void dropConnection() {
    if (modulePort.handle != kInvalidHandle)
        corvane::device::close(modulePort.handle);
    modulePort.handle = kInvalidHandle;
    modulePort.number = 0;
}

constexpr int kPolls = 100;
constexpr int kPollSleepMs = 10;
constexpr int kReadChunk = 255;

struct Received {
    int count;      // bytes kept in the answer buffer
    bool overlong;  // more arrived than the buffer holds
};

// Polls until bytes have arrived and then a read finds nothing, or 100 reads have been made.
// Bytes beyond the answer buffer are read and dropped, so the next command starts clean.
Received receiveAnswer(std::int32_t port, std::uint8_t* answer) {
    std::uint8_t scratch[kAnswerSize];
    std::memset(scratch, 0, sizeof scratch);
    Received got{0, false};
    for (int i = 0; i < kPolls; ++i) {
        std::int32_t k = ModulePort_read(port, scratch, kReadChunk);
        if (k > 0) {
            int room = kAnswerSize - got.count;
            int keep = k < room ? k : room;
            std::memcpy(answer + got.count, scratch, static_cast<std::size_t>(keep));
            got.count += keep;
            if (keep < k)
                got.overlong = true;
            corvane::device::sleepMs(kPollSleepMs);
        } else if (got.count > 0) {
            break;
        } else {
            // Waking as soon as the answer starts saves most of a poll; once bytes have come,
            // the full 10 ms of silence is what ends the answer.
            ModulePort_waitForInput(port, kPollSleepMs);
        }
    }
    return got;
}

bool requestFits(const std::uint8_t* data, std::int32_t dataLength, int limit) {
    return dataLength >= 0 && dataLength <= limit && (dataLength == 0 || data != nullptr);
}

}  // namespace

// --- Module power and line control ---------------------------------------------------------

void Mio_routeUart(std::uint8_t route) {
    if (route > 3)
        return;
    mioRequest(kCodeRoute, route);
}

void Mio_setLine(std::uint8_t line, std::uint8_t state) {
    if (line > 15 || state > 1)
        return;
    const auto bit = static_cast<std::uint16_t>(1u << line);
    lineMask = static_cast<std::uint16_t>(state == 1 ? (lineMask | bit) : (lineMask & ~bit));
    if (line >= 8) {
        mioRequest(kCodeLinesHigh, static_cast<std::uint8_t>(lineMask >> 8));
    } else {
        mioRequest(kCodeLinesLow, static_cast<std::uint8_t>(lineMask & 0xFF));
    }
}

// --- Serial channel --------------------------------------------------------------------------

std::uint8_t ModulePort_open(std::int32_t port, std::int32_t baudRate) {
    if (port <= 0)
        return 0;
    baudRate = acceptedSpeed(baudRate);
    // One connection: whatever it holds, for this number or another, goes before the new one.
    dropConnection();
    modulePort.handle = corvane::device::openSerial(port);
    if (modulePort.handle == kInvalidHandle)
        return 0;
    if (!corvane::device::configureSerial(modulePort.handle, baudRate)) {
        dropConnection();
        return 0;
    }
    modulePort.number = port;
    return 1;
}

std::uint8_t ModulePort_setBaud(std::int32_t /*port*/, std::int32_t baudRate) {
    if (modulePort.handle == kInvalidHandle)
        return 0;
    baudRate = acceptedSpeed(baudRate);
    if (!corvane::device::configureSerial(modulePort.handle, baudRate)) {
        // The number stays: the next open or close for it clears it.
        corvane::device::close(modulePort.handle);
        modulePort.handle = kInvalidHandle;
        return 0;
    }
    return 1;
}

void ModulePort_close(std::int32_t port) {
    if (port != modulePort.number)
        return;
    dropConnection();
}

std::int32_t ModulePort_read(std::int32_t /*port*/, std::uint8_t* buffer, std::int32_t count) {
    if (modulePort.handle == kInvalidHandle || count <= 0)
        return 0;
    std::int32_t n = corvane::device::read(modulePort.handle, buffer, count);
    return n > 0 ? n : 0;
}

std::int32_t ModulePort_write(std::int32_t /*port*/, const std::uint8_t* buffer,
                              std::int32_t count) {
    if (modulePort.handle == kInvalidHandle || count <= 0)
        return 0;
    std::int32_t n = corvane::device::write(modulePort.handle, buffer, count);
    return n > 0 ? n : 0;
}

void ModulePort_waitForInput(std::int32_t /*port*/, int milliseconds) {
    if (modulePort.handle == kInvalidHandle) {
        corvane::device::sleepMs(milliseconds);
        return;
    }
    corvane::device::waitForInput(modulePort.handle, milliseconds);
}

// --- Frame exchange ----------------------------------------------------------------------------

int Frame_bcc(const std::uint8_t* bytes, int start, int end) {
    int bcc = 0;
    for (int i = start; i < end; ++i)
        bcc ^= bytes[i];
    return bcc;
}

std::int32_t RfModule_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer) {
    if (!requestFits(data, dataLength, kRfMaxData))
        return 0;
    std::uint8_t frame[kAnswerSize];
    std::memset(frame, 0, sizeof frame);
    const int n = dataLength;
    frame[0] = 0xA5;
    frame[1] = 0x02;
    frame[2] = static_cast<std::uint8_t>(n + 3);
    frame[3] = static_cast<std::uint8_t>(command);
    if (n != 0)
        std::memcpy(frame + 4, data, static_cast<std::size_t>(n));
    frame[4 + n] = static_cast<std::uint8_t>(Frame_bcc(frame, 2, n + 4));
    frame[5 + n] = 0x03;
    if (ModulePort_write(port, frame, n + 6) == 0)
        return 0;

    const Received got = receiveAnswer(port, answer);
    const int count = got.count;
    if (count < 2 || answer[0] != 0xA5 || answer[1] != 0x02)
        return -1;
    if (got.overlong)
        return -2;  // the check byte lies beyond what was kept
    if (Frame_bcc(answer, 2, count - 2) != answer[count - 2])
        return -2;
    return count;
}

std::int32_t EmReader_transceive(std::int32_t port, std::int32_t command, const std::uint8_t* data,
                                 std::int32_t dataLength, std::uint8_t* answer) {
    if (!requestFits(data, dataLength, kEmMaxData))
        return 0;
    std::uint8_t frame[kAnswerSize];
    std::memset(frame, 0, sizeof frame);
    const int n = dataLength;
    frame[0] = 0x02;
    frame[1] = static_cast<std::uint8_t>(n + 3);
    frame[2] = static_cast<std::uint8_t>(command);
    if (n != 0)
        std::memcpy(frame + 3, data, static_cast<std::size_t>(n));
    frame[3 + n] = static_cast<std::uint8_t>(Frame_bcc(frame, 1, n + 3));
    frame[4 + n] = 0x03;
    if (ModulePort_write(port, frame, n + 5) == 0)
        return 0;

    const Received got = receiveAnswer(port, answer);
    const int count = got.count;
    if (count < 2 || answer[0] != 0x02)
        return 0;
    if (got.overlong)
        return -1;
    if (Frame_bcc(answer, 1, count - 2) != answer[count - 2])
        return -1;
    return count;
}
