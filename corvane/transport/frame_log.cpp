// frame_log.cpp - the frame log's destination and line format.
#include "corvane/transport/frame_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "corvane/platform/log_file.h"

namespace corvane::framelog {

std::atomic<State> state{State::Unread};

namespace {

std::mutex startMutex;
std::FILE* destination = nullptr;
std::chrono::steady_clock::time_point firstLine;
bool anyLine = false;

std::string hex(const std::uint8_t* bytes, int count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<std::size_t>(count > 0 ? count * 3 : 0));
    for (int i = 0; i < count; ++i) {
        if (i != 0) {
            out += ' ';
        }
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

// "corvane   12.345 ms  COM4 frame  A5 02 03 02 01 03"; one write per line, so lines of
// several processes appending to one file stay whole.
void line(const char* device, const char* what, const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    if (!anyLine) {
        firstLine = now;
        anyLine = true;
    }
    const double ms = std::chrono::duration<double, std::milli>(now - firstLine).count();
    char head[64];
    std::snprintf(head, sizeof head, "corvane %10.3f ms  %s %s", ms, device, what);
    std::string out = head;
    if (!text.empty()) {
        out.append(7 - std::min<std::size_t>(std::strlen(what), 6), ' ');
        out += text;
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), destination);
    std::fflush(destination);
}

// Numbers by snprintf: std::to_string would add libstdc++ template symbols to the exports.
std::string number(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

std::string portName(std::int32_t port) {
    return "COM" + number(port);
}

}  // namespace

bool start() {
    std::lock_guard<std::mutex> lock(startMutex);
    if (state.load(std::memory_order_relaxed) != State::Unread) {
        return state.load(std::memory_order_relaxed) == State::On;
    }
    const char* setting = std::getenv("CORVANE_LOG");
    if (setting != nullptr && std::strcmp(setting, "stderr") == 0) {
        destination = stderr;
    } else if (setting != nullptr && *setting != '\0') {
        // Not inherited by the programs the application starts.
        destination = corvane::platform::openLogFile(setting);
        if (destination == nullptr) {
            std::fprintf(stderr, "corvane: CORVANE_LOG: cannot open %s: %s; no frame log\n",
                         setting, std::strerror(errno));
        }
    }
    state.store(destination != nullptr ? State::On : State::Off, std::memory_order_release);
    return destination != nullptr;
}

namespace detail {

void record(const std::uint8_t* bytes, int count, bool sent) {
    line("MIO1", "record", hex(bytes, count) + (sent ? "" : "  (MIO1 would not open: not sent)"));
}
void portOpened(std::int32_t port, std::int32_t baudRate, bool ok) {
    line(portName(port).c_str(), "open",
         number(baudRate) + " baud" + (ok ? "" : ": failed, port closed"));
}

void portSpeed(std::int32_t port, std::int32_t baudRate, bool ok) {
    line(portName(port).c_str(), "speed",
         number(baudRate) + " baud" + (ok ? "" : ": failed, port closed"));
}

void portClosed(std::int32_t port) {
    line(portName(port).c_str(), "close", "");
}

void frame(std::int32_t port, const std::uint8_t* bytes, int count, std::int32_t written) {
    std::string text = hex(bytes, count);
    if (written != count) {
        text += written == 0 ? "  (not written)" : "  (" + number(written) + " written)";
    }
    line(portName(port).c_str(), "frame", text);
}

void answer(std::int32_t port, const std::uint8_t* bytes, int count, std::int32_t result) {
    line(portName(port).c_str(), "answer",
         (count > 0 ? hex(bytes, count) + "  " : std::string("(nothing)  ")) + "result " +
             number(result));
}

void received(std::int32_t port, const std::uint8_t* bytes, int count) {
    line(portName(port).c_str(), "read", hex(bytes, count));
}

}  // namespace detail

}  // namespace corvane::framelog
