// test_support.h - helpers for the command tests over the fake device layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "corvane/transport/tests/fake_device.h"
#include "corvane/transport/transport.h"

namespace corvane::testing {

using fake::Bytes;

// The transport's line mask and first-use flag live for the whole process; a test that looks at
// line records first drives every line to a known level.
inline void setLines(std::uint16_t mask) {
    for (std::uint8_t line = 0; line < 16; ++line) {
        Mio_setLine(line, static_cast<std::uint8_t>((mask >> line) & 1u));
    }
}

// A fresh fake with the lines at their levels after loading and COM4 open or closed, nothing
// recorded yet.
inline void freshDevices(bool portOpen, std::int32_t baud = 115200) {
    fake::reset();
    setLines(0xF0F0);
    ModulePort_close(4);  // a handle left over from an earlier fake goes
    if (portOpen) {
        ModulePort_open(4, baud);
    }
    fake::clearEvents();
}

inline std::uint8_t xorOf(const Bytes& bytes, std::size_t from) {
    std::uint8_t bcc = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        bcc = static_cast<std::uint8_t>(bcc ^ bytes[i]);
    }
    return bcc;
}

// The bytes of an RF frame up to the check byte, completed with the check byte and 0x03.
inline Bytes rfFrame(Bytes head) {
    head.push_back(xorOf(head, 2));
    head.push_back(0x03);
    return head;
}

inline Bytes emFrame(Bytes head) {
    head.push_back(xorOf(head, 1));
    head.push_back(0x03);
    return head;
}

// An RF request frame for a command code and its payload.
inline Bytes rfRequest(std::uint8_t code, const Bytes& payload) {
    Bytes head{0xA5, 0x02, static_cast<std::uint8_t>(payload.size() + 3), code};
    head.insert(head.end(), payload.begin(), payload.end());
    return rfFrame(head);
}

// An RF answer with the given status and data, its length byte counting them.
inline Bytes rfAnswer(std::uint8_t code, std::uint8_t status, const Bytes& data) {
    Bytes head{0xA5, 0x02, static_cast<std::uint8_t>(data.size() + 4), code, status};
    head.insert(head.end(), data.begin(), data.end());
    return rfFrame(head);
}

inline Bytes parseHex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size() + 1; ++i) {
        if (text[i] == ' ') {
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        ++i;
    }
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Bytes counting(std::size_t count, std::uint8_t first = 1) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(first + i);
    }
    return out;
}

// The serial writes the fake recorded, as hex lines.
inline std::vector<std::string> writtenFrames() {
    std::vector<std::string> out;
    for (const Bytes& write : fake::serialWrites()) {
        out.push_back(fake::hex(write));
    }
    return out;
}

// One step of a family's opening or closing: the driver records and serial events it causes
// (without MIO handle events, reads and poll sleeps), its result and the port it leaves.
struct OpeningCase {
    const char* name;
    std::function<void()> before;  // runs ahead of the recording
    std::function<std::optional<int>()> step;
    std::vector<std::string> events;
    std::optional<int> result;
    std::int32_t portAfter;  // the open port's number, 0 when none
    std::int32_t baudAfter;  // the speed last configured; 0: not looked at
};

template <typename F>
std::function<std::optional<int>()> returning(F f) {
    return [f]() -> std::optional<int> { return static_cast<int>(f()); };
}
template <typename F>
std::function<std::optional<int>()> returningNothing(F f) {
    return [f]() -> std::optional<int> {
        f();
        return std::nullopt;
    };
}

// Runs one opening or closing from the known state and compares its records and port state.
inline void expectOpening(const OpeningCase& c) {
    freshDevices(false);
    if (c.before) {
        c.before();
    }
    fake::clearEvents();
    EXPECT_EQ(c.step(), c.result);
    EXPECT_EQ(fake::events(), c.events);
    EXPECT_EQ(fake::openPortNumber(), c.portAfter);
    if (c.baudAfter != 0) {
        EXPECT_EQ(fake::baudRate(), c.baudAfter);
    }
}

// For a child process, as right after loading: 0 when `open` succeeds and the devices saw
// exactly `expected`; what they saw goes to stderr for the failure message.
inline int firstOpeningSends(const std::function<int()>& open,
                             const std::vector<std::string>& expected) {
    fake::reset();
    const int opened = open();
    const std::vector<std::string> got = fake::events();
    for (const std::string& e : got) {
        std::fprintf(stderr, "[%s]", e.c_str());
    }
    return opened == 1 && got == expected ? 0 : 1;
}

// Table cases print as their names in failure messages.
#define CORVANE_PRINTS_NAME(Case)                                           \
    [[maybe_unused]] inline void PrintTo(const Case& c, std::ostream* os) { \
        *os << c.name;                                                      \
    }

CORVANE_PRINTS_NAME(OpeningCase)

}  // namespace corvane::testing
