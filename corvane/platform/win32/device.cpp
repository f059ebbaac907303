// device.cpp - device.h on the Win32 API: the serial port \\.\COM<n> through the comm calls, the
// multi-I/O driver through DeviceIoControl or, with CORVANE_DEVICE_DIR set, the record file MIO1
// in that folder.
#include <windows.h>

#include <chrono>
#include <cwchar>
#include <new>
#include <string>
#include <thread>

#include "corvane/platform/device.h"

namespace corvane::device {
namespace {

enum class Kind { kDriver, kRecordFile, kSerial };

// What an open handle stands for. A readiness wait is a one-byte read: the byte it got is held
// here until the next read.
struct Device {
    HANDLE file;
    Kind kind;
    bool waitTimeouts = false;  // COMMTIMEOUTS now in the form of the wait
    DWORD waitMs = 0;
    DWORD writeConstantMs = 0;
    bool held = false;
    std::uint8_t heldByte = 0;
};

constexpr DWORD kQueueBytes = 512;
constexpr DWORD kWriteConstantMs = 1000;
constexpr DWORD kWritePerByteMs = 10;

Device* deviceOf(Handle h) {
    return reinterpret_cast<Device*>(static_cast<std::intptr_t>(h));
}

Handle adopt(HANDLE file, Kind kind) {
    auto* d = new (std::nothrow) Device{file, kind};
    if (d == nullptr) {
        ::CloseHandle(file);
        return kInvalidHandle;
    }
    return static_cast<Handle>(reinterpret_cast<std::intptr_t>(d));
}

// The folder of the stand-in driver, empty when CORVANE_DEVICE_DIR is unset or empty.
std::wstring deviceDir() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = ::GetEnvironmentVariableW(L"CORVANE_DEVICE_DIR", buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return {};
    }
    return std::wstring(buffer, n);
}

// The read members of the timeouts: never waiting, or waiting up to `waitMs` for one byte.
bool applyTimeouts(Device& d, bool wait, DWORD waitMs, DWORD writeConstantMs) {
    if (d.waitTimeouts == wait && (!wait || d.waitMs == waitMs) &&
        d.writeConstantMs == writeConstantMs) {
        return true;
    }
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = wait ? MAXDWORD : 0;
    t.ReadTotalTimeoutConstant = wait ? waitMs : 0;
    t.WriteTotalTimeoutMultiplier = kWritePerByteMs;
    t.WriteTotalTimeoutConstant = writeConstantMs;
    if (::SetCommTimeouts(d.file, &t) == 0) {
        return false;
    }
    d.waitTimeouts = wait;
    d.waitMs = waitMs;
    d.writeConstantMs = writeConstantMs;
    return true;
}

std::int64_t msUntil(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
        .count();
}

}  // namespace

Handle openMio() {
    const std::wstring dir = deviceDir();
    if (!dir.empty()) {
        std::wstring path = dir;
        if (path.back() != L'\\' && path.back() != L'/') {
            path += L'\\';
        }
        path += L"MIO1";
        // Shared, so that whatever reads the records may hold the file open meanwhile.
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        return file == INVALID_HANDLE_VALUE ? kInvalidHandle : adopt(file, Kind::kRecordFile);
    }
    HANDLE driver = ::CreateFileW(L"\\\\.\\MIO1", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    return driver == INVALID_HANDLE_VALUE ? kInvalidHandle : adopt(driver, Kind::kDriver);
}

void control(Handle mio, std::uint8_t code, const std::uint8_t* input, int inputLength) {
    Device* d = deviceOf(mio);
    const bool hasInput = inputLength > 0 && input != nullptr;
    // The results are not looked at.
    if (d->kind == Kind::kDriver) {
        std::uint8_t byte = hasInput ? input[0] : 0;
        DWORD returned = 0;  // required when there is no overlapped structure
        ::DeviceIoControl(d->file, code, hasInput ? &byte : nullptr, hasInput ? 1 : 0, nullptr, 0,
                          &returned, nullptr);
        return;
    }
    // One write per record, so that a reader sees whole records.
    const std::uint8_t record[3] = {code, static_cast<std::uint8_t>(hasInput ? 1 : 0),
                                    hasInput ? input[0] : std::uint8_t{0}};
    DWORD written = 0;
    ::WriteFile(d->file, record, hasInput ? 3 : 2, &written, nullptr);
}

Handle openSerial(std::int32_t port) {
    wchar_t name[32];
    std::swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\COM%d", static_cast<int>(port));
    HANDLE file =
        ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return file == INVALID_HANDLE_VALUE ? kInvalidHandle : adopt(file, Kind::kSerial);
}

bool configureSerial(Handle serial, std::int32_t baudRate) {
    static constexpr std::int32_t kSpeeds[] = {1200,  2400,  4800,  9600,  14400,
                                               19200, 28800, 38400, 57600, 115200};
    bool accepted = false;
    for (std::int32_t speed : kSpeeds) {
        accepted = accepted || speed == baudRate;
    }
    Device& d = *deviceOf(serial);
    if (!accepted || d.kind != Kind::kSerial) {
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(d.file, &dcb) == 0) {
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = 0;
    if (::SetCommState(d.file, &dcb) == 0) {
        return false;
    }
    COMMTIMEOUTS old{};
    ::GetCommTimeouts(d.file, &old);
    d.waitTimeouts = true;  // forces the write below
    if (!applyTimeouts(d, false, 0, kWriteConstantMs)) {
        return false;
    }
    ::SetCommMask(d.file, EV_RXCHAR);
    ::SetupComm(d.file, kQueueBytes, kQueueBytes);
    ::PurgeComm(d.file, PURGE_RXCLEAR | PURGE_TXCLEAR);
    d.held = false;
    return true;
}

std::int32_t read(Handle serial, std::uint8_t* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    Device& d = *deviceOf(serial);
    std::int32_t n = 0;
    if (d.held) {
        buffer[n++] = d.heldByte;
        d.held = false;
        if (n == count) {
            return n;
        }
    }
    DWORD got = 0;
    if (!applyTimeouts(d, false, 0, d.writeConstantMs) ||
        ::ReadFile(d.file, buffer + n, static_cast<DWORD>(count - n), &got, nullptr) == 0) {
        return n > 0 ? n : -1;
    }
    return n + static_cast<std::int32_t>(got);
}

std::int32_t write(Handle serial, const std::uint8_t* buffer, std::int32_t count) {
    if (count <= 0) {
        return 0;
    }
    Device& d = *deviceOf(serial);
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(kWriteConstantMs + kWritePerByteMs * static_cast<DWORD>(count));
    std::int32_t done = 0;
    while (done < count) {
        // A second try after a short write gets only what is left of the first one's bound.
        const std::int64_t left =
            msUntil(deadline) - static_cast<std::int64_t>(kWritePerByteMs) * (count - done);
        if (done > 0 && left <= 0) {
            break;
        }
        const DWORD constant = done == 0 ? kWriteConstantMs : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!applyTimeouts(d, d.waitTimeouts, d.waitMs, constant) ||
            ::WriteFile(d.file, buffer + done, static_cast<DWORD>(count - done), &wrote, nullptr) ==
                0) {
            // Clears the port's error state, so that the next call is not refused for it.
            DWORD errors = 0;
            ::ClearCommError(d.file, &errors, nullptr);
            return done > 0 ? done : -1;
        }
        if (wrote == 0) {
            break;
        }
        done += static_cast<std::int32_t>(wrote);
    }
    applyTimeouts(d, d.waitTimeouts, d.waitMs, kWriteConstantMs);
    return done;
}

bool waitReadable(Handle serial, std::int64_t microseconds) {
    Device& d = *deviceOf(serial);
    if (d.held) {
        return true;
    }
    // 0 or less looks once, with a read that never waits.
    const bool wait = microseconds > 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(wait ? microseconds : 0);
    // Whole milliseconds, rounded up: the wait never ends before its time.
    const std::int64_t ms = wait ? (microseconds + 999) / 1000 : 0;
    const DWORD waitMs =
        ms >= static_cast<std::int64_t>(MAXDWORD) ? MAXDWORD - 1 : static_cast<DWORD>(ms);
    // Not WaitCommEvent: on some ports (a pseudo-terminal under wine) it is aborted at once.
    // A read of one byte returns as soon as that byte is there, or when its time is up.
    DWORD got = 0;
    std::uint8_t byte = 0;
    if (applyTimeouts(d, wait, waitMs, d.writeConstantMs) &&
        ::ReadFile(d.file, &byte, 1, &got, nullptr) != 0) {
        if (got == 1) {
            d.held = true;
            d.heldByte = byte;
            return true;
        }
        return false;
    }
    // A failing line still takes the whole time, so that a caller's polling never spins.
    std::this_thread::sleep_until(deadline);
    return false;
}

void purgeInput(Handle serial) {
    Device& d = *deviceOf(serial);
    d.held = false;
    ::PurgeComm(d.file, PURGE_RXCLEAR);
}

void close(Handle handle) {
    if (handle == kInvalidHandle) {
        return;
    }
    Device* d = deviceOf(handle);
    ::CloseHandle(d->file);
    delete d;
}

}  // namespace corvane::device
